// Scaling of the standard-form data for the iteration, and its undoing.
//
// The solve works on  A' = R A C,  b' = R b,  u' = C⁻¹ u,  c' = γ C c,
// q' = γ C² q  (x = C x'), with R, C diagonal and γ > 0, all powers of 2 so
// that the data comes back bit for bit. R and C come from a few
// geometric-mean passes over the entries of the GENERAL block and linking
// matrices; a matrix of a special storage type (network, identity,
// splitting, ...) keeps its values, so its rows and columns keep the factor
// 1. A linking slack's column takes the inverse of its row's factor (its
// entry stays 1). Blocks that share a matrix share its factors. A common
// factor β on every column and 1/β on every row (it leaves every matrix
// value alone) brings the sides and bounds to a unit scale, and γ brings
// the largest cost to 1. The results (x, y, z, w and the objectives) are
// mapped back before the standard-form record maps them to the problem as
// given.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Quorvex.h"

namespace {

// The symbolic step of a GENERAL block's factor keeps the products a_ik a_jk
// of its entries. One made before the values changed (the principal angles
// of the automatic choice of preconditioner factor the blocks before the
// scaling; a later solve finds the step of the last one) would factor the
// old values with the new scaling: it is made again at the next
// factorization. Only flags change here (this also runs while an
// exception unwinds).
void forget_block_products(Quorvex& p) {
    if (p.N == nullptr || p.numBlocks < 1) return;
    const int nmat = p.sameN ? 1 : p.numBlocks;
    for (int b = 0; b < nmat; ++b)
        if (p.N[b].type == GENERAL) p.N[b].chol.sym_MMt_done = false;
}

// Calls f(row, col, value&) for every stored entry of a GENERAL matrix
// (one pass over the shared value array); false for the other types.
template <class F>
bool for_entries(MatrixQuorvex& M, F f) {
    if (M.type != GENERAL) return false;
    if (M.nz <= 0 || M.a == nullptr) return true;
    if (M.is_rowwise) {
        for (int i = 0; i < M.m; ++i)
            for (int e = M.inirowa[i]; e < M.inirowa[i + 1]; ++e) f(i, M.icola[e], M.a[e]);
    } else if (M.is_colwise) {
        for (int j = 0; j < M.n; ++j)
            for (int e = M.inicola[j]; e < M.inicola[j + 1]; ++e) f(M.irowa[e], j, M.a[e]);
    } else if (M.is_ija) {
        for (int e = 0; e < M.nz; ++e) f(M.irowa[e], M.icola[e], M.a[e]);
    } else {
        return false;
    }
    return true;
}

// The power of 2 nearest to v > 0 (on the log scale), within 2^±60.
double pow2_near(double v) {
    if (!(v > 0.0) || !std::isfinite(v)) return 1.0;
    const double e = std::min(60.0, std::max(-60.0, std::round(std::log2(v))));
    return std::ldexp(1.0, static_cast<int>(e));
}

}  // namespace

// The median of the nonzero finite magnitudes in v (v keeps just those,
// reordered), 1 without any.
double quorvex_median_magnitude(std::vector<double>& v) {
    size_t n = 0;
    for (double x : v)
        if (x > 0.0 && std::isfinite(x)) v[n++] = x;
    v.resize(n);
    if (n == 0) return 1.0;
    std::nth_element(v.begin(), v.begin() + n / 2, v.begin() + n);
    return v[n / 2];
}

namespace {

// Geometric-mean passes over the matrix entries.
constexpr int SCALING_PASSES = 6;

// The matrices of the problem with the map of their local rows and columns
// to the scaling groups: a block's rows (shared by every block when the
// block matrix is shared), the linking rows, and the block columns (shared
// by every block when a block or linking matrix is shared).
struct Layout {
    Quorvex& p;
    bool shared_cols;
    int row_groups, col_groups;

