// Block Cholesky with a preconditioned conjugate gradient on the linking
// rows (methods CHOL_PWRS_PCG and CHOL_THETA0_PCG).
//
// The normal matrix has the arrow form [B C; C' D] with B = diag(N_b
// Theta_b N_b'). dy_L solves the Schur complement S dy_L = rhs_L - C'B^-1
// rhs_B, S = D - C'B^-1 C, by conjugate gradients in which S is applied
// through block solves and never formed; then B dy_B = rhs_B - C dy_L. A
// failed solve is reported (pcg_failed, CGit = -1), not raised, so that the
// directions can fall back to another method.
//
// Workspace: the block part of dy is the scratch vector of the product with
// S; pcg_r, pcg_z, pcg_p and rhspcg are the solver's own vectors.
#include <cmath>
#include <iostream>

#include "Quorvex.h"
#include "pcg.h"
#include "ritz_value.h"

int PCG_Hv_wrapper(int n, double* v, double* Sv, void* solver) {
    static_cast<Quorvex*>(solver)->min_PCG_Hv(n, v, Sv);
    return 0;
}

// Sv = D v - C' B^-1 C v.
int Quorvex::min_PCG_Hv(int n, double* v, double* Sv) {
    min_schur_coupling(v, Sv, dy);
    for (int i = 0; i < n; ++i) Sv[i] = -Sv[i];
    D->add_mul_Mv(Sv, v, 0);
    return 0;
}

// First use of D in a run: its storage form follows the linking matrices.
void Quorvex::min_analyze_D() {
    D->reset();
    D->m = D->n = L[0].m;
    const int nmat = sameL ? 1 : numBlocks;
    bool all_diagonal = true;
    for (int b = 0; b < nmat; ++b) {
        const TYPE_MATRIX t = L[b].type;
        if (t != IDENTITY && t != DIAGONAL && t != IDTY_IDTY && t != DIAG_DIAG)
            all_diagonal = false;
    }
    if (all_diagonal) {
        D->type = DIAGONAL;
        D->analyze_D_diagonal(numBlocks, sameL, L);
    } else if (L[0].type == SPLITTING) {
        D->type = TRIDIAG_SHIFTED;
        D->analyze_D_tridiag_shifted(numBlocks, sameL, L);
    } else {
        D->type = GEN_SYM_UPTR;
        D->is_rowwise = true;
        D->analyze_D_gen_sym_uptr(numBlocks, sameL, L);
    }
    D->d_analyzed = true;
}

void Quorvex::min_compute_D() {
    switch (D->type) {
        case DIAGONAL:
            D->compute_D_diagonal(numBlocks, sameL, L, active_lnk, varOffset, Theta);
            break;
        case TRIDIAG_SHIFTED:
            D->compute_D_tridiag_shifted(numBlocks, sameL, L, active_lnk, varOffset, Theta);
            break;
        default:
            D->compute_D_gen_sym_uptr(numBlocks, sameL, L, active_lnk, varOffset, Theta);
            break;
    }
    D->numeric_fact_M(chol_solver);
}

// Bound on the residual of the Schur system. The residual e of the linking
// rows stays in the primal residual after a full step (A dx = rb - e), so
// it must shrink with the infeasibility and, once that is small, with the
// gap: ||e|| <= eta (1 + ||b||) max(p_infeas, gap_share gap).
double Quorvex::min_pcg_residual_target() const {
    // The gap counts with its complementarity part only: while y'rb
    // dominates it (a large infeasibility), the whole gap can exceed the
    // primal residual, and the bound would leave a linking row untouched.
    const double comp_gap = mu * min_complementarity_count() / (1.0 + std::fabs(primal_obj));
    return PCG_FORCING * (1.0 + normb) * std::max(p_infeas, PCG_GAP_SHARE * std::min(gap, comp_gap));
}

