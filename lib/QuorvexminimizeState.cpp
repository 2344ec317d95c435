// Setup of an interior-point solve: the thread count, the work storage and
// the option-dependent starting state (min_initializations), the data
// preparation (min_preprocess: sorted row-wise block matrices, repaired upper
// bounds, the infinity value, the linking-constraint set and the bound
// lists) and the norms of b and c that scale the infeasibilities.
// Expects a problem in the standard form. Raises ERR_QUAD_NOT_PSD and
// ERR_INFINITE_RHS (module Quorvexminimize); allocation failures pass on as
// std::bad_alloc, leaving what was allocated to the next min_free_memory.
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <vector>

#include "ArrayUtil.h"
#include "Quorvex.h"
#include "ThreadTeam.h"
#include "misc.h"

using quorvex::release;

namespace {

// A zero-filled array of len doubles.
double* zeros(int len) { return new double[len > 0 ? len : 0](); }

// Squared norm of the first `first` entries of v and of the entries
// first + list[a], a < count (the block part and the active linking part).
double norm2_active(const double* v, int first, int count, const int* list) {
    double sum = norm2(first, v);
    for (int a = 0; a < count; ++a) {
        const double x = v[first + list[a]];
        sum += x * x;
    }
    return sum;
}

// Adds the squared Euclidean norm of every column of M to norm2 (M.n
// entries); block names the block that a shared SPLITTING matrix serves.
// Entries of one row and column are summed first (a sorted packed form
// keeps them together). Returns false for the symmetric kinds, whose
// columns are not handed out.
bool add_column_norms2(MatrixQuorvex& M, int block, std::vector<double>& norm2) {
    if (M.type == GEN_SYM_UPTR || M.type == TRIDIAG_SHIFTED) return false;
    if (M.type != SPLITTING && !M.is_rowwise && !M.is_colwise) M.native_to_general(false, -1, -1);
    if (M.type != SPLITTING && M.is_rowwise) {
        for (int i = 0; i < M.m; ++i) {
            for (int e = M.inirowa[i]; e < M.inirowa[i + 1];) {
                const int col = M.icola[e];
                double sum = 0.0;
                for (; e < M.inirowa[i + 1] && M.icola[e] == col; ++e) sum += M.a[e];
                norm2[col] += sum * sum;
            }
        }
        return true;
    }
    for (int col = 0; col < M.n; ++col) {
        int* rows = nullptr;
        double* vals = nullptr;
        const int count = M.get_column(col, rows, vals, false, block);
        std::unique_ptr<int[]> own_rows(rows);
        std::unique_ptr<double[]> own_vals(vals);
        for (int e = 0; e < count; ++e) norm2[col] += vals[e] * vals[e];
    }
    return true;
}

// The squared column norm up to which a regularized free variable keeps
// the whole scaling FREE_REG_THETA.
constexpr double FREE_REG_COLUMN_NORM2 = 100.0;

// The least scaling of each regularized free variable: FREE_REG_THETA, or
// less for a column of large entries, so that the column adds no more to
// A Θ Aᵀ than a column of squared norm FREE_REG_COLUMN_NORM2 would. A
// fixed 1e8 on a column with entries of order 1e3 adds terms of order 1e14
// to rows whose other terms are of order 1: the factorization then loses
// those rows (replaced pivots) and the primal residual stays. One pass over
// the matrices of each block that has such a variable (once for a shared
// matrix).
void set_free_reg_floors(Quorvex& p) {
    p.free_reg_theta_floor.assign(std::max(p.num_free_reg, 0), Quorvex::FREE_REG_THETA);
    if (p.num_free_reg <= 0 || p.free_reg_list == nullptr || p.varOffset == nullptr) return;
    const int k = p.numBlocks;
    const bool sharedL = p.L != nullptr && p.sameL && k > 0 && p.L[0].type != SPLITTING;
    std::vector<double> norm2, normN0, normL0;
    bool doneN0 = false, doneL0 = false, okN0 = false, okL0 = false;
    int i = 0;
    while (i < p.num_free_reg) {
        const int j = p.free_reg_list[i];
        const int b = static_cast<int>(std::upper_bound(p.varOffset, p.varOffset + k + 1, j) -
                                       p.varOffset) - 1;
        if (j < 0 || j >= p.numBlockVars || b < 0 || b >= k) {  // a linking slack: one entry 1
            ++i;
            continue;
        }
        // squared column norms of block b in N_b and L_b
        MatrixQuorvex& Nb = p.N[p.sameN ? 0 : b];
        MatrixQuorvex* Lb = p.L != nullptr ? &p.L[p.sameL ? 0 : b] : nullptr;
        const size_t cols = std::max(Nb.n, Lb != nullptr ? Lb->n : 0);
        bool ok;
        if (p.sameN) {
            if (!doneN0) {
                normN0.assign(cols, 0.0);
                okN0 = add_column_norms2(Nb, 0, normN0);
                doneN0 = true;
            }
            norm2 = normN0;
            ok = okN0;
        } else {
            norm2.assign(cols, 0.0);
            ok = add_column_norms2(Nb, 0, norm2);
        }
        if (Lb != nullptr) {
            if (sharedL) {
                if (!doneL0) {
                    normL0.assign(cols, 0.0);
                    okL0 = add_column_norms2(*Lb, 0, normL0);
                    doneL0 = true;
                }
                for (size_t c = 0; c < cols && c < normL0.size(); ++c) norm2[c] += normL0[c];
                ok = ok && okL0;
            } else {
                ok = add_column_norms2(*Lb, b, norm2) && ok;
            }
        }
        // the regularized free variables of block b
        for (; i < p.num_free_reg && p.free_reg_list[i] >= p.varOffset[b] &&
               p.free_reg_list[i] < p.varOffset[b + 1];
             ++i) {
            const size_t col = p.free_reg_list[i] - p.varOffset[b];
            if (ok && col < norm2.size() && norm2[col] > FREE_REG_COLUMN_NORM2)
                p.free_reg_theta_floor[i] =
                    Quorvex::FREE_REG_THETA * (FREE_REG_COLUMN_NORM2 / norm2[col]);
        }
    }
}

}  // namespace

