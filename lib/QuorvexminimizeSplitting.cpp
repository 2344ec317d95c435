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
// Residual of the whole system that a solve with replaced pivots may leave,
// relative to 1 + ||rhs|| (max norms).
constexpr double kResidualTolerance = 1e-6;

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

}  // namespace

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
    direct += (k - 1) * (7.0 / 3.0) * s * s * s;
    return cg_its * cg > kDirectShare * direct;
}

namespace {

// dy = (A Theta A')^-1 rhs with the block factors and the factor f (rhspcg
// is scratch).
void solve_with_factor(Quorvex& p, SplittingSchur& f, double* dy, const double* rhs) {
    const int mB = p.numBlockCons, l = p.numLinkCons, s = f.s;
    // right-hand side of the linking rows: rhs_L - C'B^-1 rhs_B
    for (int i = 0; i < mB; ++i) dy[i] = -rhs[i];
    p.min_solve_NThetaNt(dy);
    p.min_Ctv(dy, p.rhspcg);
    for (int i = 0; i < l; ++i) p.rhspcg[i] += rhs[mB + i];
    // dy_L on the active rows; a deactivated row keeps dy 0
    double* dyL = dy + mB;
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

// Whether dy solves A Theta A' dy = rhs to kResidualTolerance (1 +
// ||rhs||), A Theta A' applied by products; false for a non-finite dy.
bool solves_accurately(Quorvex& p, SplittingSchur& f, const double* dy, const double* rhs) {
    const int n = p.numVars, m = p.numCons, mB = p.numBlockCons;
    f.xn.resize(n);
    f.res.resize(m);
    p.min_Aty(f.xn.data(), dy);
    for (int j = 0; j < n; ++j) f.xn[j] *= p.Theta[j];
    p.min_Ax(f.res.data(), f.xn.data());
    for (int k = 0; k < p.num_inactive_lnk; ++k) {
        const int i = mB + p.inactive_lnk_list[k];
        f.res[i] = rhs[i];
    }
    double res = 0.0, norm = 0.0;
    for (int i = 0; i < m; ++i) {
        res = std::max(res, std::fabs(rhs[i] - f.res[i]));
        norm = std::max(norm, std::fabs(rhs[i]));
    }
    return res <= kResidualTolerance * (1.0 + norm);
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
        f.replaced = form_and_factor(*this, f);
        if (A != nullptr) A->chol.num_zero_pivots += f.replaced;
        f.valid = true;
        f.iter = IPit;
        f.mu = mu;
    }
    solve_with_factor(*this, f, dy, rhs);
    // A factor that replaced pivots may have lost S (formed by differences
    // of large terms) altogether: its solution is checked, and a bad one is
    // replaced by the conjugate gradient's for this direction (D and its
    // factor are this iteration's).
    if (f.replaced == 0 || solves_accurately(*this, f, dy, rhs)) return true;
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
