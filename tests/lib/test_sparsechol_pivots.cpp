// Pivot replacement of the closed-form, dense and shifted-tridiagonal kinds,
// and the dense Cholesky mydpotf2 against LAPACK.
//   diagonal kinds: a pivot <= 0 becomes 1e128 and is counted, NaN is kept;
//   dense (mydpotf2): a pivot <= 0 or NaN becomes 1e64, the rest of its
//   column is scaled by 1e-64, counted;
//   shifted tridiagonal: nothing is tested or counted.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "MatrixQuorvex.h"
#include "supernodal/mydpotf2.h"
#include "test_sparsechol_reference.h"

extern "C" {
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info, size_t);
void dpotf2_(const char* uplo, const int* n, double* a, const int* lda, int* info, size_t);
}

using namespace sparsechol_test;

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();

struct DiagonalPivotCase {
    std::string name;
    std::function<void(MatrixQuorvex&)> create;  // also fills the block's data
    std::vector<double> theta;                   // empty: factor M itself
    std::vector<double> pivots;                  // expected slot contents
    int replaced;
};

const std::vector<DiagonalPivotCase>& diagonal_pivot_cases() {
    static const std::vector<DiagonalPivotCase> cases = {
        {"Identity", [](MatrixQuorvex& b) { b.create_identity_matrix(5); },
         {1.0, 0.0, -2.0, NaN, 3.0}, {1.0, 1e128, 1e128, NaN, 3.0}, 2},
        {"IdtyIdty", [](MatrixQuorvex& b) { b.create_idty_idty_matrix(3); },
         {1.0, 0.0, -1.0, 2.0, 0.0, 1.0}, {3.0, 1e128, 1e128}, 2},
        {"Diagonal",
         [](MatrixQuorvex& b) {
             double* d;
             b.create_diagonal_matrix(3, d);
             d[0] = 2.0, d[1] = 0.0, d[2] = 1.0;
         },
         {1.0, 5.0, 0.0}, {4.0, 1e128, 1e128}, 2},
        {"DiagDiagNaNKept",
         [](MatrixQuorvex& b) {
             double *d1, *d2;
             b.create_diag_diag_matrix(2, d1, d2);
             d1[0] = 1.0, d1[1] = 0.0, d2[0] = 0.0, d2[1] = 3.0;
         },
         {2.0, 7.0, 1.0, NaN}, {2.0, NaN}, 0},
        {"DiagonalAsM",
         [](MatrixQuorvex& b) {
             double* d;
             b.create_diagonal_matrix(3, d);
             d[0] = -1.0, d[1] = 0.5, d[2] = 0.0;
         },
         {}, {1e128, 0.5, 1e128}, 2},
    };
    return cases;
}

void expect_same(double expected, double actual, const std::string& what) {
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(actual)) << what;
    else
        EXPECT_EQ(expected, actual) << what;
}

TEST(DiagonalKindPivots, ReplacedStoredAndCountedPerFactorization) {
    for (const DiagonalPivotCase& c : diagonal_pivot_cases()) {
        MatrixQuorvex b;
        c.create(b);
        std::vector<double> theta = c.theta;
        const bool is_M = theta.empty();
        for (int call = 1; call <= 2; ++call) {
            if (is_M)
                b.numeric_fact_M(SPRSBLKLLT);
            else
                b.numeric_fact_MMt(SPRSBLKLLT, theta.data(), 0);
            const double* slot = is_M ? b.chol.lnz : b.chol.slots[0];
            for (size_t i = 0; i < c.pivots.size(); ++i)
                expect_same(c.pivots[i], slot[i], c.name + " pivot " + std::to_string(i));
            // The counters accumulate over factorizations.
            EXPECT_EQ(b.chol.num_zero_pivots, call * c.replaced) << c.name;
            EXPECT_EQ(b.chol.num_facts_zero_pivots, c.replaced > 0 ? call : 0) << c.name;
        }
        // The solve divides by the stored pivots: x_i * 1e-128 where replaced.
        std::vector<double> x(c.pivots.size(), 2.0);
        if (is_M)
            b.numeric_solve_M(x.data());
        else
            b.numeric_solve_MMt(x.data(), 0);
        for (size_t i = 0; i < x.size(); ++i) expect_same(2.0 / c.pivots[i], x[i], c.name);
    }
}

// K = [1 2 3; 2 1 0; 3 0 10]: the second pivot is 1 - 4 = -3, replaced by
// 1e64 with the entry below it scaled by 1e-64; the third is then exactly 1.
TEST(Mydpotf2, ReplacesNegativePivotAndScalesItsColumn) {
    double A[9] = {1, 2, 3, 2, 1, 0, 3, 0, 10};  // column-major
    int info = -7;
    supernodal::mydpotf2("L", 3, A, 3, info);
    EXPECT_EQ(info, 1);
    EXPECT_EQ(A[0], 1.0);
    EXPECT_EQ(A[1], 2.0);
    EXPECT_EQ(A[2], 3.0);
    EXPECT_EQ(A[4], 1e64);
    EXPECT_EQ(A[5], (0.0 - 3.0 * 2.0) * (1.0 / 1e64));
    EXPECT_EQ(A[8], 1.0);
    EXPECT_EQ(A[3], 2.0);  // upper triangle untouched
    EXPECT_EQ(A[6], 3.0);
}

// Unlike the supernodal column factorization, a NaN pivot is replaced.
TEST(Mydpotf2, ReplacesNaNPivotAndCountsIt) {
    double A[4] = {NaN, 1.0, 1.0, 4.0};
    int info = 0;
    supernodal::mydpotf2("l", 2, A, 2, info);
    EXPECT_EQ(info, 1);
    EXPECT_EQ(A[0], 1e64);
    EXPECT_EQ(A[1], 1.0 * (1.0 / 1e64));
    EXPECT_EQ(A[3], 2.0);
}

