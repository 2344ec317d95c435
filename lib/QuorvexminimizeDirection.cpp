// Search directions of the interior-point method: the Newton direction and
// the second-order predictor-corrector direction. Both reduce the
// linearized optimality conditions to the normal equations
// (A Theta A') dy = rhsdy, solve them by the method in force
// (current_comp_dy) and recover dx, dz, dw from dy. A failed conjugate
// gradient falls back to another method, printing what it does; fallbacks
// only move CHOL_THETA0_PCG -> CHOL_PWRS_PCG -> FULL_CHOL. Once the
// conjugate gradient costs more than forming the Schur complement of the
// linking rows, and on every move away from it, the last step factors that
// Schur complement as a dense matrix instead of the whole A Theta A' (same
// method label, FULL_CHOL, for the rest of the run).
//
// Workspace: the members r (Theta-scaled right-hand side), rhsdy, dxdz,
// dsdw; nothing is allocated here except the dense Schur complement, which
// the full-matrix work block A holds (A is not assembled on that path).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <vector>

#include "BlasLapack.h"
#include "DenseCholesky.h"
#include "ErrorGuard.h"
#include "Quorvex.h"
#include "SimdClones.h"

namespace {

// Calls f(j) for every variable that takes part in a direction (all of
// them while every linking row is active, else the block columns and the
// slacks of the active rows), except the variables fixed at 0, and sets v
// to 0 at those and at the slacks of deactivated rows.
template <class F>
void over_active_variables(const Quorvex& p, double* v, F f) {
    const bool any_fixed = p.num_fixed_zero > 0;
    auto visit = [&](int j) {
        if (any_fixed && p.is_fixed_zero[j])
            v[j] = 0.0;
        else
            f(j);
    };
    if (p.num_active_lnk == p.numLinkCons) {
        for (int j = 0; j < p.numVars; ++j) visit(j);
        return;
    }
    for (int j = 0; j < p.numBlockVars; ++j) visit(j);
    for (int k = 0; k < p.num_active_lnk; ++k) visit(p.numBlockVars + p.active_lnk_list[k]);
    for (int k = 0; k < p.num_inactive_lnk; ++k) v[p.numBlockVars + p.inactive_lnk_list[k]] = 0.0;
}

// A move away from the conjugate gradient goes to the dense Schur complement
// rather than to the full Cholesky factor when the problem has at least
// kDenseSchurMinRows linking rows (below, the full factor stays sparse
// enough). The moves by choice (cheaper, stalled) are made only with at
// most dense_schur_max_rows active rows (the dense matrix, factored in
// place, takes 8 n^2 bytes: 2.1 GB at the default 16,384); above, the
// conjugate gradient stays, and only a failed one or gap_changeChol moves,
// to the dense Schur complement all the same: the whole factor would hold
// that dense matrix and its sparse part besides.
constexpr int kDenseSchurMinRows = 200;
// With fewer linking rows than this the conjugate gradient needs only a
// few iterations per solve, so the block method (which can also deactivate
// linking rows) stays in force.
constexpr int kDenseSchurSmallMinRows = 8;
// Share of the linking rows that the conjugate-gradient iterations of one
// interior-point iteration may reach before the dense Schur complement
// takes over (chosen by measurement on multicommodity flows).
constexpr double kDenseSchurCgShare = 0.05;
// With fewer linking rows S costs at most one forward solve per block and
// active row, about half a conjugate-gradient iteration each.
constexpr double kSmallSchurCgShare = 0.5;

// The least centring weight while an infeasibility lags LAG_OVER_GAP times
// behind the gap, each over its target (min_compute_sigma_psi).
constexpr double LAGGING_SIGMA = 0.1;
constexpr double LAG_OVER_GAP = 100.0;

bool block_factors_shareable(const Quorvex& p) { return p.min_block_factors_shareable(); }

bool dense_schur_applies(const Quorvex& p);

// With many linking rows, a direct solve is dense in them: the whole factor
// (no Schur complement serves the rows) or a dense Schur complement above
// the size that is moved to by choice.
bool direct_solve_too_dense(const Quorvex& p) {
    return p.numLinkCons >= kDenseSchurMinRows &&
           (!dense_schur_applies(p) ||
            (!p.min_uses_splitting_schur() && p.num_active_lnk > p.dense_schur_max_rows));
}

// The dense Schur complement replaces full Cholesky whenever the solve moved
// to it from the conjugate gradient (a failure, a stall, gap_changeChol);
// full Cholesky asked for as the method keeps its factor. With fewer than
// kDenseSchurMinRows linking rows (and at least kDenseSchurSmallMinRows) S
// is formed block by block, which needs block factors that several threads
// can solve at once.
bool dense_schur_applies(const Quorvex& p) {
    if (p.whole_factor_at_start) return false;
    if (p.min_uses_splitting_schur()) return p.type_comp_dy != Quorvex::FULL_CHOL;
    return p.type_comp_dy != Quorvex::FULL_CHOL &&
           (p.numLinkCons >= kDenseSchurMinRows ||
            (p.numLinkCons >= kDenseSchurSmallMinRows && block_factors_shareable(p)));
}

// The Schur complement S on the active linking rows (order na =
// num_active_lnk, in the order of active_lnk_list) is D minus, for every
// block b, G_b' M_b^-1 G_b with G_b = N_b Theta_b L_b' (one column per
// active row, zero where the block does not touch the row) and M_b = N_b
// Theta_b N_b' = P' F_b F_b' P. Only the lower triangle of S is formed
// (the dense factor reads no more). The matrices already hold the forms
// their products read (the right-hand side was formed with them).

// A thread's scratch for the columns N_b Theta_b L_b' e_i of a block.
struct TouchedColumns {
    std::vector<double> e, w, u;
    std::vector<int> wj, rows;
    std::vector<double> wv;
    std::vector<char> mark;
    // the block's matrix N_b by columns (a general block stored by rows or
    // as triplets): column j's rows and values at col_start[j] ..
    // col_start[j+1)
    std::vector<int> col_start, col_row;
    std::vector<double> col_val;
    TouchedColumns(int l, int max_cols, int max_rows)
        : e(l, 0.0), w(max_cols, 0.0), u(max_rows, 0.0), mark(max_rows, 0) {}
};

// The columns of G_b on the active rows the block touches, permuted to the
// factor's order and stored sparse: column c belongs to active position
// touched[c] (increasing) and holds idx/val[start[c] .. start[c+1]).
struct BlockColumns {
    std::vector<int> touched, start, idx;
    std::vector<double> val;
};

// The entries (column, value) of row i of a linking matrix whose rows are
// known without a product, appended to idx/val; false for the other forms.
bool linking_row(const MatrixQuorvex& L, int i, int nc, std::vector<int>& idx,
                 std::vector<double>& val) {
    auto put = [&](int j, double v) {
        if (j < nc) {
            idx.push_back(j);
            val.push_back(v);
        }
    };
    switch (L.type) {
        case IDENTITY:
            if (i < L.n) put(i, 1.0);
            return true;
        case DIAGONAL:
            if (i < L.n) put(i, L.diag1[i]);
            return true;
        case IDTY_IDTY:
            put(i, 1.0);
            put(L.m + i, 1.0);
            return true;
        case DIAG_DIAG:
            put(i, L.diag1[i]);
            put(L.m + i, L.diag2[i]);
            return true;
        case GENERAL:
            if (!L.is_rowwise) return false;
            for (int k = L.inirowa[i]; k < L.inirowa[i + 1]; ++k) put(L.icola[k], L.a[k]);
            return true;
        default:
            return false;
    }
}

// u += N w for the sparse w = (wj, wv) when N's columns are known without a
// product (a network, a column-wise general matrix), the rows it reaches
// listed once in rows; false for the other forms.
bool add_sparse_columns(const MatrixQuorvex& N, TouchedColumns& s) {
    double* u = s.u.data();
    auto add = [&](int r, double v) {
        if (!s.mark[r]) {
            s.mark[r] = 1;
            s.rows.push_back(r);
        }
        u[r] += v;
    };
    const int m = N.m;
    if (N.type == NETWORK) {
        const int na = N.num_arcs;
        for (size_t k = 0; k < s.wj.size(); ++k) {
            int j = s.wj[k];
            double v = s.wv[k];
            if (j >= na) {  // the reversed copy of a non-oriented arc
                j -= na;
                v = -v;
            }
            if (N.src_node[j] < m) add(N.src_node[j], v);
            if (N.dst_node[j] < m) add(N.dst_node[j], -v);
        }
        return true;
    }
    if (N.type == GENERAL && N.is_colwise) {
        for (size_t k = 0; k < s.wj.size(); ++k) {
            const int j = s.wj[k];
            for (int e_ = N.inicola[j]; e_ < N.inicola[j + 1]; ++e_)
                add(N.irowa[e_], N.a[e_] * s.wv[k]);
        }
        return true;
    }
    if (N.type == GENERAL && !s.col_start.empty()) {
        for (size_t k = 0; k < s.wj.size(); ++k) {
            const int j = s.wj[k];
            for (int e_ = s.col_start[j]; e_ < s.col_start[j + 1]; ++e_)
                add(s.col_row[e_], s.col_val[e_] * s.wv[k]);
        }
        return true;
    }
    return false;
}

// The columns of a general block matrix stored by rows or as triplets into
// s.col_* (cleared for the other forms, which add_sparse_columns reads
// directly or not at all).
void transpose_block_matrix(const MatrixQuorvex& N, TouchedColumns& s) {
    s.col_start.clear();
    if (N.type != GENERAL || N.is_colwise || (!N.is_rowwise && !N.is_ija)) return;
    const int n = N.n;
    s.col_start.assign(n + 2, 0);
    auto each = [&](auto f) {
        if (N.is_rowwise) {
            for (int i = 0; i < N.m; ++i)
                for (int e_ = N.inirowa[i]; e_ < N.inirowa[i + 1]; ++e_) f(i, N.icola[e_], N.a[e_]);
        } else {
            for (int e_ = 0; e_ < N.nz; ++e_) f(N.irowa[e_], N.icola[e_], N.a[e_]);
        }
    };
    each([&](int, int j, double) { ++s.col_start[j + 2]; });
    for (int j = 0; j < n; ++j) s.col_start[j + 2] += s.col_start[j + 1];
    s.col_row.resize(s.col_start[n + 1]);
    s.col_val.resize(s.col_start[n + 1]);
    each([&](int i, int j, double v) {
        const int at = s.col_start[j + 1]++;
        s.col_row[at] = i;
        s.col_val[at] = v;
    });
    s.col_start.pop_back();
}

void gather_block_columns(Quorvex& p, int b, TouchedColumns& s, BlockColumns& g) {
    const int na = p.num_active_lnk;
    const int* act = p.active_lnk_list;
    MatrixQuorvex& Lb = p.sameL ? p.L[0] : p.L[b];
    MatrixQuorvex& Nb = p.sameN ? p.N[0] : p.N[b];
    const int* perm = Nb.chol.perm;
    const int* inv_perm = Nb.chol.inv_perm;
    const int m = Nb.m, nc = p.varOffset[b + 1] - p.varOffset[b];
    const double* th = p.Theta + p.varOffset[b];
    double* w = s.w.data();
    double* u = s.u.data();
    g.touched.clear();
    g.idx.clear();
    g.val.clear();
    g.start.assign(1, 0);
    transpose_block_matrix(Nb, s);
    for (int q = 0; q < na; ++q) {
        const int i = act[q];
        s.wj.clear();
        s.wv.clear();
        bool touches = false;
        if (linking_row(Lb, i, nc, s.wj, s.wv)) {
            for (size_t k = 0; k < s.wj.size(); ++k) {
                s.wv[k] *= th[s.wj[k]];
                touches = touches || s.wv[k] != 0.0;
            }
            if (!touches) continue;
            s.rows.clear();
            if (add_sparse_columns(Nb, s)) {
                // the rows reached, in the factor's order
                for (const int r : s.rows) {
                    if (u[r] != 0.0) {
                        g.idx.push_back(inv_perm[r]);
                        g.val.push_back(u[r]);
                    }
                    u[r] = 0.0;
                    s.mark[r] = 0;
                }
                g.touched.push_back(q);
                g.start.push_back(static_cast<int>(g.idx.size()));
                continue;
            }
            for (size_t k = 0; k < s.wj.size(); ++k) w[s.wj[k]] = s.wv[k];
            Nb.mul_Mv(u, w, 0);
            for (size_t k = 0; k < s.wj.size(); ++k) w[s.wj[k]] = 0.0;
        } else {
            s.e[i] = 1.0;
            Lb.mul_Mtv(w, s.e.data(), b, nc);
            s.e[i] = 0.0;
            for (int j = 0; j < nc; ++j) {
                w[j] *= th[j];
                touches = touches || w[j] != 0.0;
            }
            if (touches) Nb.mul_Mv(u, w, 0);
            std::fill(w, w + nc, 0.0);
            if (!touches) continue;
        }
        for (int r = 0; r < m; ++r) {
            const double v = u[perm[r]];
            if (v != 0.0) {
                g.idx.push_back(r);
                g.val.push_back(v);
            }
        }
        std::fill(u, u + m, 0.0);
        g.touched.push_back(q);
        g.start.push_back(static_cast<int>(g.idx.size()));
    }
}

int max_block_rows(const Quorvex& p) {
    int max_rows = 1;
    for (int b = 0; b < p.numBlocks; ++b)
        max_rows = std::max(max_rows, (p.sameN ? p.N[0] : p.N[b]).m);
    return max_rows;
}

int max_block_cols(const Quorvex& p) {
    int max_cols = 1;
    for (int b = 0; b < p.numBlocks; ++b)
        max_cols = std::max(max_cols, p.varOffset[b + 1] - p.varOffset[b]);
    return max_cols;
}

// D stored as its upper triangle by rows is read entry by entry; the other
// forms column by column through products.
bool d_read_directly(const Quorvex& p) {
    return p.D->type == GEN_SYM_UPTR && p.D->is_rowwise;
}

// The lower triangle of S (order na, column-major) set to D on the active
// rows: zeroed by columns in parallel, then every entry of D's upper
// triangle added at its place, in storage order.
void put_d_entries(Quorvex& p, double* S) {
    const int na = p.num_active_lnk, l = p.numLinkCons;
    const int* act = p.active_lnk_list;
#pragma omp parallel for schedule(static)
    for (int q = 0; q < na; ++q)
        std::fill(S + static_cast<size_t>(q) * na + q, S + static_cast<size_t>(q + 1) * na, 0.0);
    std::vector<int> pos(l, -1);
    for (int q = 0; q < na; ++q) pos[act[q]] = q;
    const MatrixQuorvex& D = *p.D;
    for (int i = 0; i < D.m; ++i) {
        const int qi = pos[i];
        if (qi < 0) continue;
        for (int e_ = D.inirowa[i]; e_ < D.inirowa[i + 1]; ++e_) {
            const int qj = pos[D.icola[e_]];
            if (qj < 0) continue;
            S[std::max(qi, qj) + static_cast<size_t>(na) * std::min(qi, qj)] += D.a[e_];
        }
    }
}

// Columns of S that one thread forms at a time by panels: 16, or with at
// least 32 such panels of the widest width, kSchurPanel (wider panels make
// the BLAS calls of the supernodal solves more efficient; the width
// depends on the active rows only, so S is the same for every thread
// count).
constexpr int kSchurPanel = 64;
int schur_panel_width(int na) { return na >= 32 * kSchurPanel ? kSchurPanel : 16; }

// Supernodes of a block factor at least this many columns wide are solved
// by BLAS calls on rectangular copies (WideSupernodes); narrower ones
// column by column.
constexpr int kWideSupernode = 8;

// The wide supernodes of one block factor (one slot) in column-major
// rectangular form: at offset[s] the diagonal block (w x w, lower
// triangle), then the rows below it (r x w); offset -1 for a narrow one.
struct WideSupernodes {
    std::vector<long long> offset;
    std::vector<double> val;
};

void copy_wide_supernodes(const SparseChol& f, int slot, WideSupernodes& ws) {
    const double* S = f.slots[slot];
    ws.offset.assign(f.num_super, -1);
    size_t total = 0;
    for (int js = 1; js <= f.num_super; ++js) {
        const int fj = f.super_start[js - 1], w = f.super_start[js] - fj;
        if (w < kWideSupernode) continue;
        const int nrows = f.lnz_start[fj] - f.lnz_start[fj - 1];
        ws.offset[js - 1] = static_cast<long long>(total);
        total += static_cast<size_t>(w) * nrows;
    }
    ws.val.assign(total, 0.0);
    for (int js = 1; js <= f.num_super; ++js) {
        if (ws.offset[js - 1] < 0) continue;
        const int fj = f.super_start[js - 1], w = f.super_start[js] - fj;
        const int nrows = f.lnz_start[fj] - f.lnz_start[fj - 1], r = nrows - w;
        double* dd = ws.val.data() + ws.offset[js - 1];
        double* od = dd + static_cast<size_t>(w) * w;
        for (int i = 0; i < w; ++i) {
            const double* col = S + f.lnz_start[fj + i - 1] - 1;  // rows i.. of the supernode
            for (int k = 0; k < w - i; ++k) dd[(i + k) + static_cast<size_t>(w) * i] = col[k];
            for (int k = 0; k < r; ++k) od[k + static_cast<size_t>(r) * i] = col[w - i + k];
        }
    }
}

// Forward solve F X = X of one slot for nr right-hand sides, X row-major
// (row c at X + c nr, permuted), wide supernodes by dtrsm and dgemm (T:
// scratch of max_rows * nr); a supernode whose rows of X are zero changes
// nothing.
QUORVEX_WIDE_SIMD void forward_solve_panel(const SparseChol& f, int slot, const WideSupernodes& ws, double* X,
                         int nr, double* T) {
    const double* S = f.slots[slot];
    const double one = 1.0, zero = 0.0;
    for (int js = 1; js <= f.num_super; ++js) {
        const int fj = f.super_start[js - 1], lj = f.super_start[js] - 1, w = lj - fj + 1;
        double* B = X + static_cast<size_t>(fj - 1) * nr;
        int nonzero = 0;
        for (size_t q = 0; q < static_cast<size_t>(w) * nr; ++q) nonzero |= B[q] != 0.0;
        if (!nonzero) continue;
        const int* list = f.subscripts + f.sub_start[js - 1] - 1;
        if (ws.offset[js - 1] < 0) {
            for (int jcol = fj; jcol <= lj; ++jcol) {
                const int ixstrt = f.lnz_start[jcol - 1];
                const int cnt = f.lnz_start[jcol] - 1 - ixstrt;
                double* xj = X + static_cast<size_t>(jcol - 1) * nr;
                const double inv = 1.0 / S[ixstrt - 1];
                for (int t = 0; t < nr; ++t) xj[t] *= inv;
                const int* rows = list + (jcol - fj) + 1;
                const double* vals = S + ixstrt;
                for (int k = 0; k < cnt; ++k) {
                    double* xi = X + static_cast<size_t>(rows[k] - 1) * nr;
                    const double v = vals[k];
                    for (int t = 0; t < nr; ++t) xi[t] -= v * xj[t];
                }
            }
            continue;
        }
        const int nrows = f.lnz_start[fj] - f.lnz_start[fj - 1], r = nrows - w;
        const double* dd = ws.val.data() + ws.offset[js - 1];
        dtrsm_("R", "L", "T", "N", &nr, &w, &one, dd, &w, B, &nr);
        if (r == 0) continue;
        dgemm_("N", "T", &nr, &r, &w, &one, B, &nr, dd + static_cast<size_t>(w) * w, &r, &zero, T,
               &nr);
        for (int k = 0; k < r; ++k) {
            double* xi = X + static_cast<size_t>(list[w + k] - 1) * nr;
            const double* tk = T + static_cast<size_t>(k) * nr;
            for (int t = 0; t < nr; ++t) xi[t] -= tk[t];
        }
    }
}

// x[t] -= vals[k] X[rows[k] - 1][t] for k = 0 .. cnt-1, in that order for
// every t (X row-major with nr columns). Eight columns at a time, so that
// their partial sums stay in registers instead of being stored and
// reloaded for every k.
template <int W>
inline void subtract_rows_chunk(double* x, const double* X, int nr, const int* rows,
                                const double* vals, int cnt) {
    double acc[W];
    for (int t = 0; t < W; ++t) acc[t] = x[t];
    for (int k = 0; k < cnt; ++k) {
        const double* xi = X + static_cast<size_t>(rows[k] - 1) * nr;
        const double v = vals[k];
        for (int t = 0; t < W; ++t) acc[t] -= v * xi[t];
    }
    for (int t = 0; t < W; ++t) x[t] = acc[t];
}

inline void subtract_rows(double* x, const double* X, int nr, const int* rows,
                          const double* vals, int cnt) {
    int t0 = 0;
    for (; t0 + 8 <= nr; t0 += 8) subtract_rows_chunk<8>(x + t0, X + t0, nr, rows, vals, cnt);
    if (t0 + 4 <= nr) {
        subtract_rows_chunk<4>(x + t0, X + t0, nr, rows, vals, cnt);
        t0 += 4;
    }
    if (t0 + 2 <= nr) {
        subtract_rows_chunk<2>(x + t0, X + t0, nr, rows, vals, cnt);
        t0 += 2;
    }
    if (t0 < nr) subtract_rows_chunk<1>(x + t0, X + t0, nr, rows, vals, cnt);
}

// Backward solve F' X = X, the same layout and scratch.
QUORVEX_WIDE_SIMD void backward_solve_panel(const SparseChol& f, int slot, const WideSupernodes& ws, double* X,
                          int nr, double* T) {
    const double* S = f.slots[slot];
    const double one = 1.0, minus_one = -1.0;
    for (int js = f.num_super; js >= 1; --js) {
        const int fj = f.super_start[js - 1], lj = f.super_start[js] - 1, w = lj - fj + 1;
        const int* list = f.subscripts + f.sub_start[js - 1] - 1;
        if (ws.offset[js - 1] < 0) {
            for (int jcol = lj; jcol >= fj; --jcol) {
                const int ixstrt = f.lnz_start[jcol - 1];
                const int cnt = f.lnz_start[jcol] - 1 - ixstrt;
                double* xj = X + static_cast<size_t>(jcol - 1) * nr;
                const int* rows = list + (jcol - fj) + 1;
                const double* vals = S + ixstrt;
                subtract_rows(xj, X, nr, rows, vals, cnt);
                const double inv = 1.0 / S[ixstrt - 1];
                for (int t = 0; t < nr; ++t) xj[t] *= inv;
            }
            continue;
        }
        const int nrows = f.lnz_start[fj] - f.lnz_start[fj - 1], r = nrows - w;
        const double* dd = ws.val.data() + ws.offset[js - 1];
        double* B = X + static_cast<size_t>(fj - 1) * nr;
        if (r > 0) {
            for (int k = 0; k < r; ++k) {
                const double* xi = X + static_cast<size_t>(list[w + k] - 1) * nr;
                std::copy(xi, xi + nr, T + static_cast<size_t>(k) * nr);
            }
            dgemm_("N", "N", &nr, &w, &r, &minus_one, T, &nr, dd + static_cast<size_t>(w) * w, &r,
                   &one, B, &nr);
        }
        dtrsm_("R", "L", "N", "N", &nr, &w, &one, dd, &w, B, &nr);
    }
}

// Columns pn * width .. of S (lower triangle): D's entries, minus
// every block's G_b' Y on them, in block order (form_schur_by_panels).
QUORVEX_WIDE_SIMD void form_schur_panel(Quorvex& p, double* S, const std::vector<BlockColumns>& G,
                      const std::vector<WideSupernodes>& wide, int pn, TouchedColumns& cols,
                      std::vector<double>& X, std::vector<double>& T, std::vector<double>& col) {
    const int k = p.numBlocks, na = p.num_active_lnk;
    const int* act = p.active_lnk_list;
    double acc[kSchurPanel];
    const int width = schur_panel_width(na);
    const int q0 = pn * width, q1 = std::min(na, q0 + width);
    if (!d_read_directly(p)) {
        for (int q = q0; q < q1; ++q) {
            std::fill(col.begin(), col.end(), 0.0);
            cols.e[act[q]] = 1.0;
            p.D->add_mul_Mv(col.data(), cols.e.data(), 0);
            cols.e[act[q]] = 0.0;
            double* out = S + static_cast<size_t>(q) * na;
            for (int r = q; r < na; ++r) out[r] = col[act[r]];
        }
    }
    for (int b = 0; b < k; ++b) {
        const BlockColumns& g = G[b];
        const int t = static_cast<int>(g.touched.size());
        const int c_lo = static_cast<int>(
            std::lower_bound(g.touched.begin(), g.touched.end(), q0) - g.touched.begin());
        const int c_hi = static_cast<int>(
            std::lower_bound(g.touched.begin(), g.touched.end(), q1) - g.touched.begin());
        const int w = c_hi - c_lo;
        if (w == 0) continue;
        const SparseChol& f = (p.sameN ? p.N[0] : p.N[b]).chol;
        const int m = f.n, slot = p.sameN ? b : 0;
        std::fill(X.begin(), X.begin() + static_cast<size_t>(m) * w, 0.0);
        for (int c = c_lo; c < c_hi; ++c)
            for (int e_ = g.start[c]; e_ < g.start[c + 1]; ++e_)
                X[static_cast<size_t>(g.idx[e_]) * w + (c - c_lo)] = g.val[e_];
        forward_solve_panel(f, slot, wide[b], X.data(), w, T.data());
        backward_solve_panel(f, slot, wide[b], X.data(), w, T.data());
        // row touched[c1] of the panel's columns c2 <= c1
        for (int c1 = c_lo; c1 < t; ++c1) {
            const int hi = std::min(c1 + 1, c_hi) - c_lo;
            std::fill(acc, acc + hi, 0.0);
            for (int e_ = g.start[c1]; e_ < g.start[c1 + 1]; ++e_) {
                const double gv = g.val[e_];
                const double* y = X.data() + static_cast<size_t>(g.idx[e_]) * w;
                for (int j = 0; j < hi; ++j) acc[j] += gv * y[j];
            }
            double* row = S + g.touched[c1];
            for (int j = 0; j < hi; ++j)
                row[static_cast<size_t>(na) * g.touched[c_lo + j]] -= acc[j];
        }
    }
}

// S for many active rows, by panels of schur_panel_width columns, each panel on
// one thread: the blocks' columns G_b are gathered first (in parallel);
// then for each panel and each block, in block order, Y = M_b^-1 G_b on
// the panel's columns by one forward and one backward solve with all of
// them at once, and the entries G_b' Y are subtracted from D's. Every
// entry is summed in block order, so S is the same for every thread count.
void form_schur_by_panels(Quorvex& p, double* S) {
    const int l = p.numLinkCons, k = p.numBlocks, na = p.num_active_lnk;
    const int max_rows = max_block_rows(p), max_cols = max_block_cols(p);
    std::vector<BlockColumns> G(k);
    std::vector<WideSupernodes> wide(k);
    const int width = schur_panel_width(na);
    const int panels = (na + width - 1) / width;
    if (d_read_directly(p)) put_d_entries(p, S);
    quorvex::ParallelErrors errors;
#pragma omp parallel
    {
        std::unique_ptr<TouchedColumns> cols;
        std::vector<double> X, T, col;
        errors.run([&] {
            cols = std::make_unique<TouchedColumns>(l, max_cols, max_rows);
            X.resize(static_cast<size_t>(max_rows) * kSchurPanel);
            T.resize(static_cast<size_t>(max_rows) * kSchurPanel);
            col.resize(l);
        });
#pragma omp for schedule(dynamic, 1)
        for (int b = 0; b < k; ++b) {
            if (errors.failed()) continue;
            errors.run([&] {
                gather_block_columns(p, b, *cols, G[b]);
                copy_wide_supernodes((p.sameN ? p.N[0] : p.N[b]).chol, p.sameN ? b : 0, wide[b]);
            });
        }
#pragma omp for schedule(dynamic, 1)
        for (int pn = 0; pn < panels; ++pn) {
            if (errors.failed()) continue;
            errors.run([&] { form_schur_panel(p, S, G, wide, pn, *cols, X, T, col); });
        }
    }
    errors.rethrow();
}

// Blocks summed into one partial Schur complement: the blocks are cut into
// this many contiguous chunks whatever the thread count, and the partial
// sums are added in chunk order, so S is the same for every thread count.
constexpr int kSchurChunks = 32;

// A row of W_b with at least 1 / kDenseRowShare of its entries nonzero
// goes to the dense product (add_chunk_blocks).
constexpr int kDenseRowShare = 4;

// A thread's work arrays for the sparse columns of W_b = F_b^-1 P G_b.
struct SparseSolveWork {
    const SparseChol* factor = nullptr;  // the structure parent/col_sub describe
    std::vector<int> parent;   // elimination-tree parent of each column, -1 at a root
    std::vector<int> col_sub;  // 1-based subscript position of each column's diagonal
    std::vector<double> x;     // dense solve vector, 0 between columns
    std::vector<char> mark;
    std::vector<int> wrow;     // the columns of W, one after another
    std::vector<double> wval;
    std::vector<int> wstart;
    std::vector<int> rstart;   // the rows of W: (column, value) by increasing column
    std::vector<int> rcol;
    std::vector<double> rval;
    std::vector<double> dense;  // rows of W with many entries, t each
    std::vector<double> Sb;     // W'W, lower triangle, column-major t x t
    std::vector<double> X;      // a dense W, row-major m x t

