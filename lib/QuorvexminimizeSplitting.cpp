// Direct solve of the linking rows of a SPLITTING link (split-variable
// two-stage models): row group g ties the split copies of block g to those
// of block g + 1, so the Schur complement of the linking rows
//
//     S = D - C' B^-1 C,   B = diag(N_b Theta_b N_b'),  C = [N_b Theta_b L_b']
//
// is block tridiagonal over the groups. With E the s split columns of a
// block and K_b = (N_b E Theta_E)' B_b^-1 (N_b E Theta_E) (s x s), block b
// subtracts K_b from the diagonal blocks of groups b - 1 and b and adds it
// to the off-diagonal block (b, b - 1); D is shifted tridiagonal (diagonal
// diagonal blocks, -Theta of the split copies of block g + 1 between groups
// g and g + 1). Deactivated linking rows are left out: each group keeps its
// active rows, which keeps the pattern.
//
// The K_b are formed in parallel over the blocks (one forward solve with s
// right-hand sides and one symmetric rank-m product each); the blocks of
// even index add theirs first, then those of odd index, so every entry is
// summed in the same order for any thread count. The factor L L' is formed
// group after group; each step is a few BLAS-3 calls on fixed tiles shared
// by the threads (one call per tile whatever the thread count), so the
// factor is the same for every thread count. A pivot that lost all but
// 1e-14 of its entry of S (or is NaN) is replaced by 1e64, as in the dense
// Schur complement; the replaced pivots count with the full matrix's.
//
// Storage: per group g the lower triangle of its diagonal block (a_g x a_g,
// column-major) and the block (g + 1, g) (a_{g+1} x a_g, column-major),
// about 2 (k - 1) s^2 doubles, kept between iterations.
//
// Elimination of the copies. Near the optimum the entries of S are
// differences of terms of size max Theta (1e9 and more), and S loses its
// pivots. Where every linking row is active, S = E W E' + Theta_slack with
// (E u)_g = u_g - u_{g+1} and W_b = H_b^-1, where
//
//     H_b = Theta_E^-1 + N_E' (N_R Theta_R N_R')^-1 N_E
//
// (E the split columns of block b, R the others) is a sum of positive
// terms, formed without cancellation from a second factor of each block
// that leaves the split columns out (B_R = N_R Theta_R N_R'). The
// direction is then taken in those terms (eliminated_direction): the
// copies' part of Theta A' dy solves H_b u_b = q_b + (E' dy_L)_b, and dy_b
// follows from B_R; the full block factor is not used. S itself is applied
// through the factors of the H_b. Without slacks, S dy_L = r is solved
// through the null space of E (all copies equal): with u_p the chain
// u_p,0 = 0, u_p,g+1 = u_p,g - r_g, the copies u_b = u_p,b + c with
// (sum_b H_b) c = -sum_b H_b u_p,b, and dy_L,g = sum_{b <= g} H_b u_b; with
// slacks (the programs give them boxes 1e-8 to 1e-12 wide) that solve
// preconditions a conjugate gradient on S. One s x s factor and k of the
// H_b replace the block-tridiagonal factor. The solution is always checked
// against the whole system (products with A) and refined with its
// residual; a block whose B_R replaces a pivot (rows on split columns only)
// or a refinement that stalls sends the iteration to the block-tridiagonal
// factor.
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <vector>

#include "BlasLapack.h"
#include "DenseCholesky.h"
#include "ErrorGuard.h"
#include "Quorvex.h"
#include "SparseChol.h"

struct SplittingSchur {
    int s = 0, groups = 0;
    std::vector<int> act;       // active split offsets t, group after group
    std::vector<int> start;     // group g's entries of act: start[g] .. start[g + 1]
    std::vector<size_t> dpos;   // offset of group g's diagonal block in store
    std::vector<size_t> opos;   // offset of block (g + 1, g) in store
    std::vector<double> store;  // the factor
    std::vector<double> diag0;  // diagonal of S, per active row (pivot test)
    std::vector<double> t;      // solve scratch, one entry per active row
    std::vector<double> xn, res;  // residual check scratch
    int replaced = 0;           // pivots the factor replaced
    // Elimination of the copies (see below): per block matrix the factor
    // of N_b Theta_b N_b' without the split columns, per block the
    // Cholesky factor of H_b (s x s, lower), the factor of sum_b H_b and
    // solve scratch.
    std::vector<std::unique_ptr<SparseChol>> sep;
    std::vector<double> H, hsum, hdiag, up, wq, qb;
    std::vector<double> cr, cz, cp, cq;  // conjugate-gradient vectors
    std::vector<double> refine, rres;    // refinement: solution, residual
    std::vector<double> cg_z, cg_zold, cg_p, cg_q;  // its conjugate-gradient vectors
    bool eliminated = false;    // the factor is the elimination's
    bool valid = false;         // the factor belongs to iteration iter at mu
    int iter = -1;
    double mu = 0.0;
};

