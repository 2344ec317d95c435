// Preconditioners of the conjugate gradient on the linking rows and the
// rule that switches between them during a run.
//   power series: the first m_pw_prec terms of
//                 S^-1 = sum_i (D^-1 C'B^-1 C)^i D^-1;
//   Theta0:       the diagonal of the linking-slack scalings, 1 at the
//                 deactivated rows.
#include "Quorvex.h"

int PCG_Hz_eq_r_wrapper(int n, double* z, double* r, PCG_Hv_function, void* solver) {
    return static_cast<Quorvex*>(solver)->min_PCG_Hz_eq_r(n, z, r);
}

int PCG_Theta0z_eq_r_wrapper(int n, double* z, double* r, PCG_Hv_function, void* solver) {
    return static_cast<Quorvex*>(solver)->min_PCG_Theta0z_eq_r(n, z, r);
}

int Quorvex::min_PCG_Hz_eq_r(int n, double* z, double* r_in) {
    for (int i = 0; i < n; ++i) z[i] = r_in[i];
    D->numeric_solve_M(z);
    for (int term = 1; term < m_pw_prec; ++term) {
        min_schur_coupling(z, z, dy);
        for (int i = 0; i < n; ++i) z[i] += r_in[i];
        D->numeric_solve_M(z);
    }
    return 0;
}

void Quorvex::min_compute_Theta0() {
    double* diag = Theta0->diag1;
    if (num_active_lnk == numLinkCons) {
        for (int j = 0; j < numLinkCons; ++j) diag[j] = Theta[numBlockVars + j];
    } else {
        for (int k = 0; k < num_active_lnk; ++k) {
            const int j = active_lnk_list[k];
            diag[j] = Theta[numBlockVars + j];
        }
        for (int k = 0; k < num_inactive_lnk; ++k) diag[inactive_lnk_list[k]] = 1.0;
    }
}

int Quorvex::min_PCG_Theta0z_eq_r(int n, double* z, double* r_in) {
    for (int i = 0; i < n; ++i) z[i] = r_in[i];
    if (Theta0->m > 0) {
        Theta0->numeric_fact_M(chol_solver);
        Theta0->numeric_solve_M(z);
    }
    return 0;
}

Quorvex::TYPE_COMP_DY Quorvex::switch_preconditioners() {
    const double share = current_direction == NEWTON ? 0.2 : 0.4;
    const int lim = static_cast<int>(num_active_lnk * share);
    if (current_comp_dy == CHOL_PWRS_PCG) {
        if (CGit < lim || specrad < threshold_specrad) return CHOL_PWRS_PCG;
    } else if (current_comp_dy == CHOL_THETA0_PCG) {
        if (CGit < lim) return CHOL_THETA0_PCG;
    } else {
        return current_comp_dy;
    }
    min_compute_princ_angles(false, blocks_factorized, type_comp_angle);
    return princ_angle < threshold_angle ? CHOL_THETA0_PCG : CHOL_PWRS_PCG;
}