    void describe(const SparseChol& f) {
        if (factor == &f) return;
        factor = &f;
        const int m = f.n;
        parent.assign(m, -1);
        col_sub.assign(m, 0);
        for (int js = 1; js <= f.num_super; ++js) {
            const int fj = f.super_start[js - 1], lj = f.super_start[js] - 1;
            for (int jcol = fj; jcol <= lj; ++jcol) {
                const int jpnt = f.sub_start[js - 1] + (jcol - fj);
                col_sub[jcol - 1] = jpnt;
                if (f.lnz_start[jcol] - 1 > f.lnz_start[jcol - 1])
                    parent[jcol - 1] = f.subscripts[jpnt] - 1;
            }
        }
        x.assign(m, 0.0);
        mark.assign(m, 0);
    }

    // The pattern of W (wrow, wstart) for the block columns g of the
    // structure described last: column c's rows are the elimination-tree
    // reach of g's column c, in increasing order (a column's parent comes
    // after it, so that is an elimination order).
    void pattern(const BlockColumns& g) {
        wrow.clear();
        wstart.assign(1, 0);
        const int t = static_cast<int>(g.touched.size());
        for (int c = 0; c < t; ++c) {
            const size_t s0 = wrow.size();
            for (int e = g.start[c]; e < g.start[c + 1]; ++e)
                for (int j = g.idx[e]; j >= 0 && !mark[j]; j = parent[j]) {
                    mark[j] = 1;
                    wrow.push_back(j);
                }
            std::sort(wrow.begin() + s0, wrow.end());
            for (size_t e = s0; e < wrow.size(); ++e) mark[wrow[e]] = 0;
            wstart.push_back(static_cast<int>(wrow.size()));
        }
    }
};

// Rank-k updates at most this large (t^2 nd) are done by a plain loop: the
// BLAS call costs more than the arithmetic below it.
constexpr double kSyrkMinWork = 2.0e5;
// W with at least 1 / kDenseReachShare of its entries in the pattern is
// solved as dense rows.
constexpr double kDenseReachShare = 4.0;

// Adds W_b' W_b of the blocks of chunk c (of chunks) to its partial sum P
// (form_schur_by_blocks). W_b is mostly sparse: each column is one forward
// solve over the elimination-tree reach of G_b's column (or, where W_b is
// dense, all columns at once); its rows then add their outer products, the
// rows with many entries by one rank-k update.
void add_chunk_blocks(Quorvex& p, int c, int chunks, double* P, TouchedColumns& cols,
                      BlockColumns& g, SparseSolveWork& ws) {
    const int k = p.numBlocks, na = p.num_active_lnk;
    const int b0 = static_cast<int>(static_cast<long long>(k) * c / chunks);
    const int b1 = static_cast<int>(static_cast<long long>(k) * (c + 1) / chunks);
    for (int b = b0; b < b1; ++b) {
        gather_block_columns(p, b, cols, g);
        const int t = static_cast<int>(g.touched.size());
        if (t == 0) continue;
        const SparseChol& f = (p.sameN ? p.N[0] : p.N[b]).chol;
        const int m = f.n;
        const double* L = f.slots[p.sameN ? b : 0];
        ws.describe(f);
        double* x = ws.x.data();
        ws.pattern(g);
        const size_t reach = ws.wrow.size();
        ws.wval.resize(reach);
        if (static_cast<double>(reach) * kDenseReachShare >= static_cast<double>(m) * t) {
            // a dense W: one forward solve with all columns at once, each
            // factor entry updating a contiguous row (the same operations
            // in the same order as the column solves below)
            ws.X.assign(static_cast<size_t>(m) * t, 0.0);
            double* X = ws.X.data();
            for (int c2 = 0; c2 < t; ++c2)
                for (int e_ = g.start[c2]; e_ < g.start[c2 + 1]; ++e_)
                    X[static_cast<size_t>(g.idx[e_]) * t + c2] = g.val[e_];
            f.numeric_forward_solve_MMt_sprsblkllt(X, t, t, p.sameN ? b : 0);
            for (int c2 = 0; c2 < t; ++c2)
                for (int e_ = ws.wstart[c2]; e_ < ws.wstart[c2 + 1]; ++e_)
                    ws.wval[e_] = X[static_cast<size_t>(ws.wrow[e_]) * t + c2];
        } else {
            for (int c2 = 0; c2 < t; ++c2) {
                for (int e_ = g.start[c2]; e_ < g.start[c2 + 1]; ++e_) x[g.idx[e_]] = g.val[e_];
                for (int e_ = ws.wstart[c2]; e_ < ws.wstart[c2 + 1]; ++e_) {
                    const int j = ws.wrow[e_];
                    const int ixstrt = f.lnz_start[j];
                    const int cnt = f.lnz_start[j + 1] - 1 - ixstrt;
                    const double xj = x[j] * (1.0 / L[ixstrt - 1]);
                    x[j] = xj;
                    if (xj == 0.0) continue;
                    const int* rows = f.subscripts + ws.col_sub[j];
                    const double* vals = L + ixstrt;
                    for (int q = 0; q < cnt; ++q) x[rows[q] - 1] -= vals[q] * xj;
                }
                for (int e_ = ws.wstart[c2]; e_ < ws.wstart[c2 + 1]; ++e_) {
                    ws.wval[e_] = x[ws.wrow[e_]];
                    x[ws.wrow[e_]] = 0.0;
                }
            }
        }
        // the rows of W (its nonzero entries), each by increasing column
        ws.rstart.assign(m + 1, 0);
        for (size_t e_ = 0; e_ < reach; ++e_)
            if (ws.wval[e_] != 0.0) ++ws.rstart[ws.wrow[e_] + 1];
        for (int r = 0; r < m; ++r) ws.rstart[r + 1] += ws.rstart[r];
        const int nnz = ws.rstart[m];
        ws.rcol.resize(nnz);
        ws.rval.resize(nnz);
        for (int c2 = 0; c2 < t; ++c2)
            for (int e_ = ws.wstart[c2]; e_ < ws.wstart[c2 + 1]; ++e_) {
                if (ws.wval[e_] == 0.0) continue;
                const int at = ws.rstart[ws.wrow[e_]]++;
                ws.rcol[at] = c2;
                ws.rval[at] = ws.wval[e_];
            }
        for (int r = m; r > 0; --r) ws.rstart[r] = ws.rstart[r - 1];
        ws.rstart[0] = 0;
        // W'W: the rows with at least t / kDenseRowShare entries are
        // expanded into `dense` (read as the t x nd matrix W' on them) for
        // one rank-k update; each other row adds its outer product over its
        // entries.
        ws.Sb.assign(static_cast<size_t>(t) * t, 0.0);
        double* Sb = ws.Sb.data();
        const int dense_min = std::max(1, t / kDenseRowShare);
        int nd = 0;
        for (int r = 0; r < m; ++r) {
            const int r0 = ws.rstart[r], cnt = ws.rstart[r + 1] - r0;
            if (cnt == 0) continue;
            const int* ic = ws.rcol.data() + r0;
            const double* v = ws.rval.data() + r0;
            if (cnt >= dense_min) {
                if (ws.dense.size() < static_cast<size_t>(nd + 1) * t)
                    ws.dense.resize(static_cast<size_t>(nd + 1) * t);
                double* row = ws.dense.data() + static_cast<size_t>(nd) * t;
                std::fill(row, row + t, 0.0);
                for (int a = 0; a < cnt; ++a) row[ic[a]] = v[a];
                ++nd;
                continue;
            }
            for (int a = 0; a < cnt; ++a) {
                const double va = v[a];
                double* row = Sb + ic[a];
                for (int c2 = 0; c2 <= a; ++c2) row[static_cast<size_t>(t) * ic[c2]] += va * v[c2];
            }
        }
        if (nd > 0) {
            if (static_cast<double>(t) * t * nd > kSyrkMinWork) {
                const double one = 1.0;
                dsyrk_("L", "N", &t, &nd, &one, ws.dense.data(), &t, &one, Sb, &t);
            } else {
                // four rows at a time: each column of Sb is read and
                // written once per four rows
                const double* R = ws.dense.data();
                int d = 0;
                for (; d + 4 <= nd; d += 4) {
                    const double *r0 = R + static_cast<size_t>(d) * t, *r1 = r0 + t,
                                 *r2 = r1 + t, *r3 = r2 + t;
                    for (int j = 0; j < t; ++j) {
                        const double a0 = r0[j], a1 = r1[j], a2 = r2[j], a3 = r3[j];
                        double* sc = Sb + static_cast<size_t>(t) * j;
                        for (int i = j; i < t; ++i)
                            sc[i] += (r0[i] * a0 + r1[i] * a1) + (r2[i] * a2 + r3[i] * a3);
                    }
                }
                for (; d < nd; ++d) {
                    const double* row = R + static_cast<size_t>(d) * t;
                    for (int j = 0; j < t; ++j) {
                        const double xj = row[j];
                        double* sc = Sb + static_cast<size_t>(t) * j;
                        for (int i = j; i < t; ++i) sc[i] += row[i] * xj;
                    }
                }
            }
        }
        for (int j = 0; j < t; ++j) {
            double* pc = P + static_cast<size_t>(na) * g.touched[j];
            const double* sc = Sb + static_cast<size_t>(t) * j;
            for (int i = j; i < t; ++i) pc[g.touched[i]] += sc[i];
        }
    }
}

// S for few active rows, block by block: for block b, W_b = F_b^-1 P G_b
// on the t active rows that the block touches by one forward solve with t
// right-hand sides, and the block adds W_b' W_b to its chunk's partial sum.
void form_schur_by_blocks(Quorvex& p, double* S) {
    const int l = p.numLinkCons, k = p.numBlocks, na = p.num_active_lnk;
    const int* act = p.active_lnk_list;
    const size_t nsq = static_cast<size_t>(na) * na;
    const int max_rows = max_block_rows(p), max_cols = max_block_cols(p);
    const int chunks = std::min(k, kSchurChunks);
    std::vector<double> partial(static_cast<size_t>(chunks) * nsq, 0.0);
    const bool direct_d = d_read_directly(p);
    if (direct_d) put_d_entries(p, S);
    quorvex::ParallelErrors errors;
#pragma omp parallel
    {
        std::unique_ptr<TouchedColumns> cols;
        BlockColumns g;
        SparseSolveWork ws;
        std::vector<double> col;
        errors.run([&] {
            cols = std::make_unique<TouchedColumns>(l, max_cols, max_rows);
            col.resize(l);
        });
#pragma omp for schedule(dynamic, 1)
        for (int c = 0; c < chunks; ++c) {
            if (errors.failed()) continue;
            double* P = partial.data() + static_cast<size_t>(c) * nsq;
            errors.run([&] { add_chunk_blocks(p, c, chunks, P, *cols, g, ws); });
        }
        // S = D - the partial sums in chunk order, column by column
#pragma omp for schedule(dynamic, 4)
        for (int q = 0; q < na; ++q) {
            if (errors.failed()) continue;
            errors.run([&] {
                double* out = S + static_cast<size_t>(q) * na;
                if (!direct_d) {
                    std::fill(col.begin(), col.end(), 0.0);
                    cols->e[act[q]] = 1.0;
                    p.D->add_mul_Mv(col.data(), cols->e.data(), 0);
                    cols->e[act[q]] = 0.0;
                    for (int r = q; r < na; ++r) out[r] = col[act[r]];
                }
                for (int r = q; r < na; ++r) {
                    double sum = 0.0;
                    for (int c = 0; c < chunks; ++c)
                        sum += partial[c * nsq + static_cast<size_t>(q) * na + r];
                    out[r] -= sum;
                }
            });
        }
    }
    errors.rethrow();
}

// dy = (A Theta A')^-1 rhs by block elimination with S = D - C'B^-1 C on the
// active linking rows formed by blocks or by panels (the sums over blocks
// keep their fixed order) and factored with pivot replacement (counted
// with the full-matrix factor's pivots); deactivated rows keep dy 0. reuse: the
// corrector solve with the factor of the predictor. Returns false, dy then
// untouched beyond scratch, when there is no factor to reuse.
bool dense_schur_dy(Quorvex& p, double* dy, const double* rhs, bool reuse) {
    if (p.min_uses_splitting_schur()) return p.min_splitting_schur_dy(dy, rhs, reuse);
    const int mB = p.numBlockCons, l = p.numLinkCons;
    MatrixQuorvex& S = *p.A;
    // the predictor used full Cholesky
    if (reuse && (S.type != DENSE_DIAG_DIAG || S.m != p.num_active_lnk)) return false;
    if (!p.blocks_factorized) {
        p.min_factorize_blocks(p.numBlocks);
        p.blocks_factorized = true;
    }
    if (p.num_active_lnk == 0) {  // dy_B = B^-1 rhs_B; dy_L stays 0
        for (int i = 0; i < mB; ++i) dy[i] = rhs[i];
        p.min_solve_NThetaNt(dy);
        return true;
    }
    // right-hand side of the linking rows: rhs_L - C'B^-1 rhs_B
    for (int i = 0; i < mB; ++i) dy[i] = -rhs[i];
    p.min_solve_NThetaNt(dy);
    p.min_Ctv(dy, p.rhspcg);
    for (int i = 0; i < l; ++i) p.rhspcg[i] += rhs[mB + i];
    const int na = p.num_active_lnk;
    const int* act = p.active_lnk_list;
    if (!reuse) {
        if (S.type != DENSE_DIAG_DIAG || S.m != na) {
            double *dense, *d1, *d2;
            S.create_dense_diag_diag_matrix(na, na, dense, false, false, d1, d2, 0.0, 0.0);
        }
        if (!p.D->d_analyzed) p.min_analyze_D();
        p.min_compute_D();
        if (block_factors_shareable(p) && na < kDenseSchurMinRows) {
            form_schur_by_blocks(p, S.dense);
        } else if (block_factors_shareable(p)) {
            form_schur_by_panels(p, S.dense);
        } else {
            // the product of the conjugate gradient, column after column
            double* e = p.pcg_p;
            double* col = p.pcg_z;
            for (int i = 0; i < l; ++i) e[i] = 0.0;
            for (int q = 0; q < na; ++q) {
                e[act[q]] = 1.0;
                p.min_PCG_Hv(l, e, col);
                e[act[q]] = 0.0;
                double* out = S.dense + static_cast<size_t>(q) * na;
                for (int r = 0; r < na; ++r) out[r] = col[act[r]];
            }
        }
        S.chol.num_zero_pivots += dense_cholesky_replacing(na, S.dense, p.pcg_r);
    }
    // dy_L on the active rows; a deactivated row keeps dy 0
    double* dyL = dy + mB;
    double* t = p.pcg_z;
    for (int q = 0; q < na; ++q) t[q] = p.rhspcg[act[q]];
    const int one = 1;
    int info = 0;
    dpotrs_("L", &na, &one, S.dense, &na, t, &na, &info);
    for (int i = 0; i < l; ++i) dyL[i] = 0.0;
    for (int q = 0; q < na; ++q) dyL[act[q]] = t[q];
    // block part: B dy_B = rhs_B - C dy_L
    p.min_Cv(dyL, dy);
    for (int i = 0; i < mB; ++i) dy[i] = rhs[i] - dy[i];
    p.min_solve_NThetaNt(dy);
    return true;
}

// Mean number of active linking rows that a block touches: each costs the
// block one forward solve when S is formed block by block. A linking block
// that is not row-wise counts as touching every active row.
double mean_touched_rows(const Quorvex& p) {
    const int k = p.numBlocks, na = p.num_active_lnk;
    long long sum = 0;
    for (int b = 0; b < k; ++b) {
        const MatrixQuorvex& Lb = p.sameL ? p.L[0] : p.L[b];
        if (Lb.type != GENERAL || !Lb.is_rowwise) {
            sum += na;
            continue;
        }
        for (int q = 0; q < na; ++q)
            sum += Lb.inirowa[p.active_lnk_list[q]] < Lb.inirowa[p.active_lnk_list[q] + 1];
    }
    return k > 0 ? static_cast<double>(sum) / k : 0.0;
}

// Active linking rows that block b touches (all of them for a linking
// block that is not row-wise).
int touched_rows(const Quorvex& p, int b) {
    const MatrixQuorvex& Lb = p.sameL ? p.L[0] : p.L[b];
    const int na = p.num_active_lnk;
    if (Lb.type != GENERAL || !Lb.is_rowwise) return na;
    int t = 0;
    for (int q = 0; q < na; ++q)
        t += Lb.inirowa[p.active_lnk_list[q]] < Lb.inirowa[p.active_lnk_list[q] + 1];
    return t;
}

// Per-entry gains of the dense Schur complement's kernels over the
// one-vector solves of the conjugate gradient: solves with many right-hand
// sides at once, and BLAS-3 products and factors (measured on
// multicommodity flows with OpenBLAS).
constexpr double kMultiRhsGain = 8.0;
constexpr double kDenseGain = 16.0;

// Work of forming and factoring the dense Schur complement, in products
// with S by the conjugate gradient (one forward and one backward solve per
// block and the products with its blocks). Counts of entries, not times,
// so that the choice is the same for every thread count and run. Needs the
// blocks' symbolic factors.
double dense_schur_cost_in_cg_iterations(const Quorvex& p) {
    const int na = p.num_active_lnk;
    const bool panels = !(block_factors_shareable(p) && na < kDenseSchurMinRows);
    double cg = 0.0, form = 0.0;
    for (int b = 0; b < p.numBlocks; ++b) {
        const MatrixQuorvex& Nb = p.sameN ? p.N[0] : p.N[b];
        const double lnz = std::max(Nb.chol.nnz_L, Nb.m), m = Nb.m;
        const double t = touched_rows(p, b);
        cg += 4.0 * lnz + 2.0 * (p.varOffset[b + 1] - p.varOffset[b]);
        if (panels)
            form += 4.0 * lnz * t / kMultiRhsGain;
        else
            form += 2.0 * lnz * t / kMultiRhsGain + m * t * t / (2.0 * kDenseGain);
    }
    const double factor = static_cast<double>(na) * na * na / (3.0 * kDenseGain);
    return cg > 0.0 ? (form + factor) / cg : 0.0;
}

// Conjugate-gradient iterations of the first direction below which the dense
// Schur complement is the method from the start: the exact directions save
// the extra iterations of an inexact first phase, each of which costs
// about this many products with S (chosen by measurement on
// multicommodity flows).
constexpr double kStartCgIterations = 100.0;

// A problem whose whole normal matrix has a small and sparse factor
// starts with that factor instead of the dense Schur complement: there the
// fixed work of the block elimination per iteration (four passes of block
// solves, forming and factoring S) costs more than the one factor. Small:
// the whole factor holds at most whole_factor_max_entries entries (the
// whole matrix is analysed only when the block factors hold at most half
// as many: with the linking rows' fill the whole factor holds 2.5 to 3
// times theirs on multicommodity flows); sparse: it holds at most
// kWholeMaxFill times the entries of the matrix. Structure only, so the
// choice is the same for every thread count.
constexpr double kWholeMaxFill = 4.0;

bool whole_factor_small_and_sparse(Quorvex& p) {
    if (p.numLinkCons >= kDenseSchurMinRows || p.num_inactive_lnk > 0) return false;
    double entries = 0.0;
    const int nmat = p.sameN ? 1 : p.numBlocks;
    for (int b = 0; b < nmat; ++b)
        entries += static_cast<double>(p.N[b].chol.nnz_L) * (p.sameN ? p.numBlocks : 1);
    if (entries > 0.5 * p.whole_factor_max_entries) return false;
    // the patterns of the W_b: where they are dense the block elimination
    // runs dense kernels and is the faster one
    {
        TouchedColumns cols(p.numLinkCons, max_block_cols(p), max_block_rows(p));
        BlockColumns g;
        SparseSolveWork ws;
        double reach = 0.0, dense = 0.0;
        for (int b = 0; b < p.numBlocks; ++b) {
            gather_block_columns(p, b, cols, g);
            const SparseChol& f = (p.sameN ? p.N[0] : p.N[b]).chol;
            ws.describe(f);
            ws.pattern(g);
            reach += static_cast<double>(ws.wrow.size());
            dense += static_cast<double>(f.n) * static_cast<double>(g.touched.size());
        }
        if (reach * kDenseReachShare >= dense) return false;
    }
    MatrixQuorvex& A = *p.A;
    if (!A.chol.sym_MMt_done) {
        A.compute_full_matrix(p.numBlocks, p.sameN, p.N, p.sameL, p.L, p.varOffset, 0, nullptr);
        A.symbolic_fact_MMt(p.chol_solver);
    }
    const double nnz_L = A.chol.nnz_L, nnz = A.chol.nnz;
    if (nnz_L <= p.whole_factor_max_entries && nnz_L <= kWholeMaxFill * nnz) return true;
    A.reset();  // the dense Schur complement takes the work block
    return false;
}

// The symbolic factors of the block matrices, where not yet computed.
void analyse_blocks(Quorvex& p) {
    const int nmat = p.sameN ? 1 : p.numBlocks;
    quorvex::ParallelErrors errors;
#pragma omp parallel for schedule(dynamic)
    for (int b = 0; b < nmat; ++b) {
        if (errors.failed()) continue;
        errors.run([&] {
            MatrixQuorvex& Nb = p.N[b];
            if (Nb.m > 0 && !Nb.chol.sym_MMt_done) Nb.symbolic_fact_MMt(p.chol_solver);
        });
    }
    errors.rethrow();
}

// At the first direction, the dense Schur complement replaces the
// conjugate gradient when forming and factoring it costs less than the
// conjugate gradient of an iteration or so. Only where S is formed block by
// block (fewer than kDenseSchurMinRows linking rows): formed by panels it
// cost more than the conjugate gradient's first phase on every
// multicommodity problem measured, from the fitted start on.
void start_with_dense_schur_when_cheap(Quorvex& p) {
    if (p.IPit != 0 || !p.dense_schur_at_start || !dense_schur_applies(p) ||
        p.num_active_lnk == 0)
        return;
    if (!p.min_uses_splitting_schur() && p.numLinkCons >= kDenseSchurMinRows) return;
    // structure only: the block factors are computed by whichever solve follows
    analyse_blocks(p);
    if (dense_schur_cost_in_cg_iterations(p) > kStartCgIterations) return;
    if (!p.min_uses_splitting_schur() && whole_factor_small_and_sparse(p)) {
        std::cout << "starting with full Cholesky" << std::endl;
        p.whole_factor_at_start = true;
        p.announce_fullchol = true;
        p.current_comp_dy = Quorvex::FULL_CHOL;
        if (p.type_direction == Quorvex::AUTOMATIC)
            p.current_direction =
                p.typeobj == Quorvex::NONLINEAR ? Quorvex::NEWTON : Quorvex::SECOND_ORDER;
        return;
    }
    std::cout << "starting with dense Schur complement" << std::endl;
    p.current_comp_dy = Quorvex::FULL_CHOL;
    if (p.type_direction == Quorvex::AUTOMATIC)
        p.current_direction =
            p.typeobj == Quorvex::NONLINEAR ? Quorvex::NEWTON : Quorvex::SECOND_ORDER;
}

// The start rule, applied at the top of the first direction (before its
// first solve); true if it moved the solve away from the conjugate
// gradient. Once it has moved, later calls do nothing.
bool choose_start_method(Quorvex& p) {
    if (p.IPit != 0 ||
        (p.current_comp_dy != Quorvex::CHOL_PWRS_PCG && p.current_comp_dy != Quorvex::CHOL_THETA0_PCG))
        return false;
    start_with_dense_schur_when_cheap(p);
    return p.current_comp_dy == Quorvex::FULL_CHOL;
}

// Forming S by panels costs about as much as numLinkCons products with it
// (solved several columns at once), block by block about one forward solve
// per block and touched row: once the conjugate gradient of one direction
// needs more than a share of that, the dense Schur complement is the
// cheaper solve from the next iteration on. CGit keeps the iterations of this direction for the
// log.
void move_to_dense_schur_when_cheaper(Quorvex& p) {
    if ((p.current_comp_dy == Quorvex::CHOL_PWRS_PCG ||
         p.current_comp_dy == Quorvex::CHOL_THETA0_PCG) &&
        dense_schur_applies(p) && !direct_solve_too_dense(p) &&
        (p.min_uses_splitting_schur() ? p.min_splitting_cheaper_than_cg(p.CGit)
         : p.numLinkCons >= kDenseSchurMinRows
             ? p.CGit > kDenseSchurCgShare * p.num_active_lnk
             : p.CGit > kSmallSchurCgShare * mean_touched_rows(p))) {
        std::cout << "PCG iterations= " << p.CGit << ", switching to dense Schur complement"
                  << std::endl;
        p.current_comp_dy = Quorvex::FULL_CHOL;
        // as on every move to a direct solve, the automatic direction
        // becomes the one used with full Cholesky
        if (p.type_direction == Quorvex::AUTOMATIC)
            p.current_direction =
                p.typeobj == Quorvex::NONLINEAR ? Quorvex::NEWTON : Quorvex::SECOND_ORDER;
    }
}

}  // namespace

