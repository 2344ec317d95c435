// A linking row deactivated while the full Cholesky method is in force is
// reduced to its slack entry in the full matrix A for the factorizations;
// once the point violates the row and it is restored, the next full
// factorization must use its entries again: dy then solves
// (A Θ Aᵀ) dy = r with the whole A, checked against a dense solve.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Quorvex.h"
#include "dense_problem.h"

namespace {

using testprob::Built;
using testprob::DenseProblem;

using testprob::deactivate;

TEST(RestoredLinkingRow, FullCholeskyUsesItsEntriesAgain) {
    const DenseProblem d = testprob::random_lp(2, false, 7);
    Built bp;
    testprob::build(d, bp);
    Quorvex& p = bp.p;
    p.type_comp_dy = Quorvex::FULL_CHOL;
    testing::internal::CaptureStdout();
    testprob::prepare_first_iteration(p);
    const int m = p.numCons, n = p.numVars;

    // A full factorization with linking row 0 deactivated.
    deactivate(p, 0);
    p.min_compute_s();
    p.min_KKT_residuals();
    p.min_compute_Theta();
    std::vector<double> r(m + 1), dy(m + 1, 0.0);
    for (int i = 0; i < m; ++i) r[i] = 1.0 + 0.25 * i;
    r[p.numBlockCons] = 0.0;
    p.min_compute_dy_fullchol(dy.data(), r.data(), false);

    // The starting point (every block variable at 2) puts L x_B above the
    // row's right-hand side: the row is restored.
    ASSERT_TRUE(p.min_recheck_inactivelnk(0.0));
    ASSERT_EQ(p.num_inactive_lnk, 0);
    p.min_compute_Theta();
    for (int i = 0; i < m; ++i) r[i] = 1.0 + 0.25 * i;
    p.min_compute_dy_fullchol(dy.data(), r.data(), false);
    testing::internal::GetCapturedStdout();

    // dense reference: (A Θ Aᵀ) v = r
    const std::vector<double> A = testprob::dense_A(d);
    std::vector<double> M(m * m, 0.0);
    for (int i = 0; i < m; ++i)
        for (int k = 0; k < m; ++k)
            for (int j = 0; j < n; ++j) M[i * m + k] += A[i * n + j] * p.Theta[j] * A[k * n + j];
    const std::vector<double> ref =
        testprob::dense_solve(M, std::vector<double>(r.begin(), r.begin() + m));
    for (int i = 0; i < m; ++i) EXPECT_NEAR(dy[i], ref[i], 1e-9 * (1.0 + std::fabs(ref[i]))) << i;
}

}  // namespace