void Quorvex::min_manage_threads() {
    // Never more threads than the processors this process may run on: extra
    // threads would only wait for each other at every region's barrier.
    threads_used =
        (threads <= 1) ? 1 : std::min({threads, omp_get_max_threads(), omp_get_num_procs()});
    omp_set_num_threads(threads_used);
}

// The team of the parallel loops: the thread count of the solve, no larger
// than the processors that other processes leave free (set once per
// iteration, the load changes slowly).
void Quorvex::min_size_team() {
    if (threads_used > 1)
        omp_set_num_threads(quorvex::team_for_load(threads_used, omp_get_num_procs()));
}

void Quorvex::min_initializations() {
    // Storage of an earlier call, also one that ended in an exception.
    min_free_memory();

    const int n = numVars;
    const int m = numCons;
    const int l = numLinkCons;
    const int k = numBlocks;

    wall_time = -1.0;
    epsmach = r2mach();

    // iterate, residuals, directions and scaling
    release(x);
    release(y);
    release(z);
    release(w);
    x = zeros(n);
    y = zeros(m + 1);
    z = zeros(n);
    w = zeros(n);
    s = zeros(n);
    rb = zeros(m);
    rc = zeros(n);
    rxz = zeros(n);
    rsw = zeros(n);
    dxdz = zeros(n);
    dsdw = zeros(n);
    dx = zeros(n);
    dz = zeros(n);
    dw = zeros(n);
    dy = zeros(m + 1);
    Theta = zeros(n);

    // work matrices
    Theta0 = new MatrixQuorvex(1);
    double* theta0_diag = nullptr;
    Theta0->create_diagonal_matrix(l, theta0_diag);
    std::fill(theta0_diag, theta0_diag + l, 0.0);
    A = new MatrixQuorvex(1);
    D = new MatrixQuorvex(1);

    if (typeobj == NONLINEAR) {
        grad = zeros(n);
        hess = zeros(n);
    }

    // normal-equation work
    Ax = zeros(m + 1);
    Aty = zeros(n);
    r = zeros(n);
    rhsdy = zeros(m + 1);
    rhspcg = zeros(l);

    // Per-block column work: every block has its own slice (at
    // varOffset[b]), so the products run the same way on any thread count.
    const int nmat = sameN ? std::min(k, 1) : k;
    int max_rows = 0;
    for (int b = 0; b < nmat; ++b) max_rows = std::max(max_rows, N[b].m);
    col_work1 = zeros(numBlockVars);
    col_work2 = zeros(numBlockVars);
    row_work1 = zeros(1 + max_rows);
    row_work2 = zeros(1 + max_rows);

    // the team of the first parallel loops, as later once per iteration
    min_size_team();

    // factor slots: one per block served by a matrix object
    if (sameN) {
        if (k > 0) N[0].num_sharing = k;
    } else {
        for (int b = 0; b < k; ++b) N[b].num_sharing = 1;
    }
    if (L != nullptr) {
        if (sameL) {
            if (k > 0) L[0].num_sharing = k;
        } else {
            for (int b = 0; b < k; ++b) L[b].num_sharing = 1;
        }
    }

    pcg_r = zeros(l);
    pcg_z = zeros(l);
    pcg_p = zeros(l);

    if (init_pcgtol == -1.0) init_pcgtol = (typeobj == LINEAR) ? PCG_TOL_LIN : PCG_TOL_QUAD;
    pcg_tol = init_pcgtol;

    CGit_total = 0;
    if (type_reg == NO_REG) qreg = 0.0;
    specrad = -1.0;

    compute_ritz = show_specrad || zero_pivots != 2147483647 || type_comp_dy != FULL_CHOL;
    if (compute_ritz) {
        ritz_alpha = zeros(2 * l);
        ritz_beta = zeros(2 * l);
    }

    // direction in force
    if (type_direction == NEWTON)
        current_direction = NEWTON;
    else if (type_direction == AUTOMATIC)
        current_direction =
            (type_comp_dy == FULL_CHOL && typeobj != NONLINEAR) ? SECOND_ORDER : NEWTON;
    else
        current_direction = SECOND_ORDER;

    princ_cos = princ_angle = -1.0;

    // dy method in force
    switch (type_comp_dy) {
        case CHOL_PWRS_PCG:
        case PWRS_THETA0_PCG:
            current_comp_dy = CHOL_PWRS_PCG;
            break;
        case FULL_CHOL:
            current_comp_dy = FULL_CHOL;
            break;
        case HYBRID_PCG:
            current_comp_dy = HYBRID_PCG;
            break;
        case CHOL_THETA0_PCG:
        case THETA0_PWRS_PCG:
            current_comp_dy = CHOL_THETA0_PCG;
            break;
        case AUT_PWRSTHETA0_PCG:
        case DYN_PWRSTHETA0_PCG:
            min_compute_princ_angles(true, false, type_comp_angle);
            current_comp_dy = (princ_angle > threshold_angle) ? CHOL_PWRS_PCG : CHOL_THETA0_PCG;
            break;
        default:
            break;
    }

    pcg_failed = false;
    blocks_factorized = false;
    num_prec_switches = 0;
}

