// Principal angles between the linking rows and the row spaces of the
// diagonal blocks, in the inner product weighted by the current scaling.
//
// For block b and a linking vector v (one linking row, or the mean of all
// of them), cos^2 = ||P v||^2_Theta / ||v||^2_Theta with the Theta-orthogonal
// projection P = N_b' (N_b Theta_b N_b')^-1 N_b Theta_b onto the row space of
// N_b; the numerator is (N_b Theta_b v)' (N_b Theta_b N_b')^-1 (N_b Theta_b v),
// one product and one block solve. princ_cos and princ_angle receive the
// means over the measured terms. A zero linking vector has no angle and is
// not measured; when nothing is measured the rows count as lying in the
// block row spaces (cos 1, angle 0).
// Expects the work vectors col_work1 (block columns) and row_work1/2 (block
// rows) and, unless `factorized`, factors the measured blocks itself.
// Failures: ERR_ANGLE_ABOVE_ONE for a cosine above 1.001 (the members then
// hold partial sums), ERR_NOT_FOR_MATRIX_TYPE from the row queries, and what
// the block factorizations raise.
#include <algorithm>
#include <cmath>

#include "ExceptionQuorvex.h"
#include "Quorvex.h"
#include "misc.h"

namespace {

// Cosines up to this much above 1 are taken as rounding.
constexpr double COS_ROUNDING_LIMIT = 1.001;

}  // namespace

bool Quorvex::min_add_princ_angle(int b, double nu) {
    if (!(nu > 0.0)) return false;  // zero linking vector: 0/0, no angle

    MatrixQuorvex& Nb = sameN ? N[0] : N[b];
    const int slot = sameN ? b : 0;
    const int mb = Nb.m;

    // tau = (N_b w)' (N_b Theta_b N_b')^-1 (N_b w), w = Theta_b v in col_work1
    Nb.mul_Mv(row_work1, col_work1, b);
    dcopy(mb, row_work1, 1, row_work2, 1);
    Nb.numeric_solve_MMt(row_work2, slot);
    const double tau = ddot(mb, row_work1, 1, row_work2, 1);

    // tau >= 0 in exact arithmetic; rounding may take it just below
    const double cosine = std::sqrt(std::max(0.0, tau / nu));
    if (cosine > COS_ROUNDING_LIMIT) QUORVEX_THROW(ERR_ANGLE_ABOVE_ONE, "Quorvexminimize");
    princ_cos += cosine;
    princ_angle += std::acos(std::min(1.0, cosine));
    return true;
}

void Quorvex::min_compute_princ_angles(bool init, bool factorized, TYPE_COMP_ANGLE type) {
    // 1. blocks measured; at the start Theta = 1, and identical blocks
    //    (shared N and L, not a splitting link) are measured once
    int nb = numBlocks;
    if (init) {
        const bool identical = sameN && sameL && (L == nullptr || L[0].type != SPLITTING);
        if (identical && numBlocks > 0) {
            nb = 1;
            dfill(varOffset[1] - varOffset[0], Theta, 1.0);
        } else {
            dfill(numVars, Theta, 1.0);
        }
    }

    // 2. factors of N_b Theta_b N_b' for the measured blocks
    if (!factorized) {
        min_factorize_blocks(nb);
        blocks_factorized = true;
    }

    // 3. sums over the measured terms
    princ_cos = princ_angle = 0.0;
    int measured = 0;
    if (L != nullptr && numLinkCons > 0) {
        for (int b = 0; b < nb; ++b) {
            MatrixQuorvex& Lb = sameL ? L[0] : L[b];
            const double* theta_b = Theta + varOffset[b];
            const int ncols = varOffset[b + 1] - varOffset[b];
            if (type == AVERAGE) {
                // one term per linking row: w = Theta_b l_i, nu = l_i' Theta_b l_i
                for (int i = 0; i < numLinkCons; ++i) {
                    double nu = 0.0;
                    Lb.get_unpacked_row_Theta_norm(i, col_work1, theta_b, nu, ncols, b);
                    if (min_add_princ_angle(b, nu)) ++measured;
                }
            } else {
                // one term per block: the mean of its linking rows
                if (Lb.type == SPLITTING) {
                    Lb.compute_sum_of_rows(col_work1, ncols, b);
                } else {
                    Lb.get_unpacked_row(0, col_work1);
                    for (int i = 1; i < numLinkCons; ++i) Lb.add_unpacked_row(i, col_work1);
                }
                double nu = 0.0;
                for (int j = 0; j < ncols; ++j) {
                    const double ubar = col_work1[j] / numLinkCons;
                    col_work1[j] = theta_b[j] * ubar;
                    nu += ubar * col_work1[j];
                }
                if (min_add_princ_angle(b, nu)) ++measured;
            }
        }
    }

    // 4. means over the measured terms; none measured: cos 1, angle 0
    if (measured == 0) {
        princ_cos = 1.0;
        princ_angle = 0.0;
    } else {
        princ_cos /= measured;
        princ_angle /= measured;
    }
}