// Shareable: each thread permutes its own right-hand sides.
bool Quorvex::min_block_factors_shareable() const {
    const int nmat = sameN ? 1 : numBlocks;
    for (int b = 0; b < nmat; ++b) {
        const MatrixQuorvex& Nb = N[b];
        if (Nb.chol.solver != SPRSBLKLLT || (Nb.type != NETWORK && Nb.type != GENERAL) ||
            Nb.m == 0)
            return false;
    }
    return true;
}

bool Quorvex::min_whole_factor_dense() const { return direct_solve_too_dense(*this); }

bool Quorvex::min_uses_dense_schur() const { return dense_schur_applies(*this); }

// Hessian diagonal H_j of the objective, with the QUAD_REG increase on the
// block columns.
double Quorvex::min_hessian_term(int j) const {
    double h = 0.0;
    if (typeobj == QUADRATIC)
        h = q[j];
    else if (typeobj == NONLINEAR)
        h = hess[j];
    if (type_reg == QUAD_REG && j < numBlockVars) h += qreg;
    return h;
}

// Number of complementarity pairs averaged by mu.
int Quorvex::min_complementarity_count() const {
    // a fixed variable takes out its pair x z and, with an upper bound, s w
    int fixed_pairs = 0;
    for (int i = 0; i < num_fixed_zero; ++i) fixed_pairs += u[fixed_zero_list[i]] < inf ? 2 : 1;
    const int count = numVars + num_ub - num_free - 2 * num_inactive_lnk_ub - fixed_pairs;
    return std::max(count, 1);
}