// fixed_zero_list and num_fixed_zero from is_fixed_zero (ascending).
void Quorvex::min_list_fixed_zero() {
    release(fixed_zero_list);
    num_fixed_zero = 0;
    for (int j = 0; j < numVars; ++j) num_fixed_zero += is_fixed_zero[j] ? 1 : 0;
    fixed_zero_list = new int[num_fixed_zero];
    num_fixed_zero = 0;
    for (int j = 0; j < numVars; ++j)
        if (is_fixed_zero[j]) fixed_zero_list[num_fixed_zero++] = j;
}

void Quorvex::min_preprocess() {
    const int n = numVars;
    const int m = numCons;
    const int l = numLinkCons;
    const int k = numBlocks;

    // 1. general block and linking matrices sorted and packed by rows
    auto prepare = [](MatrixQuorvex& M) {
        if (M.type != GENERAL) return;
        M.order_matrix();
        if (M.is_colwise) M.column_wise_to_row_wise_format();
    };
    const int nN = sameN ? std::min(k, 1) : k;
    for (int b = 0; b < nN; ++b) prepare(N[b]);
    if (L != nullptr) {
        const int nL = sameL ? std::min(k, 1) : k;
        for (int b = 0; b < nL; ++b) prepare(L[b]);
    }

    // 2. upper bounds at or near zero, raised to epsmach; those of exactly 0
    //    mark fixed variables, which the iteration then holds at x = 0. The
    //    raise stays in the data, so on a later call a bound the earlier
    //    one raised from 0 (marked then, epsmach now) is fixed again: the
    //    call starts afresh.
    release(fixed_zero_list);
    bool* was_fixed = is_fixed_zero;
    is_fixed_zero = nullptr;
    std::unique_ptr<bool[]> release_was_fixed(was_fixed);
    is_fixed_zero = new bool[n];
    for (int j = 0; j < n; ++j)
        is_fixed_zero[j] = u[j] == 0.0 || (was_fixed != nullptr && was_fixed[j] && u[j] == epsmach);
    min_list_fixed_zero();
    bool raised = false;
    for (int j = 0; j < n; ++j) {
        if (u[j] < epsmach) {
            u[j] = epsmach;
            raised = true;
        }
    }
    if (raised)
        std::cout << "Warning: close to 0 upper bounds replaced by epsmach=" << epsmach
                  << std::endl;

    // 3. convexity of a quadratic objective
    if (typeobj == QUADRATIC)
        for (int j = 0; j < n; ++j)
            if (q[j] < 0.0) QUORVEX_THROW(ERR_QUAD_NOT_PSD, "Quorvexminimize");

    // 4. every linking constraint active
    release(active_lnk);
    release(active_lnk_list);
    release(inactive_lnk_list);
    active_lnk = new bool[l];
    active_lnk_list = new int[l];
    inactive_lnk_list = new int[l];
    for (int i = 0; i < l; ++i) {
        active_lnk[i] = true;
        active_lnk_list[i] = i;
    }
    num_active_lnk = l;
    num_inactive_lnk = 0;
    num_inactive_lnk_ub = 0;

    // 5. free-variable lists of a problem that no conversion described
    if (num_free == 0 && is_free == nullptr) {
        release(not_free_list);
        is_free = new bool[n];
        not_free_list = new int[n];
        for (int j = 0; j < n; ++j) {
            is_free[j] = false;
            not_free_list[j] = j;
        }
        num_not_free = n;
    }

    // 6. the infinity value
    if (inf > 1e128) {
        std::cout << "Infinity provided " << inf << " replaced by default infinity " << 1e128
                  << std::endl;
        inf = 1e128;
    }

    // 7. finite upper bounds counted, larger ones capped at infinity
    num_ub = 0;
    for (int j = 0; j < n; ++j) {
        if (u[j] < inf) ++num_ub;
        if (u[j] > inf) u[j] = inf;
    }

    // 8. bound lists, rebuilt from the current bounds on every call (the
    //    test matches the count above, so the lists cannot overflow)
    release(ub_list);
    release(no_ub_list);
    ub_list = new int[num_ub];
    no_ub_list = new int[n - num_ub];
    int nub = 0;
    num_no_ub = 0;
    for (int j = 0; j < n; ++j) {
        if (u[j] < inf)
            ub_list[nub++] = j;
        else if (!is_free[j])
            no_ub_list[num_no_ub++] = j;
    }

    // 9. infinite right-hand sides
    for (int i = 0; i < m; ++i)
        if (rhs[i] >= inf) QUORVEX_THROW(ERR_INFINITE_RHS, "Quorvexminimize");

    // least scalings of the regularized free variables, from their columns
    set_free_reg_floors(*this);

    // columns in no row, without cost and upper bound: held at 0
    min_hold_empty_columns();
}

void Quorvex::min_free_reg_floors() { set_free_reg_floors(*this); }

void Quorvex::min_normb_normc() {
    const int l = numLinkCons;
    if (data_scaled) {
        double sb = 0.0, sc = 0.0;
        for (int i = 0; i < numCons; ++i) sb += std::pow(rhs[i] / row_scale[i], 2);
        if (typeobj != NONLINEAR)
            for (int j = 0; j < numVars; ++j) sc += std::pow(c[j] / (obj_scale * col_scale[j]), 2);
        normb_user = std::sqrt(sb);
        normc_user = std::sqrt(sc);
    }
    if (num_active_lnk == l) {
        normb = std::sqrt(norm2(numCons, rhs));
        normc = (typeobj == NONLINEAR) ? 0.0 : std::sqrt(norm2(numVars, c));
        return;
    }
    // block rows and columns, then the active linking rows and their slacks
    normb = std::sqrt(norm2_active(rhs, numBlockCons, num_active_lnk, active_lnk_list));
    normc = (typeobj == NONLINEAR)
                ? 0.0
                : std::sqrt(norm2_active(c, numBlockVars, num_active_lnk, active_lnk_list));
}