namespace {

// Rows of a tile of the factorization and of the solves; of the update of
// a diagonal block by the group before it.
constexpr int kTile = 64;
constexpr int kUpdateTile = 128;
// The splitting solve replaces the dense Schur complement from this many
// linking rows on (below, the dense one stays in force).
constexpr int kSplittingMinRows = 200;
// The conjugate gradient gives way once the work of one direction's
// iterations exceeds this share of the direct solve's operations (dense
// BLAS-3 work runs some 30 times faster per operation than the sparse,
// memory-bound work of an iteration). The share is small because inexact
// directions leave a primal infeasibility that costs interior-point
// iterations after the move: on the supply-chain model of 50 scenarios and
// 840 first-stage columns, 60 iterations with the direct solve from the
// start, 68 after a move at 108 conjugate-gradient iterations (the fastest
// run: the first iterations are cheap), 97 after one at 7,000.
constexpr double kDirectShare = 1.0 / 512.0;
// Residual of the whole system that a checked solve may leave, relative to
// 1 + ||rhs|| (max norms).
constexpr double kResidualTolerance = 1e-6;
// Iterations of the conjugate gradient that refines the elimination's
// solution on the whole system before the block-tridiagonal factor takes
// over; share of the primal feasibility tolerance that the residual of a
// direction may leave.
constexpr int kRefinements = 20;
constexpr double kUsableShare = 0.1;

// c (n x n lower, column-major, ld n) -= b b' for the n x kk column-major b
// (ld n), by square tiles of c's lower triangle.
void subtract_outer(int n, int kk, const double* b, double* c) {
    if (n == 0 || kk == 0) return;
    const int nt = (n + kUpdateTile - 1) / kUpdateTile;
    const int tiles = nt * (nt + 1) / 2;
#pragma omp parallel for schedule(dynamic, 1)
    for (int q = 0; q < tiles; ++q) {
        // tile (ti, tj), ti >= tj, numbered column after column
        int tj = 0, rest = q;
        while (rest >= nt - tj) rest -= nt - tj++;
        const int ti = tj + rest;
        const double one = 1.0, minus_one = -1.0;
        const int r0 = ti * kUpdateTile, c0 = tj * kUpdateTile;
        const int rows = std::min(kUpdateTile, n - r0), cols = std::min(kUpdateTile, n - c0);
        double* ct = c + r0 + static_cast<size_t>(n) * c0;
        if (ti == tj)
            dsyrk_("L", "N", &cols, &kk, &minus_one, b + c0, &n, &one, ct, &n);
        else
            dgemm_("N", "T", &rows, &cols, &kk, &minus_one, b + r0, &n, b + c0, &n, &one, ct,
                   &n);
    }
}

// o (rows x n, column-major, ld rows) := o L^-T for the lower factor l (n x
// n, ld n), by row tiles of o.
void solve_right_lower_t(int rows, int n, const double* l, double* o) {
    if (rows == 0 || n == 0) return;
    const int pieces = (rows + kTile - 1) / kTile;
#pragma omp parallel for schedule(dynamic, 1)
    for (int q = 0; q < pieces; ++q) {
        const double one = 1.0;
        const int r0 = q * kTile, nr = std::min(kTile, rows - r0);
        dtrsm_("R", "L", "T", "N", &nr, &n, &one, l, &n, o + r0, &rows);
    }
}

// Per-thread scratch of the formation.
struct BlockWork {
    std::vector<double> X, K, v;
};

// K_b (s x s, lower triangle, column-major) of block b into w.K.
void block_schur_term(Quorvex& p, int b, bool shareable, BlockWork& w) {
    const MatrixQuorvex& Lk = p.L[0];
    const int s = Lk.split_size, first = Lk.first_split_var;
    MatrixQuorvex& Nb = p.sameN ? p.N[0] : p.N[b];
    const int m = Nb.m, slot = p.sameN ? b : 0;
    const int nc = p.varOffset[b + 1] - p.varOffset[b];
    const double* th = p.Theta + p.varOffset[b];
    std::fill(w.K.begin(), w.K.end(), 0.0);
    if (m == 0) return;
    // X (m x s, row-major): the split columns of N_b scaled by Theta, in
    // the factor's row order when the forward solve is used
    const int* inv_perm = shareable ? Nb.chol.inv_perm : nullptr;
    std::fill(w.X.begin(), w.X.begin() + static_cast<size_t>(m) * s, 0.0);
    if (Nb.type == GENERAL && Nb.is_rowwise) {
        for (int r = 0; r < m; ++r) {
            double* xr = w.X.data() + static_cast<size_t>(inv_perm ? inv_perm[r] : r) * s;
            for (int e = Nb.inirowa[r]; e < Nb.inirowa[r + 1]; ++e) {
                const int j = Nb.icola[e] - first;
                if (j >= 0 && j < s) xr[j] += Nb.a[e] * th[first + j];
            }
        }
    } else {
        std::vector<double>& v = w.v;
        v.assign(static_cast<size_t>(nc) + m, 0.0);
        double* col = v.data();
        double* out = v.data() + nc;
        for (int t = 0; t < s; ++t) {
            col[first + t] = th[first + t];
            Nb.mul_Mv(out, col, 0);
            col[first + t] = 0.0;
            for (int r = 0; r < m; ++r)
                w.X[static_cast<size_t>(inv_perm ? inv_perm[r] : r) * s + t] = out[r];
        }
    }
    const double one = 1.0, zero = 0.0;
    if (shareable) {
        // W = F^-1 P X, K = W'W
        Nb.chol.numeric_forward_solve_MMt_sprsblkllt(w.X.data(), s, s, slot);
        dsyrk_("L", "N", &s, &m, &one, w.X.data(), &s, &zero, w.K.data(), &s);
        return;
    }
    // Y = B^-1 X column by column, K = X'Y
    std::vector<double>& v = w.v;
    v.assign(static_cast<size_t>(m) * (s + 1), 0.0);
    double* y = v.data() + m;
    for (int t = 0; t < s; ++t) {
        for (int r = 0; r < m; ++r) v[r] = w.X[static_cast<size_t>(r) * s + t];
        Nb.numeric_solve_MMt(v.data(), slot);
        for (int r = 0; r < m; ++r) y[static_cast<size_t>(t) * m + r] = v[r];
    }
    // X as column-major s x m (ld s); y column-major m x s
    dgemm_("N", "N", &s, &s, &m, &one, w.X.data(), &s, y, &m, &zero, w.K.data(), &s);
}

// Adds the term of block b (K full, column-major) to the diagonal blocks of
// groups b - 1 and b and to the block (b, b - 1).
void scatter_block_term(SplittingSchur& f, int b, const std::vector<double>& K) {
    const size_t s = f.s;
    for (int g = b - 1; g <= b; ++g) {
        if (g < 0 || g >= f.groups) continue;
        const int a = f.start[g + 1] - f.start[g];
        const int* at = f.act.data() + f.start[g];
        double* dg = f.store.data() + f.dpos[g];
        for (int j = 0; j < a; ++j) {
            const double* kj = K.data() + s * at[j];
            double* dj = dg + static_cast<size_t>(a) * j;
            for (int i = j; i < a; ++i) dj[i] -= kj[at[i]];
        }
    }
    if (b >= 1 && b < f.groups) {
        const int g = b - 1;
        const int ac = f.start[g + 1] - f.start[g], ar = f.start[g + 2] - f.start[g + 1];
        const int* tc = f.act.data() + f.start[g];
        const int* tr = f.act.data() + f.start[g + 1];
        double* o = f.store.data() + f.opos[g];
        for (int j = 0; j < ac; ++j) {
            const double* kj = K.data() + s * tc[j];
            double* oj = o + static_cast<size_t>(ar) * j;
            for (int i = 0; i < ar; ++i) oj[i] += kj[tr[i]];
        }
    }
}

// Copies the lower triangle of the s x s column-major K to its upper one,
// by square tiles.
void symmetrize(int s, std::vector<double>& K) {
    constexpr int kB = 32;
    double* k = K.data();
    const size_t ld = s;
    for (int j0 = 0; j0 < s; j0 += kB)
        for (int i0 = j0; i0 < s; i0 += kB) {
            const int j1 = std::min(s, j0 + kB), i1 = std::min(s, i0 + kB);
            for (int j = j0; j < j1; ++j)
                for (int i = std::max(i0, j + 1); i < i1; ++i) k[j + ld * i] = k[i + ld * j];
        }
}

// Sizes the storage for the active rows and sets S to D on them.
void layout_and_fill_D(Quorvex& p, SplittingSchur& f) {
    const MatrixQuorvex& Lk = p.L[0];
    const int s = Lk.split_size, G = p.numBlocks - 1;
    f.s = s;
    f.groups = G;
    f.act.clear();
    f.start.assign(1, 0);
    for (int g = 0; g < G; ++g) {
        for (int t = 0; t < s; ++t)
            if (p.active_lnk[g * s + t]) f.act.push_back(t);
        f.start.push_back(static_cast<int>(f.act.size()));
    }
    f.dpos.assign(G, 0);
    f.opos.assign(G, 0);
    size_t total = 0;
    for (int g = 0; g < G; ++g) {
        const size_t a = f.start[g + 1] - f.start[g];
        f.dpos[g] = total;
        total += a * a;
        if (g + 1 < G) {
            f.opos[g] = total;
            total += a * (f.start[g + 2] - f.start[g + 1]);
        }
    }
    if (f.store.size() < total) {
        f.store.clear();
        f.store.shrink_to_fit();
        f.store.resize(total);
    }
    f.diag0.resize(f.act.size());
    f.t.resize(f.act.size());
    const double* dd = p.D->tridiag_diag;
    const double* od = p.D->tridiag_offdiag;
#pragma omp parallel for schedule(dynamic, 1)
    for (int g = 0; g < G; ++g) {
        const int a = f.start[g + 1] - f.start[g];
        const int* at = f.act.data() + f.start[g];
        double* dg = f.store.data() + f.dpos[g];
        std::fill(dg, dg + static_cast<size_t>(a) * a, 0.0);
        for (int i = 0; i < a; ++i) dg[i + static_cast<size_t>(a) * i] = dd[g * s + at[i]];
        if (g + 1 >= G) continue;
        // the block (g + 1, g) of D: -Theta of block g + 1's copies where a
        // split offset is active in both groups
        const int ar = f.start[g + 2] - f.start[g + 1];
        const int* tr = f.act.data() + f.start[g + 1];
        double* o = f.store.data() + f.opos[g];
        std::fill(o, o + static_cast<size_t>(ar) * a, 0.0);
        for (int i = 0, j = 0; i < ar && j < a;) {
            if (tr[i] == at[j]) {
                o[i + static_cast<size_t>(ar) * j] = od[g * s + at[j]];
                ++i, ++j;
            } else if (tr[i] < at[j]) {
                ++i;
            } else {
                ++j;
            }
        }
    }
}

// Forms S on the active rows and factors it; returns the replaced pivots.
int form_and_factor(Quorvex& p, SplittingSchur& f) {
    layout_and_fill_D(p, f);
    const int k = p.numBlocks, s = f.s, G = f.groups;
    const bool shareable = p.min_block_factors_shareable();
    int max_rows = 1;
    for (int b = 0; b < k; ++b) max_rows = std::max(max_rows, (p.sameN ? p.N[0] : p.N[b]).m);
    quorvex::ParallelErrors errors;
    for (int parity = 0; parity < 2; ++parity) {
#pragma omp parallel
        {
            BlockWork w;
            errors.run([&] {
                w.X.resize(static_cast<size_t>(max_rows) * s);
                w.K.resize(static_cast<size_t>(s) * s);
            });
#pragma omp for schedule(dynamic, 1)
            for (int b = parity; b < k; b += 2) {
                if (errors.failed()) continue;
                errors.run([&] {
                    block_schur_term(p, b, shareable, w);
                    symmetrize(s, w.K);
                    scatter_block_term(f, b, w.K);
                });
            }
        }
        errors.rethrow();
    }
    for (int g = 0; g < G; ++g) {
        const int a = f.start[g + 1] - f.start[g];
        const double* dg = f.store.data() + f.dpos[g];
        for (int i = 0; i < a; ++i) f.diag0[f.start[g] + i] = dg[i + static_cast<size_t>(a) * i];
    }
    // group after group: D_g -= L_{g,g-1} L_{g,g-1}', D_g = L_gg L_gg',
    // L_{g+1,g} = S_{g+1,g} L_gg^-T
    int replaced = 0;
    for (int g = 0; g < G; ++g) {
        const int a = f.start[g + 1] - f.start[g];
        double* dg = f.store.data() + f.dpos[g];
        if (g > 0)
            subtract_outer(a, f.start[g] - f.start[g - 1], f.store.data() + f.opos[g - 1], dg);
        replaced += dense_cholesky_against(a, dg, f.diag0.data() + f.start[g]);
        if (g + 1 < G)
            solve_right_lower_t(f.start[g + 2] - f.start[g + 1], a, dg,
                                f.store.data() + f.opos[g]);
    }
    return replaced;
}

// y (rows) -= o x for the rows x cols column-major o, by row tiles.
void subtract_product(int rows, int cols, const double* o, const double* x, double* y) {
    if (rows == 0 || cols == 0) return;
    const int pieces = (rows + kTile - 1) / kTile;
#pragma omp parallel for schedule(static, 1) if (pieces > 1)
    for (int q = 0; q < pieces; ++q) {
        const double one = 1.0, minus_one = -1.0;
        const int inc = 1, r0 = q * kTile, nr = std::min(kTile, rows - r0);
        dgemv_("N", &nr, &cols, &minus_one, o + r0, &rows, x, &inc, &one, y + r0, &inc);
    }
}

// y (cols) -= o' x for the rows x cols column-major o, by column tiles.
void subtract_transposed_product(int rows, int cols, const double* o, const double* x,
                                 double* y) {
    if (rows == 0 || cols == 0) return;
    const int pieces = (cols + kTile - 1) / kTile;
#pragma omp parallel for schedule(static, 1) if (pieces > 1)
    for (int q = 0; q < pieces; ++q) {
        const double one = 1.0, minus_one = -1.0;
        const int inc = 1, c0 = q * kTile, nc = std::min(kTile, cols - c0);
        dgemv_("T", &rows, &nc, &minus_one, o + static_cast<size_t>(rows) * c0, &rows, x, &inc,
               &one, y + c0, &inc);
    }
}

// t (active rows, group order) := S^-1 t with the factor.
void solve_factored(SplittingSchur& f, double* t) {
    const int G = f.groups, inc = 1;
    for (int g = 0; g < G; ++g) {
        const int a = f.start[g + 1] - f.start[g];
        double* tg = t + f.start[g];
        if (g > 0)
            subtract_product(a, f.start[g] - f.start[g - 1], f.store.data() + f.opos[g - 1],
                             t + f.start[g - 1], tg);
        if (a > 0) dtrsv_("L", "N", "N", &a, f.store.data() + f.dpos[g], &a, tg, &inc);
    }
    for (int g = G - 1; g >= 0; --g) {
        const int a = f.start[g + 1] - f.start[g];
        double* tg = t + f.start[g];
        if (g + 1 < G)
            subtract_transposed_product(f.start[g + 2] - f.start[g + 1], a,
                                        f.store.data() + f.opos[g], t + f.start[g + 1], tg);
        if (a > 0) dtrsv_("L", "T", "N", &a, f.store.data() + f.dpos[g], &a, tg, &inc);
    }
}


// Whether the copies can be eliminated at the current Theta: GENERAL
// blocks factored by the supernodal code, every linking row active, every
// split copy with a finite positive Theta.
bool can_eliminate(const Quorvex& p) {
    if (p.chol_solver != SPRSBLKLLT || p.num_active_lnk != p.numLinkCons) return false;
    const int k = p.numBlocks, nmat = p.sameN ? 1 : k;
    for (int b = 0; b < nmat; ++b)
        if (p.N[b].m > 0 && (p.N[b].type != GENERAL || !p.N[b].is_rowwise)) return false;
    const int s = p.L[0].split_size, first = p.L[0].first_split_var;
    for (int b = 0; b < k; ++b) {
        const double* th = p.Theta + p.varOffset[b] + first;
        for (int t = 0; t < s; ++t)
            if (!(th[t] > 1e-300 && th[t] < 1e300)) return false;
    }
    return true;
}

// Symbolic step of the factors without the split columns (once): the
// pattern of the block's own, one slot per block sharing the matrix.
void setup_separate_factors(Quorvex& p, SplittingSchur& f) {
    const int nmat = p.sameN ? 1 : p.numBlocks;
    f.sep.clear();
    f.sep.resize(nmat);
    quorvex::ParallelErrors errors;
#pragma omp parallel for schedule(dynamic, 1)
    for (int b = 0; b < nmat; ++b) {
        if (errors.failed()) continue;
        errors.run([&] {
            MatrixQuorvex& Nb = p.N[b];
            if (Nb.m == 0) return;
            auto c = std::make_unique<SparseChol>();
            c->reset(SPRSBLKLLT, GENERAL, Nb.orientation);
            c->symbolic_fact_MMt_general(Nb.m, Nb.n, Nb.nz, Nb.icola, Nb.inirowa, Nb.a,
                                         p.sameN ? p.numBlocks : 1);
            c->sym_MMt_done = true;
            f.sep[b] = std::move(c);
        });
    }
    errors.rethrow();
}

struct EliminationWork {
    std::vector<double> th, X;
};

// H_b of block b into its place in f.H; false where the factor without the
// split columns replaced a pivot.
bool eliminated_block_term(Quorvex& p, int b, SplittingSchur& f, EliminationWork& w) {
    const int s = f.s, first = p.L[0].first_split_var;
    MatrixQuorvex& Nb = p.sameN ? p.N[0] : p.N[b];
    const int m = Nb.m, nc = p.varOffset[b + 1] - p.varOffset[b];
    const double* th = p.Theta + p.varOffset[b];
    double* hb = f.H.data() + static_cast<size_t>(b) * s * s;
    if (m == 0) {
        std::fill(hb, hb + static_cast<size_t>(s) * s, 0.0);
    } else {
        SparseChol& c = *f.sep[p.sameN ? 0 : b];
        const int slot = p.sameN ? b : 0;
        w.th.assign(th, th + nc);
        std::fill(w.th.begin() + first, w.th.begin() + first + s, 0.0);
        if (c.numeric_fact_MMt_sprsblkllt_general(w.th.data(), slot) != 0) return false;
        // X (m x s, row-major, the factor's row order): the split columns
        // of N_b; Y = F^-1 X, H_b = Y'Y
        std::fill(w.X.begin(), w.X.begin() + static_cast<size_t>(m) * s, 0.0);
        for (int r = 0; r < m; ++r) {
            double* xr = w.X.data() + static_cast<size_t>(c.inv_perm[r]) * s;
            for (int e = Nb.inirowa[r]; e < Nb.inirowa[r + 1]; ++e) {
                const int j = Nb.icola[e] - first;
                if (j >= 0 && j < s) xr[j] += Nb.a[e];
            }
        }
        c.numeric_forward_solve_MMt_sprsblkllt(w.X.data(), s, s, slot);
        const double one = 1.0, zero = 0.0;
        dsyrk_("L", "N", &s, &m, &one, w.X.data(), &s, &zero, hb, &s);
    }
    for (int t = 0; t < s; ++t) hb[t + static_cast<size_t>(s) * t] += 1.0 / th[first + t];
    return true;
}

// Forms the H_b and factors their sum; false where the elimination does
// not serve this iteration.
bool form_and_factor_eliminated(Quorvex& p, SplittingSchur& f) {
    const int k = p.numBlocks, s = p.L[0].split_size;
    f.s = s;
    f.groups = k - 1;
    if (f.sep.empty()) setup_separate_factors(p, f);
    const size_t ss = static_cast<size_t>(s) * s;
    if (f.H.size() < ss * k) {
        f.H.clear();
        f.H.shrink_to_fit();
        f.H.resize(ss * k);
    }
    f.hsum.resize(ss);
    f.hdiag.resize(s);
    f.up.resize(static_cast<size_t>(k) * s);
    f.wq.resize(static_cast<size_t>(k) * s);
    f.qb.resize(static_cast<size_t>(k) * s);
    int max_rows = 1;
    for (int b = 0; b < k; ++b) max_rows = std::max(max_rows, (p.sameN ? p.N[0] : p.N[b]).m);
    int failed = 0;
    quorvex::ParallelErrors errors;
#pragma omp parallel
    {
        EliminationWork w;
        errors.run([&] { w.X.resize(static_cast<size_t>(max_rows) * s); });
#pragma omp for schedule(dynamic, 1) reduction(+ : failed)
        for (int b = 0; b < k; ++b) {
            if (errors.failed()) continue;
            errors.run([&] {
                if (!eliminated_block_term(p, b, f, w)) ++failed;
            });
        }
    }
    errors.rethrow();
    if (failed > 0) return false;
    // the sum, column by column, the blocks in order
    const double* H = f.H.data();
    double* hs = f.hsum.data();
#pragma omp parallel for schedule(dynamic, 8)
    for (int j = 0; j < s; ++j) {
        double* cj = hs + static_cast<size_t>(s) * j;
        std::fill(cj + j, cj + s, 0.0);
        for (int b = 0; b < k; ++b) {
            const double* hj = H + ss * b + static_cast<size_t>(s) * j;
            for (int i = j; i < s; ++i) cj[i] += hj[i];
        }
    }
    if (dense_cholesky_replacing(s, hs, f.hdiag.data()) != 0) return false;
    // each H_b by its Cholesky factor, in place: products H_b x = L (L' x)
    // and solves with H_b both come from it
    // (the tiled factor: inside the loop it runs on the calling thread with
    // a few BLAS calls per tile, where LAPACK's recursion makes hundreds of
    // tiny ones per block)
    int singular = 0;
#pragma omp parallel reduction(+ : singular)
    {
        std::vector<double> diag0(s);
#pragma omp for schedule(dynamic, 1)
        for (int b = 0; b < k; ++b)
            if (dense_cholesky_replacing(s, f.H.data() + ss * b, diag0.data()) != 0) ++singular;
    }
    return singular == 0;
}

// out_b := H_b x_b for every block (x, out: k blocks of s; H_b = L_b L_b').
void apply_blocks(SplittingSchur& f, int k, const double* x, double* out) {
    const int s = f.s;
    const size_t ss = static_cast<size_t>(s) * s;
#pragma omp parallel for schedule(static)
    for (int b = 0; b < k; ++b) {
        const int inc = 1;
        double* ob = out + static_cast<size_t>(b) * s;
        std::copy(x + static_cast<size_t>(b) * s, x + static_cast<size_t>(b + 1) * s, ob);
        dtrmv_("L", "T", "N", &s, f.H.data() + ss * b, &s, ob, &inc);
        dtrmv_("L", "N", "N", &s, f.H.data() + ss * b, &s, ob, &inc);
    }
}

// x_b := H_b^-1 x_b for every block, in place.
void solve_blocks(SplittingSchur& f, int k, double* x) {
    const int s = f.s;
    const size_t ss = static_cast<size_t>(s) * s;
#pragma omp parallel for schedule(static)
    for (int b = 0; b < k; ++b) {
        const int inc = 1;
        double* xb = x + static_cast<size_t>(b) * s;
        dtrsv_("L", "N", "N", &s, f.H.data() + ss * b, &s, xb, &inc);
        dtrsv_("L", "T", "N", &s, f.H.data() + ss * b, &s, xb, &inc);
    }
}

// w (k blocks of s) := E' z for z over the (k - 1) groups: block b takes
// z_b - z_{b-1} (z_{-1} = z_{k-1} = 0).
void transpose_differences(int s, int k, const double* z, double* w) {
    for (int b = 0; b < k; ++b)
        for (int t = 0; t < s; ++t)
            w[b * s + t] = (b < k - 1 ? z[b * s + t] : 0.0) - (b > 0 ? z[(b - 1) * s + t] : 0.0);
}

// out := S z = E H^-1 E' z + Theta_slack z, without cancellation.
void schur_product(SplittingSchur& f, const double* slack, const double* z, double* out) {
    const int s = f.s, G = f.groups, k = G + 1;
    double* w = f.wq.data();
    transpose_differences(s, k, z, w);
    solve_blocks(f, k, w);
    for (int g = 0; g < G; ++g)
        for (int t = 0; t < s; ++t) {
            const int i = g * s + t;
            out[i] = w[i] - w[i + s] + slack[i] * z[i];
        }
}

// z := S^-1 r in place ((k - 1) s entries) through the null space of E.
void solve_eliminated(SplittingSchur& f, double* z) {
    const int s = f.s, G = f.groups, k = G + 1, inc = 1;
    double* up = f.up.data();
    std::fill(up, up + s, 0.0);
    for (int g = 0; g < G; ++g)
        for (int t = 0; t < s; ++t) up[(g + 1) * s + t] = up[g * s + t] - z[g * s + t];
    apply_blocks(f, k, up, f.wq.data());
    std::vector<double>& c = f.hdiag;  // free after the factorization
    std::fill(c.begin(), c.end(), 0.0);
    for (int b = 0; b < k; ++b) {
        const double* w = f.wq.data() + static_cast<size_t>(b) * s;
        for (int t = 0; t < s; ++t) c[t] -= w[t];
    }
    dtrsv_("L", "N", "N", &s, f.hsum.data(), &s, c.data(), &inc);
    dtrsv_("L", "T", "N", &s, f.hsum.data(), &s, c.data(), &inc);
    for (int b = 0; b < k; ++b)
        for (int t = 0; t < s; ++t) up[b * s + t] += c[t];
    apply_blocks(f, k, up, f.wq.data());
    // z_g = sum_{b <= g} H_b u_b = -sum_{b > g} H_b u_b (the whole sum is
    // 0); each half of the groups from its nearer end
    const int half = G / 2;
    std::fill(c.begin(), c.end(), 0.0);
    for (int g = 0; g < half; ++g)
        for (int t = 0; t < s; ++t) z[g * s + t] = (c[t] += f.wq[g * s + t]);
    std::fill(c.begin(), c.end(), 0.0);
    for (int g = G - 1; g >= half; --g)
        for (int t = 0; t < s; ++t) z[g * s + t] = -(c[t] += f.wq[(g + 1) * s + t]);
}

// Iterations of the conjugate gradient below that polish the elimination's
// solution, and the residual it stops at: a share of the whole system's
// tolerance (the residual of the linking rows is the whole system's), or
// one relative to the linking rows' right-hand side where that is larger
// (near the optimum the operator's own rounding is of that order).
constexpr int kPolishMaxIts = 100;
constexpr double kPolishShare = 1e-3;
constexpr double kPolishRelative = 1e-10;

double dot(int n, const double* a, const double* b) {
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += a[i] * b[i];
    return sum;
}

double max_abs(int n, const double* a) {
    double m = 0.0;
    for (int i = 0; i < n; ++i) m = std::max(m, std::fabs(a[i]));
    return m;
}

// z := S^-1 r (every linking row active) by conjugate gradients on S =
// E H^-1 E' + Theta_slack, applied through the H_b factors without
// cancellation and preconditioned by the null-space solve, which leaves
// the slacks out (the programs give them boxes 1e-8 to 1e-12 wide, so a
// few iterations suffice; without slacks that solve is exact). Stops once
// max |r - S z| <= tol, at its limit, or where it breaks down (the iterate
// reached is kept); the caller checks the solution. Returns the iterations.
int polish_eliminated(Quorvex& p, SplittingSchur& f, double* z, const double* r, double tol) {
    const int l = p.numLinkCons;
    f.cr.resize(l);
    f.cz.resize(l);
    f.cp.resize(l);
    f.cq.resize(l);
    double *res = f.cr.data(), *pz = f.cz.data(), *pp = f.cp.data(), *q = f.cq.data();
    for (int i = 0; i < l; ++i) z[i] = r[i];
    solve_eliminated(f, z);
    bool slackless = true;
    const double* slack = p.Theta + p.varOffset[p.numBlocks];
    for (int i = 0; i < l && slackless; ++i) slackless = slack[i] == 0.0;
    if (slackless) return 0;
    tol = std::max(tol, kPolishRelative * max_abs(l, r));
    schur_product(f, slack, z, q);
    for (int i = 0; i < l; ++i) res[i] = r[i] - q[i];
    double rho_old = 0.0;
    for (int it = 0; it < kPolishMaxIts; ++it) {
        if (!(max_abs(l, res) > tol)) return it;  // also stops on NaN
        for (int i = 0; i < l; ++i) pz[i] = res[i];
        solve_eliminated(f, pz);
        const double rho = dot(l, res, pz);
        if (it == 0) {
            for (int i = 0; i < l; ++i) pp[i] = pz[i];
        } else {
            const double beta = rho / rho_old;
            for (int i = 0; i < l; ++i) pp[i] = pz[i] + beta * pp[i];
        }
        schur_product(f, slack, pp, q);
        const double curv = dot(l, pp, q);
        if (!(curv > 0.0) || !(rho > 0.0)) return it;
        const double alpha = rho / curv;
        for (int i = 0; i < l; ++i) {
            z[i] += alpha * pp[i];
            res[i] -= alpha * q[i];
        }
        rho_old = rho;
    }
    return kPolishMaxIts;
}

}  // namespace