// rhsdy = A r + rb, with r already holding Theta o t.
void Quorvex::min_form_rhsdy() {
    min_Ax(rhsdy, r);
    for (int i = 0; i < numCons; ++i) rhsdy[i] += rb[i];
}

void Quorvex::min_solve_normal_equations(bool reuse) {
    switch (current_comp_dy) {
        case FULL_CHOL:
            if (dense_schur_applies(*this) && dense_schur_dy(*this, dy, rhsdy, reuse)) break;
            min_compute_dy_fullchol(dy, rhsdy, reuse);
            break;
        case CHOL_PWRS_PCG:
        case CHOL_THETA0_PCG: min_compute_dy_cholpcg(dy, rhsdy, reuse); break;
        case HYBRID_PCG: QUORVEX_THROW(ERR_HYBRID_NOT_IMPLEMENTED, "Quorvexminimize");
        default: break;
    }
}

// Solves the normal equations and applies the fallbacks of a failed
// conjugate gradient. `newton` marks the Newton direction, which a problem
// that is not NONLINEAR replaces by the second-order direction when it has
// to move to the full Cholesky method.
Quorvex::SOLVE_OUTCOME Quorvex::min_solve_with_fallbacks(bool reuse, const char* suffix,
                                                         bool newton) {
    min_solve_normal_equations(reuse);
    const bool retried_theta0 = current_comp_dy == CHOL_THETA0_PCG && CGit == -1;
    if (retried_theta0) {
        if (std::string(suffix) == " in corrector direction")
            std::cout << "THETA0 PCG did not converge, switching to PWRS in corrector direction"
                      << std::endl;
        else
            std::cout << "THETA0 PCG did not converge, switching to PWRS PCG" << suffix
                      << std::endl;
        CGit = 0;
        current_comp_dy = CHOL_PWRS_PCG;
        min_compute_dy_cholpcg(dy, rhsdy, true);
    }
    if (current_comp_dy != CHOL_PWRS_PCG || CGit != -1) return SOLVED;

    // The power series failed: stop, or move to the full Cholesky method.
    if (stop_if_PCG_fails) return ABORTED;
    if (dense_schur_applies(*this)) {
        std::cout << "PWRS PCG did not converge, switching to dense Schur complement" << suffix
                  << std::endl;
    } else {
        std::cout << "PWRS PCG did not converge, switching to full CHOL" << suffix << std::endl;
        announce_fullchol = true;
    }
    CGit = 0;
    current_comp_dy = FULL_CHOL;
    if (newton && typeobj != NONLINEAR) {
        current_direction = SECOND_ORDER;
        if (retried_theta0)
            min_compute_direction();
        else
            min_second_order_predictor_corrector_direction();
        return REDIRECTED;
    }
    min_solve_normal_equations(false);
    return SOLVED;
}