    explicit Layout(Quorvex& q) : p(q) {
        const int k = p.numBlocks;
        shared_cols = (p.sameN || p.sameL) && k > 0;
        const int block_rows = p.sameN ? (k > 0 ? p.N[0].m : 0) : p.numBlockCons;
        row_groups = block_rows + p.numLinkCons;
        col_groups = shared_cols ? p.N[0].n : p.numBlockVars;
    }
    int nN() const { return p.sameN ? std::min(p.numBlocks, 1) : p.numBlocks; }
    int nL() const {
        if (p.L == nullptr || p.numLinkCons == 0) return 0;
        return p.sameL ? std::min(p.numBlocks, 1) : p.numBlocks;
    }
    int n_row(int b, int i) const { return p.sameN ? i : p.consOffset[b] + i; }
    int l_row(int i) const { return row_groups - p.numLinkCons + i; }
    int col(int b, int j) const { return shared_cols ? j : p.varOffset[b] + j; }
    // visits every GENERAL matrix's entries as f(row group, col group, a&);
    // special(kind, b, M) is told of the others (kind 0 block, 1 linking)
    template <class F, class S>
    void visit(F f, S special) const {
        for (int b = 0; b < nN(); ++b) {
            MatrixQuorvex& M = p.N[b];
            if (!for_entries(M, [&](int i, int j, double& a) { f(n_row(b, i), col(b, j), a); }))
                special(0, b, M);
        }
        for (int b = 0; b < nL(); ++b) {
            MatrixQuorvex& M = p.L[b];
            if (!for_entries(M, [&](int i, int j, double& a) { f(l_row(i), col(b, j), a); }))
                special(1, b, M);
        }
    }
};

}  // namespace