bool Quorvex::min_splitting_eliminated() const {
    return splitting_schur != nullptr && splitting_schur->valid && splitting_schur->eliminated;
}

bool Quorvex::min_uses_splitting_schur() const {
    return L != nullptr && L[0].type == SPLITTING && numBlocks >= 2 && L[0].split_size > 0 &&
           numLinkCons >= kSplittingMinRows;
}

// Work of one conjugate-gradient iteration (a forward and a backward solve
// and the products of every block) against the work of forming and
// factoring S.
bool Quorvex::min_splitting_cheaper_than_cg(int cg_its) const {
    const int k = numBlocks;
    const double s = L[0].split_size;
    double cg = 0.0, direct = 0.0;
    for (int b = 0; b < k; ++b) {
        const MatrixQuorvex& Nb = sameN ? N[0] : N[b];
        const double fl = Nb.chol.nnz_L, nz = Nb.nz, m = Nb.m;
        cg += 4.0 * fl + 4.0 * nz + 2.0 * s;
        direct += 2.0 * fl * s + m * s * s;
    }
    // the elimination of the copies factors one s x s matrix, the
    // block-tridiagonal factor k - 1 of them with their couplings
    bool general = chol_solver == SPRSBLKLLT;
    for (int b = 0; b < (sameN ? 1 : k); ++b)
        if (N[b].m > 0 && N[b].type != GENERAL) general = false;
    direct += general ? s * s * s / 3.0 + 4.0 * k * s * s : (k - 1) * (7.0 / 3.0) * s * s * s;
    return cg_its * cg > kDirectShare * direct;
}