// dx, dz, dw from dy and r, with the w-direction given by `formula`.
void Quorvex::min_complete_direction(DW_FORMULA formula) {
    const int n = numVars;
    // 1. A'dy into dx; dz = rc - A'dy; dx = Theta A'dy - r
    min_Aty(dx, dy);
    for (int j = 0; j < n; ++j) {
        const double aty = dx[j];
        dz[j] = rc[j] - aty;
        dx[j] = Theta[j] * aty - r[j];
    }
    // 2. Hessian term
    if (typeobj != LINEAR || type_reg == QUAD_REG)
        for (int j = 0; j < n; ++j) dz[j] += min_hessian_term(j) * dx[j];

    // 3. w-direction over the block columns and the active slacks
    const double smu = sigma * mu;
    auto dw_of = [&](int j) {
        switch (formula) {
            case DW_NEWTON: return (w[j] * dx[j] + rsw[j]) / s[j];
            case DW_PREDICTOR: return dx[j] * w[j] / s[j] - w[j];
            default: return (smu - dsdw[j] + dx[j] * w[j]) / s[j] - w[j];
        }
    };
    over_active_variables(*this, dw, [&](int j) { dw[j] = dw_of(j); });
    for (int k = 0; k < num_no_ub; ++k) dw[no_ub_list[k]] = 0.0;
    for (int k = 0; k < num_free; ++k) dw[free_list[k]] = 0.0;

    // 4. dz += dw; free variables keep dz = 0
    for (int j = 0; j < n; ++j) dz[j] += dw[j];
    for (int k = 0; k < num_free; ++k) dz[free_list[k]] = 0.0;
    if (typeobj == NONLINEAR && data_scaled) min_far_multiplier_from_complementarity(formula);

    // 5. fixed variables do not move (dw is 0 there already); their z and w
    // follow the residual
    for (int k = 0; k < num_fixed_zero; ++k) dx[fixed_zero_list[k]] = dz[fixed_zero_list[k]] = 0.0;
}