void Quorvex::min_scale_data() {
    data_scaled = false;
    obj_scale = 1.0;
    split_part.assign(numVars, 0);
    for (int i = 0; i < num_split; ++i) split_part[split_plus[i]] = split_part[split_minus[i]] = 1;
    if (!scale_data || numVars == 0) return;
    const int k = numBlocks;
    // shared matrices need blocks of one shape
    if (sameN || sameL)
        for (int b = 1; b < k; ++b)
            if (varOffset[b + 1] - varOffset[b] != varOffset[1] - varOffset[0]) return;
    Layout lay(*this);
    const int nr = lay.row_groups, nc = lay.col_groups;
    std::vector<char> row_pinned(nr, 0), col_pinned(nc, 0);
    lay.visit([](int, int, double&) {},
              [&](int kind, int b, MatrixQuorvex& M) {
                  if (kind == 0) {
                      for (int i = 0; i < M.m; ++i) row_pinned[lay.n_row(b, i)] = 1;
                  } else {
                      for (int i = 0; i < numLinkCons; ++i) row_pinned[lay.l_row(i)] = 1;
                  }
                  const int cols = (kind == 0 || M.type != SPLITTING)
                                       ? M.n
                                       : varOffset[b + 1] - varOffset[b];
                  const int bb = lay.shared_cols ? 0 : b;
                  for (int j = 0; j < cols && j < varOffset[bb + 1] - varOffset[bb]; ++j)
                      col_pinned[lay.col(bb, j)] = 1;
                  if (kind == 1 && M.type == SPLITTING)
                      std::fill(col_pinned.begin(), col_pinned.end(), 1);
              });

    // geometric-mean passes: rows, then columns
    std::vector<double> rs(nr, 1.0), cs(nc, 1.0), lo(std::max(nr, nc)), hi(std::max(nr, nc));
    for (int pass = 0; pass < SCALING_PASSES; ++pass) {
        for (int side = 0; side < 2; ++side) {
            const int len = side == 0 ? nr : nc;
            std::fill(lo.begin(), lo.begin() + len, HUGE_VAL);
            std::fill(hi.begin(), hi.begin() + len, 0.0);
            lay.visit(
                [&](int i, int j, double& a) {
                    const double v = std::fabs(a) * (side == 0 ? cs[j] : rs[i]);
                    if (v == 0.0) return;
                    const int g = side == 0 ? i : j;
                    lo[g] = std::min(lo[g], v);
                    hi[g] = std::max(hi[g], v);
                },
                [](int, int, MatrixQuorvex&) {});
            std::vector<double>& sc = side == 0 ? rs : cs;
            const std::vector<char>& pin = side == 0 ? row_pinned : col_pinned;
            for (int g = 0; g < len; ++g)
                if (!pin[g] && hi[g] > 0.0) sc[g] = 1.0 / std::sqrt(lo[g] * hi[g]);
        }
    }
    for (double& v : rs) v = pow2_near(v);
    for (double& v : cs) v = pow2_near(v);

    // expand to every row and column
    row_scale.assign(numCons, 1.0);
    col_scale.assign(numVars, 1.0);
    for (int b = 0; b < k; ++b) {
        for (int i = consOffset[b]; i < consOffset[b + 1]; ++i)
            row_scale[i] = rs[lay.n_row(b, i - consOffset[b])];
        for (int j = varOffset[b]; j < varOffset[b + 1]; ++j)
            col_scale[j] = cs[lay.col(b, j - varOffset[b])];
    }
    for (int i = 0; i < numLinkCons; ++i) {
        row_scale[numBlockCons + i] = rs[lay.l_row(i)];
        col_scale[numBlockVars + i] = 1.0 / rs[lay.l_row(i)];
    }

    // Rows with an entry in a column that is not fixed (rows of a special
    // matrix count as such). The side of a row on fixed columns alone is
    // what the shift of those columns left of it, rounding of the data
    // rather than a scale: many such sides would set the common factor.
    std::vector<char> col_fixed(nc, 1), row_live(nr, 0);
    for (int b = 0; b < k; ++b)
        for (int j = varOffset[b]; j < varOffset[b + 1]; ++j)
            if (!is_fixed_zero[j]) col_fixed[lay.col(b, j - varOffset[b])] = 0;
    for (int g = 0; g < nr; ++g) row_live[g] = row_pinned[g];
    lay.visit(
        [&](int i, int j, double& a) {
            if (a != 0.0 && !col_fixed[j]) row_live[i] = 1;
        },
        [](int, int, MatrixQuorvex&) {});
    std::vector<char> live(numCons, 1);
    for (int b = 0; b < k; ++b)
        for (int i = consOffset[b]; i < consOffset[b + 1]; ++i)
            live[i] = row_live[lay.n_row(b, i - consOffset[b])];
    for (int i = 0; i < numLinkCons; ++i)
        live[numBlockCons + i] = row_live[lay.l_row(i)] || !is_fixed_zero[numBlockVars + i];

    // common factor: the sides to a unit scale (their median; the bounds
    // when every side is 0), which huge bounds that stand for none, or a
    // few large sides, do not move
    std::vector<double> mags;
    mags.reserve(numCons + numVars);
    for (int i = 0; i < numCons; ++i)
        if (live[i]) mags.push_back(std::fabs(rhs[i]) * row_scale[i]);
    double beta = quorvex_median_magnitude(mags);
    if (mags.empty()) {
        mags.clear();
        for (int j = 0; j < numVars; ++j)
            if (u[j] < inf && !is_fixed_zero[j]) mags.push_back(u[j] / col_scale[j]);
        beta = quorvex_median_magnitude(mags);
    }
    beta = pow2_near(beta);
    for (double& v : row_scale) v /= beta;
    for (double& v : col_scale) v *= beta;

    // costs: the largest to 1
    if (typeobj != NONLINEAR) {
        double cmax = 0.0;
        for (int j = 0; j < numVars; ++j) {
            cmax = std::max(cmax, std::fabs(c[j]) * col_scale[j]);
            if (typeobj == QUADRATIC) cmax = std::max(cmax, q[j] * col_scale[j] * col_scale[j]);
        }
        if (cmax > 0.0 && std::isfinite(cmax)) obj_scale = pow2_near(1.0 / cmax);
    }

    // apply (storage first: nothing below allocates, so an error leaves the
    // data as given; β cancels in every matrix value)
    u_scaled.assign(numVars, 0);
    row_activity.assign(numCons, 0.0);
    col_activity.assign(numVars, 0.0);
    if (typeobj == NONLINEAR) scale_work.assign(numVars, 0.0);
    lay.visit([&](int i, int j, double& a) { a *= rs[i] * cs[j]; },
              [](int, int, MatrixQuorvex&) {});
    for (int i = 0; i < numCons; ++i) rhs[i] *= row_scale[i];
    for (int j = 0; j < numVars; ++j) {
        if (u[j] < inf) {
            u[j] /= col_scale[j];
            u_scaled[j] = 1;
        }
        if (typeobj != NONLINEAR) c[j] *= obj_scale * col_scale[j];
        if (typeobj == QUADRATIC) q[j] *= obj_scale * col_scale[j] * col_scale[j];
    }
    constantFObj *= obj_scale;
    data_scaled = true;
    forget_block_products(*this);
    // the least scalings of regularized free variables, from the scaled
    // columns
    min_free_reg_floors();
}