namespace {

// dy = (A Theta A')^-1 rhs with the copies eliminated: with v = Theta A' dy,
// the block rows give B_R dy_b = rhs_b - N_E v_E,b (B_R = N_R Theta_R N_R',
// the factor without the split columns), and the copies u_b = v_E,b solve
// H_b u_b = q_b + (E' dy_L)_b, q_b = N_E' B_R^-1 rhs_b, with E u +
// Theta_slack dy_L = rhs_L. So dy_L solves S dy_L = rhs_L - E H^-1 q, u
// follows, then dy_b. Neither step subtracts large terms: the full block
// factor (with Theta_E) is not used.
void eliminated_direction(Quorvex& p, SplittingSchur& f, double* dy, const double* rhs,
                          double tol) {
    const int k = p.numBlocks, s = f.s, l = p.numLinkCons, mB = p.numBlockCons;
    const int first = p.L[0].first_split_var;
    double* q = f.qb.data();
    // dy_b := B_R^-1 rhs_b, q_b := N_E' dy_b
    quorvex::ParallelErrors errors;
#pragma omp parallel for schedule(dynamic, 1)
    for (int b = 0; b < k; ++b) {
        if (errors.failed()) continue;
        errors.run([&] {
            MatrixQuorvex& Nb = p.sameN ? p.N[0] : p.N[b];
            double* qb = q + static_cast<size_t>(b) * s;
            std::fill(qb, qb + s, 0.0);
            if (Nb.m == 0) return;
            double* yb = dy + p.consOffset[b];
            std::copy(rhs + p.consOffset[b], rhs + p.consOffset[b] + Nb.m, yb);
            f.sep[p.sameN ? 0 : b]->numeric_solve_MMt(yb, p.sameN ? b : 0);
            for (int r = 0; r < Nb.m; ++r)
                for (int e = Nb.inirowa[r]; e < Nb.inirowa[r + 1]; ++e) {
                    const int j = Nb.icola[e] - first;
                    if (j >= 0 && j < s) qb[j] += Nb.a[e] * yb[r];
                }
        });
    }
    errors.rethrow();
    // right-hand side of S: rhs_L - E H^-1 q
    double* t = f.up.data();
    std::copy(q, q + static_cast<size_t>(k) * s, t);
    solve_blocks(f, k, t);
    double* rS = p.rhspcg;
    for (int i = 0; i < l; ++i) rS[i] = rhs[mB + i] - (t[i] - t[i + s]);
    double* dyL = dy + mB;
    polish_eliminated(p, f, dyL, rS, tol);
    // u = H^-1 (q + E' dy_L)
    double* u = f.up.data();
    transpose_differences(s, k, dyL, u);
    for (size_t i = 0; i < static_cast<size_t>(k) * s; ++i) u[i] += q[i];
    solve_blocks(f, k, u);
    // dy_b = B_R^-1 (rhs_b - N_E u_b)
#pragma omp parallel for schedule(dynamic, 1)
    for (int b = 0; b < k; ++b) {
        if (errors.failed()) continue;
        errors.run([&] {
            MatrixQuorvex& Nb = p.sameN ? p.N[0] : p.N[b];
            if (Nb.m == 0) return;
            const double* ub = u + static_cast<size_t>(b) * s;
            double* yb = dy + p.consOffset[b];
            for (int r = 0; r < Nb.m; ++r) {
                double sum = rhs[p.consOffset[b] + r];
                for (int e = Nb.inirowa[r]; e < Nb.inirowa[r + 1]; ++e) {
                    const int j = Nb.icola[e] - first;
                    if (j >= 0 && j < s) sum -= Nb.a[e] * ub[j];
                }
                yb[r] = sum;
            }
            f.sep[p.sameN ? 0 : b]->numeric_solve_MMt(yb, p.sameN ? b : 0);
        });
    }
    errors.rethrow();
}

// dy = (A Theta A')^-1 rhs with the block factors and the factor f (rhspcg
// is scratch); the elimination's conjugate gradient stops at residual tol.
void solve_with_factor(Quorvex& p, SplittingSchur& f, double* dy, const double* rhs,
                       double tol) {
    const int mB = p.numBlockCons, l = p.numLinkCons, s = f.s;
    double* dyL = dy + mB;
    if (f.eliminated) {  // every row active
        eliminated_direction(p, f, dy, rhs, tol);
        return;
    }
    // right-hand side of the linking rows: rhs_L - C'B^-1 rhs_B
    for (int i = 0; i < mB; ++i) dy[i] = -rhs[i];
    p.min_solve_NThetaNt(dy);
    p.min_Ctv(dy, p.rhspcg);
    for (int i = 0; i < l; ++i) p.rhspcg[i] += rhs[mB + i];
    // dy_L on the active rows; a deactivated row keeps dy 0
    for (int g = 0; g < f.groups; ++g)
        for (int q = f.start[g]; q < f.start[g + 1]; ++q) f.t[q] = p.rhspcg[g * s + f.act[q]];
    solve_factored(f, f.t.data());
    for (int i = 0; i < l; ++i) dyL[i] = 0.0;
    for (int g = 0; g < f.groups; ++g)
        for (int q = f.start[g]; q < f.start[g + 1]; ++q) dyL[g * s + f.act[q]] = f.t[q];
    // block part: B dy_B = rhs_B - C dy_L
    p.min_Cv(dyL, dy);
    for (int i = 0; i < mB; ++i) dy[i] = rhs[i] - dy[i];
    p.min_solve_NThetaNt(dy);
}

// v := A Theta A' x by products (a deactivated row's entry is the caller's to set).
void normal_product(Quorvex& p, SplittingSchur& f, const double* x, double* v) {
    f.xn.resize(p.numVars);
    p.min_Aty(f.xn.data(), x);
    for (int j = 0; j < p.numVars; ++j) f.xn[j] *= p.Theta[j];
    p.min_Ax(v, f.xn.data());
}

// Whether dy solves A Theta A' dy = rhs well enough, A Theta A' applied by
// products; the residual is left in f.res and its size relative to the
// tolerance in *ratio (infinite for a non-finite residual). Accurate means
// max |residual| <= kResidualTolerance (1 + max |rhs|); near the optimum,
// where no solve reaches that, a residual whose norm leaves at most a
// tenth of the primal feasibility tolerance in the next iterate (it
// becomes A dx - rb) serves as well.
bool solves_well(Quorvex& p, SplittingSchur& f, const double* dy, const double* rhs,
                 double* ratio) {
    const int m = p.numCons, mB = p.numBlockCons;
    f.res.resize(m);
    normal_product(p, f, dy, f.res.data());
    for (int k = 0; k < p.num_inactive_lnk; ++k) {
        const int i = mB + p.inactive_lnk_list[k];
        f.res[i] = rhs[i];
    }
    double res = 0.0, norm = 0.0, sq = 0.0;
    for (int i = 0; i < m; ++i) {
        f.res[i] = rhs[i] - f.res[i];
        res = std::max(res, std::fabs(f.res[i]));
        norm = std::max(norm, std::fabs(rhs[i]));
        sq += f.res[i] * f.res[i];
    }
    if (!std::isfinite(sq)) {
        *ratio = HUGE_VAL;
        return false;
    }
    const double accurate = res / (kResidualTolerance * (1.0 + norm));
    const double usable = std::sqrt(sq) / (kUsableShare * p.optim_pfeas * (1.0 + p.normb));
    *ratio = std::min(accurate, usable);
    return *ratio <= 1.0;
}

// Conjugate gradients on the whole system A Theta A' dy = rhs, applied by
// products (exact where the block solves lose digits near the optimum),
// preconditioned by the elimination's solve, from the dy given, whose
// residual is in f.res and whose measure is `best`. The preconditioner
// varies a little between calls (its inner conjugate gradient), so the
// direction update is the flexible one. Keeps the best iterate in dy;
// true when it solves well.
bool refine_by_conjugate_gradient(Quorvex& p, SplittingSchur& f, double* dy, const double* rhs,
                                  double tol, double best) {
    const int m = p.numCons;
    f.refine.assign(dy, dy + m);  // the iterate
    f.rres = f.res;               // its residual
    f.cg_z.resize(m);
    f.cg_zold.resize(m);
    f.cg_p.resize(m);
    f.cg_q.resize(m);
    solve_with_factor(p, f, f.cg_z.data(), f.rres.data(), tol);
    f.cg_p = f.cg_z;
    double rz = dot(m, f.rres.data(), f.cg_z.data());
    int stalls = 0;
    for (int it = 0; it < kRefinements; ++it) {
        normal_product(p, f, f.cg_p.data(), f.cg_q.data());
        const double pq = dot(m, f.cg_p.data(), f.cg_q.data());
        if (!(pq > 0.0) || !(rz > 0.0)) break;
        const double alpha = rz / pq;
        for (int i = 0; i < m; ++i) f.refine[i] += alpha * f.cg_p[i];
        double r = HUGE_VAL;
        const bool ok = solves_well(p, f, f.refine.data(), rhs, &r);  // true residual in f.res
        if (r < best) {
            best = r;
            for (int i = 0; i < m; ++i) dy[i] = f.refine[i];
            stalls = 0;
        } else {
            ++stalls;
        }
        if (ok) return true;
        if (stalls >= 3) break;
        f.rres = f.res;
        std::swap(f.cg_z, f.cg_zold);
        solve_with_factor(p, f, f.cg_z.data(), f.rres.data(), tol);
        const double rz_new = dot(m, f.rres.data(), f.cg_z.data());
        const double beta = (rz_new - dot(m, f.rres.data(), f.cg_zold.data())) / rz;
        rz = rz_new;
        for (int i = 0; i < m; ++i) f.cg_p[i] = f.cg_z[i] + beta * f.cg_p[i];
    }
    return false;
}

}  // namespace