// A column at its upper bound (s tiny, w large) has dz = t + dw, with
// t = rc - A'dy + H dx: a difference of terms of the size of w, whose
// rounding (1e-15 against a z of 1e-17) sends z below 0 and blocks the dual
// step, down to 1e-16 at x log x columns near 0 elsewhere. On such a
// column (nearer its upper bound than its lower one) z takes its direction
// from its own complementarity, exact at any size, and w the rest of the
// dual equation, dw = dz - t, where its size keeps the rounding relative.
void Quorvex::min_far_multiplier_from_complementarity(DW_FORMULA formula) {
    const int n = numVars;
    const int nB = numBlockVars;
    const bool all_active = num_active_lnk == numLinkCons;
    const double smu = sigma * mu;
    for (int j = 0; j < n; ++j) {
        if (!(u[j] < inf) || !(s[j] < x[j]) || is_free[j] || is_fixed_zero[j]) continue;
        if (!all_active && j >= nB && !active_lnk[j - nB]) continue;
        const double t = dz[j] - dw[j];
        double dzj;
        switch (formula) {
            case DW_NEWTON: dzj = (rxz[j] - z[j] * dx[j]) / x[j]; break;
            case DW_PREDICTOR: dzj = -z[j] - z[j] * dx[j] / x[j]; break;
            default: dzj = (smu - dxdz[j] - z[j] * dx[j]) / x[j] - z[j]; break;
        }
        dz[j] = dzj;
        dw[j] = dzj - t;
    }
}