void Quorvex::min_compute_dy_cholpcg(double* dy_out, double* rhs_in, bool reuse) {
    const int mB = numBlockCons;
    const int l = numLinkCons;
    // 1. block factors for the current Theta
    if (!blocks_factorized) {
        min_factorize_blocks(numBlocks);
        blocks_factorized = true;
    }
    // 2. no active linking row: dy_B = B^-1 rhs_B
    if (num_active_lnk == 0) {
        for (int i = 0; i < mB; ++i) dy_out[i] = rhs_in[i];
        min_solve_NThetaNt(dy_out);
        return;
    }
    // 3.-4. right-hand side of the Schur complement: rhs_L - C'B^-1 rhs_B
    for (int i = 0; i < mB; ++i) dy_out[i] = -rhs_in[i];
    min_solve_NThetaNt(dy_out);
    min_Ctv(dy_out, rhspcg);
    for (int i = 0; i < l; ++i) rhspcg[i] += rhs_in[mB + i];
    // 5. D for the current Theta
    if (!reuse) {
        if (!D->d_analyzed) min_analyze_D();
        min_compute_D();
    }
    // 6.-8. tolerance, spectral radius, iteration limit
    pcg_tol = std::max(min_pcgtol, red_pcgtol * pcg_tol);
    specrad = -1.0;
    const int maxit = static_cast<int>(1.2 * num_active_lnk);
    // 9. warm start
    double* dyL = dy_out + mB;
    if (IPit == 0) {
        for (int i = 0; i < l; ++i) dyL[i] = 0.0;
    } else {
        for (int k = 0; k < num_inactive_lnk; ++k) dyL[inactive_lnk_list[k]] = 0.0;
    }
    // 10. conjugate gradient with the preconditioner in force
    double err = 0.0;
    PCG_Hz_eq_r_function prec = PCG_Hz_eq_r_wrapper;
    if (current_comp_dy == CHOL_THETA0_PCG) {
        min_compute_Theta0();
        prec = PCG_Theta0z_eq_r_wrapper;
    }
    // Converged means the specified measure and the residual bound. The
    // iteration tracks its residual by updates, which drift from rhspcg -
    // S dy_L on an ill-conditioned S; a restart computes the true residual
    // and, when it misses the bound, goes on for up to PCG_EXTRA_ITS
    // iterations per active row beyond maxit. Only the first run records
    // Ritz coefficients.
    const double target = min_pcg_residual_target();
    int result = pcg(l, PCG_Hv_wrapper, prec, dyL, rhspcg, pcg_r, pcg_z, pcg_p, maxit, pcg_tol,
                     &err, this, ritz_alpha, ritz_beta, target);
    const int first_its = result;
    const int limit = maxit + PCG_EXTRA_ITS * num_active_lnk;
    for (int round = 0; round < PCG_RESTARTS && result > 0 && result < limit; ++round) {
        const int more = pcg(l, PCG_Hv_wrapper, prec, dyL, rhspcg, pcg_r, pcg_z, pcg_p,
                             limit - result, pcg_tol, &err, this, nullptr, nullptr, target);
        if (more <= 0) {
            if (more < 0) result = more;
            break;
        }
        result += more;
    }
    // the extended limit counts as the specified one for the failure test
    if (result == limit) result = maxit;
    CGit = result;
    // 11. failure (the comparison is false for a NaN measure, so test success)
    const bool within = err <= 10.0 * pcg_tol;
    if (result < 0 || (result == maxit && !within)) {
        if (result == -5)
            std::cout << "PCG matrix detected positive semidefinite" << std::endl;
        else
            std::cout << "PCG did not converge" << std::endl;
        pcg_failed = true;
        CGit = -1;
        return;
    }
    // 12.
    CGit_total += CGit;
    // 13. spectral radius of the power-series iteration from the Ritz values
    if (compute_ritz && current_comp_dy == CHOL_PWRS_PCG) {
        if (CGit == 0) {
            specrad = 0.0;
        } else if (ritz_value(first_its > 0 ? first_its : CGit, ritz_alpha, ritz_beta) != 0) {
            std::cout << "Spectral radius estimation failed" << std::endl;
        } else {
            const double lambda = ritz_alpha[0];
            const int terms = m_pw_prec > 1 ? m_pw_prec : 1;
            if (terms == 1)
                specrad = 1.0 - lambda;
            else if (lambda >= 1.0)
                specrad = 0.0;
            else if (terms == 2)
                specrad = std::sqrt(1.0 - lambda);
            else
                specrad = std::pow(1.0 - lambda, 1.0 / terms);
        }
    }
    // 14. block part: B dy_B = rhs_B - C dy_L
    min_Cv(dyL, dy_out);
    for (int i = 0; i < mB; ++i) dy_out[i] = rhs_in[i] - dy_out[i];
    min_solve_NThetaNt(dy_out);
}
