// Search directions of the interior-point method: the Newton direction and
// the second-order predictor-corrector direction. Both reduce the
// linearized optimality conditions to the normal equations
// (A Theta A') dy = rhsdy, solve them by the method in force
// (current_comp_dy) and recover dx, dz, dw from dy. A failed conjugate
// gradient falls back to another method, printing what it does; fallbacks
// only move CHOL_THETA0_PCG -> CHOL_PWRS_PCG -> FULL_CHOL.
//
// Workspace: the members r (Theta-scaled right-hand side), rhsdy, dxdz,
// dsdw; nothing is allocated here.
#include <iostream>

#include "Quorvex.h"

namespace {

// Calls f(j) for every variable that takes part in a direction (all of
// them while every linking row is active, else the block columns and the
// slacks of the active rows) and sets v to 0 at the slacks of deactivated
// rows.
template <class F>
void over_active_variables(const Quorvex& p, double* v, F f) {
    if (p.num_active_lnk == p.numLinkCons) {
        for (int j = 0; j < p.numVars; ++j) f(j);
        return;
    }
    for (int j = 0; j < p.numBlockVars; ++j) f(j);
    for (int k = 0; k < p.num_active_lnk; ++k) f(p.numBlockVars + p.active_lnk_list[k]);
    for (int k = 0; k < p.num_inactive_lnk; ++k) v[p.numBlockVars + p.inactive_lnk_list[k]] = 0.0;
}

}  // namespace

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
    return numVars + num_ub - num_free - 2 * num_inactive_lnk_ub;
}

// rhsdy = A r + rb, with r already holding Theta o t.
void Quorvex::min_form_rhsdy() {
    min_Ax(rhsdy, r);
    for (int i = 0; i < numCons; ++i) rhsdy[i] += rb[i];
}

void Quorvex::min_solve_normal_equations(bool reuse) {
    switch (current_comp_dy) {
        case FULL_CHOL: min_compute_dy_fullchol(dy, rhsdy, reuse); break;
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
    std::cout << "PWRS PCG did not converge, switching to full CHOL" << suffix << std::endl;
    announce_fullchol = true;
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
    min_compute_dy_fullchol(dy, rhsdy, false);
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
}

void Quorvex::min_compute_direction() {
    CGit = 0;
    if (current_direction == NEWTON)
        min_Newton_direction();
    else if (current_direction == SECOND_ORDER)
        min_second_order_predictor_corrector_direction();
}

void Quorvex::min_Newton_direction() {
    // 1. t = rsw/s + rc - rxz/x on the block columns and active slacks; r = Theta t
    auto t_of = [&](int j) { return rsw[j] / s[j] + rc[j] - rxz[j] / x[j]; };
    over_active_variables(*this, r, [&](int j) { r[j] = Theta[j] * t_of(j); });
    min_form_rhsdy();
    // 2. solve
    if (min_solve_with_fallbacks(false, "", true) != SOLVED) return;
    // 3. complete
    min_complete_direction(DW_NEWTON);
}

void Quorvex::min_second_order_predictor_corrector_direction() {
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
    psi = (gap < 10.0 && IPit > 0) ? 1.0 : aD;
}