void Quorvex::min_compute_direction() {
    CGit = 0;
    if (current_direction == NEWTON)
        min_Newton_direction();
    else if (current_direction == SECOND_ORDER)
        min_second_order_predictor_corrector_direction();
}

void Quorvex::min_Newton_direction() {
    // a first direction that the start rule moves to the dense Schur
    // complement is the second-order one, as full Cholesky computes it
    // (ken-13 and ken-18 take 26 and 37 iterations instead of 27 and 39); the
    // whole-factor start keeps the Newton one, which saves more iterations
    // there than it costs (pds-02: 25 against 32)
    if (choose_start_method(*this) && !whole_factor_at_start &&
        current_direction == SECOND_ORDER) {
        min_second_order_predictor_corrector_direction();
        return;
    }
    // 1. t = rsw/s + rc - rxz/x on the block columns and active slacks; r = Theta t
    // (a free variable has no complementarity terms: t = rc, also at x = 0)
    auto t_of = [&](int j) {
        if (num_free > 0 && is_free[j]) return rc[j];
        return rsw[j] / s[j] + rc[j] - rxz[j] / x[j];
    };
    over_active_variables(*this, r, [&](int j) { r[j] = Theta[j] * t_of(j); });
    min_form_rhsdy();
    // 2. solve
    if (min_solve_with_fallbacks(false, "", true) != SOLVED) return;
    // 3. complete
    min_complete_direction(DW_NEWTON);
    move_to_dense_schur_when_cheaper(*this);
}