TEST(Mydpotf2, OrderZeroReturnsAtOnce) {
    int info = -1;
    supernodal::mydpotf2("L", 0, nullptr, 1, info);
    EXPECT_EQ(info, 0);
}

// On symmetric positive definite input it is LAPACK's unblocked dpotf2 (same
// BLAS calls, so bit for bit) and agrees with dpotrf to rounding.
TEST(Mydpotf2, AgreesWithLapackOnPositiveDefiniteInput) {
    std::mt19937 rng(77);
    for (const char* uplo : {"L", "U"}) {
        for (int n : {1, 2, 5, 17, 40, 70}) {
            const int lda = n + 3;
            Dense B(n, n);
            for (double& x : B.v) x = std::uniform_real_distribution<double>(-1, 1)(rng);
            std::vector<double> A(static_cast<size_t>(lda) * n, -99.0);
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    double s = i == j ? n : 0.0;
                    for (int k = 0; k < n; ++k) s += B(i, k) * B(j, k);
                    A[i + static_cast<size_t>(lda) * j] = s;
                }
            std::vector<double> mine = A, unblocked = A, blocked = A;
            int info = -1, info_u = -1, info_b = -1;
            supernodal::mydpotf2(uplo, n, mine.data(), lda, info);
            dpotf2_(uplo, &n, unblocked.data(), &lda, &info_u, 1);
            dpotrf_(uplo, &n, blocked.data(), &lda, &info_b, 1);
            ASSERT_EQ(info, 0);
            ASSERT_EQ(info_u, 0);
            ASSERT_EQ(info_b, 0);
            double scale = 0.0, diff = 0.0;
            for (size_t p = 0; p < A.size(); ++p) {
                scale = std::max(scale, std::fabs(blocked[p]));
                diff = std::max(diff, std::fabs(mine[p] - blocked[p]));
            }
            EXPECT_EQ(mine, unblocked) << uplo << " n=" << n;
            EXPECT_LE(diff, 1e-13 * scale) << uplo << " n=" << n;
        }
    }
}

// F = [1 0; 0 1; 1 1], Theta = 1: K = F F' = [1 0 1; 0 1 1; 1 1 2] is
// singular in its last column only: pivot 3 is 2 - 1 - 1 = 0 exactly.
TEST(DenseKindPivots, SingularLastColumnIsReplacedAndTheSolveProceeds) {
    MatrixQuorvex b;
    double *F, *v1, *v2;
    b.create_dense_diag_diag_matrix(3, 2, F, false, false, v1, v2, 0.0, 0.0);
    const double f[6] = {1, 0, 1, 0, 1, 1};  // column-major
    std::copy(f, f + 6, F);
    std::vector<double> theta = {1.0, 1.0};
    b.numeric_fact_MMt(SPRSBLKLLT, theta.data(), 0);
    const double* L = b.chol.slots[0];
    EXPECT_EQ(L[8], 1e64);
    EXPECT_EQ(b.chol.num_zero_pivots, 1);
    EXPECT_EQ(b.chol.num_facts_zero_pivots, 1);

    // The solve of K z = (1, 1, 2) (consistent: z = (1, 1, 0) + t(1, 1, -1))
    // returns the solution with a vanishing component along the last pivot.
    std::vector<double> x = {1.0, 1.0, 2.0};
    b.numeric_solve_MMt(x.data(), 0);
    EXPECT_NEAR(x[0], 1.0, 1e-15);
    EXPECT_NEAR(x[1], 1.0, 1e-15);
    EXPECT_LE(std::fabs(x[2]), 1e-100);
}

// DENSE_DIAG_DIAG with has_diag2 but not has_diag1: neither part is added.
TEST(DenseKindPivots, SecondDiagonalPartCountsOnlyWithTheFirst) {
    MatrixQuorvex b;
    double *F, *v1, *v2;
    b.create_dense_diag_diag_matrix(2, 2, F, false, true, v1, v2, 0.0, 5.0);
    const double f[4] = {2, 0, 1, 1};
    std::copy(f, f + 4, F);
    std::vector<double> theta = {1.0, 1.0, 9.0, 9.0};  // the extra values are never read
    b.numeric_fact_MMt(SPRSBLKLLT, theta.data(), 0);
    EXPECT_EQ(b.chol.diag2_sq, nullptr);
    // K = [5 1; 1 1]: L = [sqrt5 0; 1/sqrt5 sqrt(1 - 1/5)].
    const double* L = b.chol.slots[0];
    EXPECT_DOUBLE_EQ(L[0], std::sqrt(5.0));
    EXPECT_DOUBLE_EQ(L[1], 1.0 / std::sqrt(5.0));
    EXPECT_DOUBLE_EQ(L[3], std::sqrt(0.8));
}

// The shifted-tridiagonal factorization tests nothing: a zero d_0 gives
// infinite and NaN values and no count.
TEST(TridiagShiftedPivots, ZeroDiagonalIsNeitherReplacedNorCounted) {
    MatrixQuorvex b;
    make_tridiag_shifted(b, {0.0, 1.0, 2.0}, {1.0, 1.0}, 1);
    b.numeric_fact_M(SPRSBLKLLT);
    EXPECT_EQ(b.chol.num_zero_pivots, 0);
    EXPECT_EQ(b.chol.num_facts_zero_pivots, 0);
    EXPECT_TRUE(std::isinf(b.chol.lnz[3]));  // e_0 / d_0
    std::vector<double> x = {1.0, 1.0, 1.0};
    b.numeric_solve_M(x.data());
    EXPECT_FALSE(std::isfinite(x[0]));
}

}  // namespace