void Quorvex::min_unscale_data() {
    if (!data_scaled) return;
    data_scaled = false;
    // the group factors, read from the expanded ones (block 0 stands for
    // the blocks of a shared matrix); nothing here allocates, as it also
    // runs while an exception unwinds
    Layout lay(*this);
    const int block_rows = lay.row_groups - numLinkCons;
    auto row_of = [&](int g) {
        return g < block_rows ? consOffset[0] + g : numBlockCons + g - block_rows;
    };
    auto col_of = [&](int g) { return lay.shared_cols ? varOffset[0] + g : g; };
    lay.visit(
        [&](int i, int j, double& a) {
            a *= 1.0 / (row_scale[row_of(i)] * col_scale[col_of(j)]);
        },
        [](int, int, MatrixQuorvex&) {});
    for (int i = 0; i < numCons; ++i) rhs[i] /= row_scale[i];
    for (int j = 0; j < numVars; ++j) {
        if (u_scaled[j]) u[j] *= col_scale[j];
        if (typeobj != NONLINEAR) c[j] /= obj_scale * col_scale[j];
        if (typeobj == QUADRATIC) q[j] /= obj_scale * col_scale[j] * col_scale[j];
    }
    constantFObj /= obj_scale;
    // the iterate, for the problem as given
    if (x != nullptr)
        for (int j = 0; j < numVars; ++j) x[j] *= col_scale[j];
    if (y != nullptr)
        for (int i = 0; i < numCons; ++i) y[i] *= row_scale[i] / obj_scale;
    for (double* v : {z, w})
        if (v != nullptr)
            for (int j = 0; j < numVars; ++j) v[j] /= obj_scale * col_scale[j];
    primal_obj /= obj_scale;
    dual_obj /= obj_scale;
    obj_scale = 1.0;
    forget_block_products(*this);
}

// Objective, gradient and Hessian diagonal of a nonlinear problem at x, for
// the scaled variables when the data is scaled.
void Quorvex::min_eval_objective() {
    double* at = x;
    if (data_scaled) {
        for (int j = 0; j < numVars; ++j) scale_work[j] = col_scale[j] * x[j];
        at = scale_work.data();
    }
    if (stdForm != nullptr)
        stdForm->fobj_stdform(numVars, at, primal_obj, grad, hess, userData);
    else
        fobj(numVars, at, primal_obj, grad, hess, userData);
    if (!data_scaled) return;
    primal_obj *= obj_scale;
    for (int j = 0; j < numVars; ++j) {
        grad[j] *= obj_scale * col_scale[j];
        hess[j] *= obj_scale * col_scale[j] * col_scale[j];
    }
}

namespace {

// Marks the block columns with an entry in some matrix; false (nothing
// marked) when a matrix of a special type makes every column count as used.
bool used_block_columns(Quorvex& p, std::vector<char>& used) {
    used.assign(p.numBlockVars, 0);
    Layout lay(p);
    std::vector<char> group_used(lay.col_groups, 0);
    bool all_used = false;
    lay.visit(
        [&](int, int j, double& a) {
            if (a != 0.0) group_used[j] = 1;
        },
        [&](int, int, MatrixQuorvex&) { all_used = true; });
    if (all_used) return false;
    for (int b = 0; b < p.numBlocks; ++b)
        for (int j = p.varOffset[b]; j < p.varOffset[b + 1]; ++j)
            used[j] = group_used[lay.col(b, j - p.varOffset[b])];
    return true;
}

}  // namespace

// A column in no row (in the standard form: its other entries were in free
// linking rows, which the conversion removed), without cost or curvature
// and without an upper bound takes any value of its bounds at every
// optimum. The iteration would drive it off to infinity (x z = mu with z
// going to its value 0), and a removed row's slack, recomputed from the
// columns, with it; it is held at its lower bound instead, as a fixed
// variable.
void Quorvex::min_hold_empty_columns() {
    if (typeobj == NONLINEAR || numBlockVars == 0) return;
    std::vector<char> used;
    if (!used_block_columns(*this, used)) return;
    int held = 0;
    for (int j = 0; j < numBlockVars; ++j) {
        if (used[j] || is_fixed_zero[j] || is_free[j] || c[j] != 0.0 || u[j] < inf) continue;
        if (typeobj == QUADRATIC && q[j] != 0.0) continue;
        is_fixed_zero[j] = true;
        ++held;
    }
    if (held > 0) min_list_fixed_zero();
}

bool Quorvex::min_unbounded_column() {
    if (typeobj == NONLINEAR) return false;
    // columns with an entry in some matrix; special types count as full
    std::vector<char> used;
    if (!used_block_columns(*this, used)) return false;
    for (int j = 0; j < numBlockVars; ++j) {
        if (used[j] || is_fixed_zero[j]) continue;
        if (typeobj == QUADRATIC && q[j] != 0.0) continue;
        // the objective decreases without limit along the column
        if ((is_free[j] && c[j] != 0.0) || (c[j] < 0.0 && u[j] >= inf)) return true;
    }
    return false;
}