void Quorvex::min_second_order_predictor_corrector_direction() {
    choose_start_method(*this);
    const int n = numVars;
    // 1. predictor right-hand side
    for (int j = 0; j < n; ++j) r[j] = Theta[j] * (rc[j] - w[j] + z[j]);
    min_form_rhsdy();
    // 2. predictor solve
    if (min_solve_with_fallbacks(false, " in predictor direction", false) != SOLVED) return;
    // 3. iterations of the predictor
    const int predictor_its = CGit;
    // 4. complete the predictor
    min_complete_direction(DW_PREDICTOR);
    // 5. centring and second-order weight
    min_compute_sigma_psi();
    // 6. second-order terms
    for (int j = 0; j < n; ++j) {
        dxdz[j] = psi * dx[j] * dz[j];
        dsdw[j] = -psi * dx[j] * dw[j];
    }
    // 7. corrector right-hand side
    const double smu = sigma * mu;
    auto add_corr = [&](int j) {
        if (is_free[j]) return;
        r[j] += Theta[j] * ((smu - dsdw[j]) / s[j] - (smu - dxdz[j]) / x[j]);
    };
    over_active_variables(*this, r, add_corr);
    min_form_rhsdy();
    // 8. corrector solve with the factors of the predictor
    if (min_solve_with_fallbacks(true, " in corrector direction", false) != SOLVED) return;
    // 9. both solves count
    CGit = predictor_its + CGit;
    // 10. complete the corrector
    min_complete_direction(DW_CORRECTOR);
    move_to_dense_schur_when_cheaper(*this);
}

void Quorvex::min_compute_sigma_psi() {
    double aP = 0.0, aD = 0.0;
    min_steplengths(aP, aD, dx, dz, dw);
    double sum = 0.0;
    for (int j = 0; j < numVars; ++j)
        sum += (x[j] + aP * dx[j]) * (z[j] + aD * dz[j]) +
               (s[j] - aP * dx[j]) * (w[j] + aD * dw[j]);
    const double mu_aff = sum / min_complementarity_count();
    const double ratio = mu_aff / mu;
    sigma = ratio * ratio * ratio;
    // On scaled data mu does not fall tenfold and more per step while a
    // row's or a column's residual lags far behind the gap (over its target
    // and LAG_OVER_GAP times the gap's share of its own): at mu 1e-14 the
    // multipliers that would absorb a column's dual residual can no longer
    // move, the dual steps shrink to 1e-3 and the iterate runs off from a
    // point a few times from the targets.
    if (data_scaled && (min_lags_behind_gap(p_infeas_max, optim_pfeas) ||
                        min_lags_behind_gap(d_infeas_max, optim_dfeas)))
        sigma = std::max(sigma, LAGGING_SIGMA);
    psi = (gap < 10.0 && IPit > 0) ? 1.0 : aD;
}

// A residual over its target and LAG_OVER_GAP times the gap's share of its
// own target.
bool Quorvex::min_lags_behind_gap(double residual, double target) const {
    const double lag = residual / std::max(target, 1e-300);
    return lag > 1.0 && lag > LAG_OVER_GAP * gap / std::max(optim_gap, 1e-300);
}