bool Quorvex::min_splitting_schur_dy(double* dy, const double* rhs, bool reuse) {
    const int mB = numBlockCons;
    if (!splitting_schur) splitting_schur = std::make_shared<SplittingSchur>();
    SplittingSchur& f = *splitting_schur;
    // the predictor used another solve
    if (reuse && !(f.valid && f.iter == IPit && f.mu == mu)) return false;
    if (!blocks_factorized) {
        min_factorize_blocks(numBlocks);
        blocks_factorized = true;
    }
    if (num_active_lnk == 0) {  // dy_B = B^-1 rhs_B; dy_L stays 0
        for (int i = 0; i < mB; ++i) dy[i] = rhs[i];
        min_solve_NThetaNt(dy);
        return true;
    }
    if (!reuse) {
        f.valid = false;
        if (!D->d_analyzed) min_analyze_D();
        min_compute_D();
        f.eliminated = can_eliminate(*this) && form_and_factor_eliminated(*this, f);
        f.replaced = 0;
        if (!f.eliminated) {
            f.replaced = form_and_factor(*this, f);
            if (A != nullptr) A->chol.num_zero_pivots += f.replaced;
        }
        f.valid = true;
        f.iter = IPit;
        f.mu = mu;
    }
    // The elimination's solution is always checked against the whole
    // system and refined while that helps; where it stays inaccurate, this
    // iteration moves to the block-tridiagonal factor.
    double best = HUGE_VAL, r = HUGE_VAL;
    if (f.eliminated) {
        // the conjugate gradient's stop, on the scale of the whole system
        const double tol = kPolishShare * kResidualTolerance * (1.0 + max_abs(numCons, rhs));
        solve_with_factor(*this, f, dy, rhs, tol);
        if (solves_well(*this, f, dy, rhs, &best)) return true;
        if (refine_by_conjugate_gradient(*this, f, dy, rhs, tol, best)) return true;
        f.eliminated = false;
        f.replaced = form_and_factor(*this, f);
        if (A != nullptr) A->chol.num_zero_pivots += f.replaced;
    }
    solve_with_factor(*this, f, dy, rhs, 0.0);
    // A factor that replaced pivots may have lost S (formed by differences
    // of large terms) altogether: its solution is checked, and a bad one is
    // replaced by the conjugate gradient's for this direction (D and its
    // factor are this iteration's).
    if (f.replaced == 0 || solves_well(*this, f, dy, rhs, &r)) return true;
    std::cout << "Schur complement solve inaccurate, using PCG for this direction" << std::endl;
    for (int i = 0; i < numCons; ++i) dy[i] = 0.0;
    min_compute_dy_cholpcg(dy, const_cast<double*>(rhs), true);
    if (CGit < 0) {
        // not converged: the last iterate on the linking rows, and the
        // block part from it
        pcg_failed = false;
        CGit = 0;
        min_Cv(dy + mB, dy);
        for (int i = 0; i < mB; ++i) dy[i] = rhs[i] - dy[i];
        min_solve_NThetaNt(dy);
    }
    return true;
}