void Quorvex::min_row_activity(double* act) {
    std::fill(act, act + numCons, 0.0);
    // adds |M_ij x_j| of matrix M (block b's columns) to the rows from first
    auto add = [&](MatrixQuorvex& M, int b, double* rows) {
        const double* xb = x + varOffset[b];
        if (for_entries(M, [&](int i, int j, double& a) { rows[i] += std::fabs(a * xb[j]); }))
            return;
        if (M.type == IDENTITY || (M.type == DIAGONAL && M.diag1 != nullptr)) {
            for (int i = 0; i < M.m; ++i)
                rows[i] += std::fabs((M.type == DIAGONAL ? M.diag1[i] : 1.0) * xb[i]);
            return;
        }
        // the terms of this matrix are not at hand
        const int count = (M.type == SPLITTING) ? numLinkCons : M.m;
        std::fill(rows, rows + count, HUGE_VAL);
    };
    for (int b = 0; b < numBlocks; ++b) {
        add(N[sameN ? 0 : b], b, act + consOffset[b]);
        if (L != nullptr && numLinkCons > 0) add(L[sameL ? 0 : b], b, act + numBlockCons);
    }
    for (int i = 0; i < numLinkCons; ++i) act[numBlockCons + i] += std::fabs(x[numBlockVars + i]);
}

void Quorvex::min_col_activity(double* act) {
    std::fill(act, act + numVars, 0.0);
    // adds |M_ij y_i| of matrix M (block b's columns, rows from first)
    auto add = [&](MatrixQuorvex& M, int b, const double* rows) {
        double* cols = act + varOffset[b];
        const int width = varOffset[b + 1] - varOffset[b];
        if (for_entries(M, [&](int i, int j, double& a) {
                if (j < width) cols[j] += std::fabs(a * rows[i]);
            }))
            return;
        if (M.type == IDENTITY || (M.type == DIAGONAL && M.diag1 != nullptr)) {
            for (int i = 0; i < M.m && i < width; ++i)
                cols[i] += std::fabs((M.type == DIAGONAL ? M.diag1[i] : 1.0) * rows[i]);
            return;
        }
        std::fill(cols, cols + width, HUGE_VAL);
    };
    for (int b = 0; b < numBlocks; ++b) {
        add(N[sameN ? 0 : b], b, y + consOffset[b]);
        if (L != nullptr && numLinkCons > 0) add(L[sameL ? 0 : b], b, y + numBlockCons);
    }
    for (int i = 0; i < numLinkCons; ++i) act[numBlockVars + i] += std::fabs(y[numBlockCons + i]);
}

void Quorvex::min_mark_fixed_in_deficient_blocks() {
    fixed_weighed.assign(numVars, 0);
    if (num_fixed_zero == 0) return;
    std::vector<char> live, row_live, in_dead_row;
    for (int b = 0; b < numBlocks; ++b) {
        MatrixQuorvex& M = N[sameN ? 0 : b];
        const int c0 = varOffset[b], width = varOffset[b + 1] - c0;
        const int rows = consOffset[b + 1] - consOffset[b];
        live.assign(width, 0);
        row_live.assign(rows, 0);
        in_dead_row.assign(width, 0);
        // columns that are not fixed with an entry, and the rows they enter
        const bool ok = for_entries(M, [&](int i, int j, double& a) {
            if (i < rows && j < width && a != 0.0 && !is_fixed_zero[c0 + j])
                live[j] = row_live[i] = 1;
        });
        if (!ok) continue;
        int cols = 0, live_rows = 0;
        for (int j = 0; j < width; ++j) cols += live[j];
        for (int i = 0; i < rows; ++i) live_rows += row_live[i];
        if (cols >= live_rows) continue;
        // a row on fixed columns alone keeps its exact zero pivot: the
        // fixed columns in such a row are left out
        for_entries(M, [&](int i, int j, double& a) {
            if (i < rows && j < width && a != 0.0 && !row_live[i]) in_dead_row[j] = 1;
        });
        for (int j = 0; j < width; ++j)
            if (is_fixed_zero[c0 + j] && !in_dead_row[j]) fixed_weighed[c0 + j] = 1;
    }
}
