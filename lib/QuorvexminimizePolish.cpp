// Primal correction of an optimal point on scaled data: a row whose terms
// are far larger than its side can pass the stopping rule (which measures
// it against those terms) while it is off by some 1e-6 of its side. When
// the last direction came from a direct factor of A Theta A', one more
// solve with that factor gives the correction dx = Theta A' (A Theta A')^-1 rb
// with A dx = rb, the least change of x in the metric Theta^-1 (so the
// variables near their bounds hardly move); no factorization and no
// iteration is added.
#include <algorithm>
#include <cmath>

#include "MatrixQuorvex.h"
#include "Quorvex.h"

namespace {

// Solves with the last factor, and each takes the whole correction only
// while the worst row keeps falling.
constexpr int CORRECTION_SOLVES = 3;
// The solve sees rb scaled, by a power of 2 (exact both ways), to a
// largest entry of about 2^CORRECTION_RHS_EXPONENT (1e-3): the tolerances
// of an iterative solve, relative to 1 + |rhs|, then ask for about 1e-3 of
// rb, which takes a row off by 400 times its tolerance to within it (the
// splitting Schur complement's refinements for a direction's accuracy
// would cost it several times more).
constexpr int CORRECTION_RHS_EXPONENT = -10;

}  // namespace

// The factor of the last direction still matches Theta and the rows: it was
// made in the iteration just taken, no linking row came back or left since,
// and none is deactivated (their slacks and rows stay out of that factor).
bool Quorvex::min_last_factor_direct() const {
    if (IPit < 1 || factor_it != IPit - 1 || num_active_lnk != factor_active ||
        num_inactive_lnk != 0)
        return false;
    if (current_comp_dy == FULL_CHOL) return true;
    // the block method without active linking rows solves by block factors
    // alone (no conjugate gradient)
    const bool cg = current_comp_dy == CHOL_PWRS_PCG || current_comp_dy == CHOL_THETA0_PCG;
    return cg && num_active_lnk == 0 && blocks_factorized;
}

// dy = (A Theta A')^-1 rhs with the factor of the last direction (see
// min_last_factor_direct). Returns false, dy then meaningless, when that
// factor is not there to solve with.
bool Quorvex::min_solve_with_last_factor(double* dy_out, const double* rhs_in) {
    if (!min_last_factor_direct()) return false;
    if (num_active_lnk == 0 && (current_comp_dy != FULL_CHOL || min_uses_dense_schur())) {
        if (!blocks_factorized) return false;
        for (int i = 0; i < numBlockCons; ++i) dy_out[i] = rhs_in[i];
        for (int i = numBlockCons; i < numCons; ++i) dy_out[i] = 0.0;
        min_solve_NThetaNt(dy_out);
        return true;
    }
    if (!min_uses_dense_schur()) {
        if (A == nullptr || !A->chol.sym_MMt_done || A->m != numCons) return false;
        min_compute_dy_fullchol(dy_out, const_cast<double*>(rhs_in), true);
        return true;
    }
    if (min_uses_splitting_schur()) {
        // its factor is known by the iteration and mu it was made for
        const int it = IPit;
        const double mu_now = mu;
        IPit = factor_it;
        mu = factor_mu;
        const bool solved = min_splitting_schur_dy(dy_out, rhs_in, true);
        IPit = it;
        mu = mu_now;
        return solved;
    }
    // the dense Schur complement of the active linking rows
    if (A == nullptr || A->type != DENSE_DIAG_DIAG || A->m != num_active_lnk) return false;
    for (int i = 0; i < numCons; ++i) rhsdy[i] = rhs_in[i];
    min_solve_normal_equations(true);
    if (dy_out != dy)
        for (int i = 0; i < numCons; ++i) dy_out[i] = dy[i];
    return true;
}

// At a point the stopping rule accepts, with a row off its side
// (min_row_side_measure above 1): up to CORRECTION_SOLVES corrections
// x += alpha dx with A dx = rb, alpha the largest step up to 1 that keeps x
// strictly inside its bounds (rho of the way to the nearest one). A
// correction stays only when the worst row falls and the point still meets
// the stopping rule; otherwise the point before it comes back. The measures
// of the point (residuals, objectives, gap) are current on return. Returns
// whether x changed.
bool Quorvex::min_correct_rows() {
    // a point accepted otherwise (a nonlinear one whose bound multipliers
    // took up the residuals) cannot be judged again by the rule
    if (!min_optimal()) return false;
    const int n = numVars;
    double worst = min_row_side_measure();
    bool changed = false;
    for (int round = 0; round < CORRECTION_SOLVES && worst > 1.0; ++round) {
        // rb scaled for the solve (see CORRECTION_RHS_EXPONENT)
        double big = 0.0;
        for (int i = 0; i < numCons; ++i) big = std::max(big, std::fabs(rb[i]));
        if (!(big > 0.0) || !std::isfinite(big)) break;
        int e = 0;
        std::frexp(big, &e);
        const int shift = CORRECTION_RHS_EXPONENT - e;
        for (int i = 0; i < numCons; ++i) rb[i] = std::ldexp(rb[i], shift);
        const bool solved = min_solve_with_last_factor(dy, rb);
        for (int i = 0; i < numCons; ++i) rb[i] = std::ldexp(rb[i], -shift);
        if (!solved) break;
        for (int i = 0; i < numCons; ++i) dy[i] = std::ldexp(dy[i], -shift);
        // dx = Theta A' dy; the variables fixed at 0 keep their values
        min_Aty(dx, dy);
        for (int j = 0; j < n; ++j) dx[j] *= Theta[j];
        for (int k = 0; k < num_fixed_zero; ++k) dx[fixed_zero_list[k]] = 0.0;
        // the ratio test of the primal step, free variables excepted
        double ratio = HUGE_VAL;
        for (int j = 0; j < n; ++j) {
            if (num_free > 0 && is_free[j]) continue;
            double t = HUGE_VAL;
            if (dx[j] < 0.0)
                t = -x[j] / dx[j];
            else if (dx[j] > 0.0 && u[j] < inf)
                t = (u[j] - x[j]) / dx[j];
            if (t < ratio) ratio = t;
        }
        const double alpha = std::min(1.0, rho * ratio);
        if (!(alpha > 0.0) || !std::isfinite(alpha)) break;
        correct_x.assign(x, x + n);
        for (int j = 0; j < n; ++j) x[j] += alpha * dx[j];
        if (typeobj == NONLINEAR) min_eval_objective();
        min_measure_point();
        const double now = min_row_side_measure();
        if (now < worst && min_optimal()) {
            worst = now;
            changed = true;
            continue;
        }
        std::copy(correct_x.begin(), correct_x.end(), x);
        if (typeobj == NONLINEAR) min_eval_objective();
        min_measure_point();
        break;
    }
    return changed;
}
