// Entry of the interior-point solver: setup, the main loop and the map of
// the solution back to the untransformed problem.
//
// Each iteration runs, in this order: regularization update, optional
// switch to the full Cholesky method, Theta, optional preconditioner
// switch, direction, header (first iteration) and iteration line, step
// lengths, update and repair, deactivation of linking constraints, the
// objective callback of a nonlinear problem, residuals and objectives.
// The loop stops before an iteration on optimality (gap and both
// infeasibilities within their targets), the iteration limit or the
// zero-pivot limit, and after a direction when a conjugate-gradient solve
// failed and stop_if_PCG_fails is set.
#include <omp.h>

#include <iostream>

#include "Quorvex.h"

void Quorvex::min_update_qreg() {
    if (type_reg == QUAD_REG || type_reg == PROX_REG)
        qreg = (IPit + 1) * factor_reg * mu / mu0;
}

// Optimal: the gap and both relative infeasibilities (the values of the
// log) are within their targets. The comparisons fail on NaN.
bool Quorvex::min_optimal() {
    return optim_gap >= gap && p_infeas <= optim_pfeas && d_infeas <= optim_dfeas;
}

namespace {

// Zero pivots replaced so far by the full-matrix factorizations.
int full_matrix_zero_pivots(const MatrixQuorvex* A) { return A ? A->chol.num_zero_pivots : 0; }

}  // namespace

int Quorvex::minimize() {
    // ---- setup ----
    IPit = 0;
    CGit = 0;
    const double start_time = omp_get_wtime();
    min_manage_threads();
    if (!instdForm) convert_to_standard();
    min_initializations();
    min_preprocess();
    min_normb_normc();
    min_starting_point();
    min_compute_s();
    min_KKT_residuals();
    mu0 = mu;
    if (typeobj == NONLINEAR)
        min_objective_functions_nonlin();
    else
        min_objective_functions_linquad();
    int pivot_snapshot = full_matrix_zero_pivots(A);
    zero_pivots_found = pivot_snapshot;

    // ---- loop ----
    int status = 0;
    while (true) {
        if (min_optimal()) {
            status = 0;
            break;
        }
        if (IPit >= maxiter) {
            status = -1;
            break;
        }
        if (zero_pivots_found >= zero_pivots) {
            status = -2;
            break;
        }

        // 1. regularization
        min_update_qreg();
        // 2. switch to the full Cholesky method below gap_changeChol
        if (IPit > 0 && current_comp_dy != FULL_CHOL && gap_changeChol > gap &&
            (specrad > 0.9 || specrad == -1.0)) {
            std::cout << "switching to full CHOL:" << " gap < " << gap_changeChol << std::endl;
            announce_fullchol = true;
            CGit = 0;
            current_comp_dy = FULL_CHOL;
            if (type_direction == AUTOMATIC)
                current_direction = (typeobj == NONLINEAR) ? NEWTON : SECOND_ORDER;
        }
        // 3.-4. scaling; the block factors no longer match it
        min_compute_Theta();
        blocks_factorized = false;
        if (IPit > 0) princ_angle = -1.0;
        // 5. periodic preconditioner check (no check for a period <= 0)
        const bool switching = type_comp_dy == PWRS_THETA0_PCG ||
                               type_comp_dy == THETA0_PWRS_PCG ||
                               type_comp_dy == AUT_PWRSTHETA0_PCG ||
                               type_comp_dy == DYN_PWRSTHETA0_PCG;
        if (switching && current_comp_dy != FULL_CHOL && IPit > 0 && it_Theta0PWRS > 0 &&
            IPit % it_Theta0PWRS == 0 &&
            (num_prec_switches == 0 || type_comp_dy == DYN_PWRSTHETA0_PCG)) {
            const TYPE_COMP_DY chosen = switch_preconditioners();
            if (chosen != current_comp_dy) {
                current_comp_dy = chosen;
                ++num_prec_switches;
            }
        }
        // 6. direction
        CGit = 0;
        if (current_direction == NEWTON)
            min_Newton_direction();
        else if (current_direction == SECOND_ORDER)
            min_second_order_predictor_corrector_direction();
        // 7. stop on a failed conjugate gradient
        if (pcg_failed && stop_if_PCG_fails) {
            status = -3;
            break;
        }
        // 8.-9. log
        if (IPit == 0) min_write_problem_information();
        min_write_current_point_info();
        // 10.-11. step
        min_steplengths(alphaP, alphaD, dx, dz, dw);
        min_update_newpoint();
        min_test_newpoint();
        // 12. deactivation from the third iteration on
        if (deactivateLnk && IPit > 1) min_update_inactivelnk();
        // 13.
        ++IPit;
        // 14. objective of a nonlinear problem at the new point
        if (typeobj == NONLINEAR) {
            if (stdForm)
                stdForm->fobj_stdform(numVars, x, primal_obj, grad, hess, userData);
            else
                fobj(numVars, x, primal_obj, grad, hess, userData);
        }
        // 15.-16. residuals and objectives
        min_compute_s();
        min_KKT_residuals();
        if (typeobj == NONLINEAR)
            min_objective_functions_nonlin();
        else
            min_objective_functions_linquad();
        // 17. zero pivots of this iteration's full factorizations
        const int pivots_now = full_matrix_zero_pivots(A);
        zero_pivots_found = pivots_now - pivot_snapshot;
        pivot_snapshot = pivots_now;
        // 18.
        if (min_optimal()) {
            status = 0;
            break;
        }
    }

    // ---- after the loop ----
    if (stdForm) {
        stdForm->transformed_to_original_primal_variables(x);
        stdForm->transformed_to_original_dual_variables(y, z, w);
    }
    min_free_memory();
    wall_time = omp_get_wtime() - start_time;
    return status;
}
