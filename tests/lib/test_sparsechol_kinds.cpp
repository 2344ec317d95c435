// Factor and solve M*Theta*M' (or M itself) for every storage type that has
// a factorization, against a dense solve of the same matrix built here from
// the block's own data: relative residual and distance to the dense
// solution both <= 1e-12. Theta has zeros wherever the matrix stays
// positive definite without them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "MatrixQuorvex.h"
#include "test_sparsechol_reference.h"

using namespace sparsechol_test;

namespace {

// A block together with its dense reference. The block is held by pointer, so a Built can be
// returned by value by moving the pointer, while the block itself stays where it was created.
// Whether theta is empty is what later selects the M or the M*Theta*M' entries.
struct Built {
    std::unique_ptr<MatrixQuorvex> block = std::make_unique<MatrixQuorvex>();
    Dense K;                    // the matrix that is factored
    std::vector<double> theta;  // empty for the M kinds
};

// The name becomes part of the test name, so it has to be unique and made of letters, digits or
// underscores. `build` draws its numbers from the generator passed in, which makes a case
// repeatable.
struct KindCase {
    std::string name;
    std::function<Built(std::mt19937&)> build;
};

// Theta over ncols columns in [0.5, 2], zero on every third column from
// `first_zero` on.
std::vector<double> theta_with_zeros(std::mt19937& rng, int ncols, int first_zero) {
    std::vector<double> t = random_vector(rng, ncols, 0.5, 2.0);
    // For example, ncols = 10 and first_zero = 4 set entries 4 and 7 to zero; with first_zero >=
    // ncols nothing is changed.
    for (int k = first_zero; k < ncols; k += 3) t[k] = 0.0;
    return t;
}

Built general(std::mt19937& rng, int m, int ncols, int extra) {
    Built r;
    Dense M = random_sparse(rng, m, ncols, extra);
    make_general(*r.block, M);
    r.theta = theta_with_zeros(rng, ncols, m);  // the columns k < m keep rank
    r.K = mmt(M, r.theta);
    return r;
}

// DENSE_DIAG_DIAG [F D1 D2]; scalar parts when s1 / s2 are nonzero.
Built dense_diag_diag(std::mt19937& rng, int m, int c, bool d1, bool d2, double s1, double s2) {
    Built r;
    double *F, *v1, *v2;
    r.block->create_dense_diag_diag_matrix(m, c, F, d1, d2, v1, v2, s1, s2);
    // The columns are laid out as F in 0 .. c-1, D1 in c .. c+m-1 and D2 after that. D2 is counted
    // only together with D1, and theta follows the same layout.
    Dense M(m, c + (d1 ? m : 0) + (d1 && d2 ? m : 0));
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    // F is stored by columns, entry (i, k) at i + m*k. Each value is drawn once and written to
    // both the block and the dense copy, so the two cannot differ.
    for (int k = 0; k < c; ++k)
        for (int i = 0; i < m; ++i) M(i, k) = F[i + static_cast<size_t>(m) * k] = u(rng);
    if (d1)
        for (int i = 0; i < m; ++i) {
            // A nonzero scalar serves the whole diagonal and v1 is then not touched. Otherwise the
            // entries lie between 0.5 and 1.5, well away from zero, because D1 is the part that
            // keeps K positive definite.
            const double x = s1 != 0.0 ? s1 : (v1[i] = 1.0 + u(rng) * 0.5);
            M(i, c + i) = x;
        }
    if (d1 && d2)
        for (int i = 0; i < m; ++i) {
            // Unlike D1, these entries may be of either sign or close to zero; D2 only adds a
            // nonnegative term to the diagonal of K.
            const double x = s2 != 0.0 ? s2 : (v2[i] = u(rng));
            M(i, c + m + i) = x;
        }
    // With D1 the dense columns may carry zero scalings.
    r.theta = d1 ? theta_with_zeros(rng, M.cols, 0) : random_vector(rng, M.cols, 0.5, 2.0);
    // Overwrites the zeros that fell on the D1 columns with 0.5, 0.75, 1 or 1.25, so D1*Theta*D1'
    // is positive on the whole diagonal whatever happens to F and D2. Without D1 the scalings are
    // all positive and F alone must have full row rank, as with 5 rows and 8 columns.
    if (d1)
        for (int i = 0; i < m; ++i) r.theta[c + i] = 0.5 + 0.25 * (i % 4);
    r.K = mmt(M, r.theta);
    return r;
}

// A function-local static rather than a global, so the table exists whenever it is first asked
// for, including when the test suite is instantiated.
const std::vector<KindCase>& kind_cases() {
    static const std::vector<KindCase> cases = {
        {"GeneralRandom", [](std::mt19937& g) { return general(g, 150, 220, 3); }},
        {"GeneralWideRows", [](std::mt19937& g) { return general(g, 40, 45, 12); }},
        {"GeneralOneRow", [](std::mt19937& g) { return general(g, 1, 4, 2); }},
        {"GeneralRowsWithoutCommonColumn",
         [](std::mt19937& g) {
             // [a 0 0; 0 b 0; 0 0 c] in rows 0 and 2 plus a coupled row 1.
             Built r;
             // Row 0 shares no column with the others, so its off-diagonal entries in K are zero.
             // Rows 1 and 2 meet in column 3 and give K(1,2) = -0.5 * theta[3].
             Dense M(3, 4);
             M(0, 0) = 2.0;
             M(1, 1) = 1.5;
             M(1, 3) = -0.5;
             M(2, 2) = 3.0;
             M(2, 3) = 1.0;
             make_general(*r.block, M);
             r.theta = random_vector(g, 4, 0.5, 2.0);
             r.K = mmt(M, r.theta);
             return r;
         }},
        {"Identity",
         [](std::mt19937& g) {
             Built r;
             r.block->create_identity_matrix(7);
             // K is diag(theta) here, so no scaling may be zero.
             r.theta = random_vector(g, 7, 0.5, 2.0);
             Dense M(7, 7);
             for (int i = 0; i < 7; ++i) M(i, i) = 1.0;
             r.K = mmt(M, r.theta);
             return r;
         }},
        {"IdtyIdty",
         [](std::mt19937& g) {
             Built r;
             r.block->create_idty_idty_matrix(6);
             r.theta = random_vector(g, 12, 0.5, 2.0);
             // K(i,i) is theta[i] + theta[6+i]; for i = 0 it is theta[6] alone.
             for (int i = 0; i < 6; i += 2) r.theta[i] = 0.0;  // second half keeps it positive
             Dense M(6, 12);
             for (int i = 0; i < 6; ++i) M(i, i) = M(i, 6 + i) = 1.0;
             r.K = mmt(M, r.theta);
             return r;
         }},
        {"Diagonal",
         [](std::mt19937& g) {
             Built r;
             double* d;
             r.block->create_diagonal_matrix(8, d);
             Dense M(8, 8);
             // The entries alternate in sign: 0.5, -1.5, 2.5 and so on. K contains d*d*theta, so
             // the sign must drop out of the factor.
             for (int i = 0; i < 8; ++i) M(i, i) = d[i] = (i % 2 ? -1.0 : 1.0) * (0.5 + i);
             r.theta = random_vector(g, 8, 0.5, 2.0);
             r.K = mmt(M, r.theta);
             return r;
         }},
        {"DiagDiag",
         [](std::mt19937& g) {
             Built r;
             double *d1, *d2;
             r.block->create_diag_diag_matrix(5, d1, d2);
             Dense M(5, 10);
             for (int i = 0; i < 5; ++i) {
                 M(i, i) = d1[i] = 1.0 + i;
                 // Row 2 has no second part: d2[2] is zero and so is its scaling theta[5 + 2] set
                 // below. Its pivot is then 3 * 3 * theta[2], from the first part alone.
                 M(i, 5 + i) = d2[i] = i == 2 ? 0.0 : -0.5 * i;
             }
             r.theta = random_vector(g, 10, 0.5, 2.0);
             r.theta[7] = 0.0;
             r.K = mmt(M, r.theta);
             return r;
         }},
        {"DenseDiagDiagVectors",
         [](std::mt19937& g) { return dense_diag_diag(g, 9, 4, true, true, 0.0, 0.0); }},
        {"DenseDiagDiagScalars",
         [](std::mt19937& g) { return dense_diag_diag(g, 7, 3, true, true, 1.5, -2.0); }},
        {"DenseDiagDiagFirstPartOnly",
         [](std::mt19937& g) { return dense_diag_diag(g, 6, 2, true, false, 0.0, 0.0); }},
        {"DenseOnly", [](std::mt19937& g) { return dense_diag_diag(g, 5, 8, false, false, 0, 0); }},
        {"DiagonalAsM",
         [](std::mt19937&) {
             Built r;
             double* d;
             r.block->create_diagonal_matrix(6, d);
             r.K = Dense(6, 6);
             // M itself is factored, so the entries must be positive, here 0.25 to 5.25. theta
             // stays empty, which marks the case as an M kind.
             for (int i = 0; i < 6; ++i) r.K(i, i) = d[i] = 0.25 + i;
             return r;
         }},
        {"GenSymUptr",
         [](std::mt19937& g) {
             // 2-D Laplacian of a 7 x 6 grid plus a random diagonal.
             Built r;
             const int nx = 7, ny = 6, n = nx * ny;
             r.K = Dense(n, n);
             std::vector<double> shift = random_vector(g, n, 0.1, 1.0);
             for (int y = 0; y < ny; ++y)
                 for (int x = 0; x < nx; ++x) {
                     // Nodes are numbered along x first, so the neighbours of i are i + 1 and i +
                     // nx; the two bounds checks keep the end of one grid row from being linked to
                     // the start of the next. The diagonal exceeds 4 and at most four entries of
                     // -1 share its row, so K is strictly diagonally dominant and positive
                     // definite.
                     const int i = y * nx + x;
                     r.K(i, i) = 4.0 + shift[i];
                     if (x + 1 < nx) r.K(i, i + 1) = r.K(i + 1, i) = -1.0;
                     if (y + 1 < ny) r.K(i, i + nx) = r.K(i + nx, i) = -1.0;
                 }
             make_gen_sym_uptr(*r.block, r.K);
             return r;
         }},
        {"GenSymUptrRandom",
         [](std::mt19937& g) {
             Built r;
             Dense M = random_sparse(g, 50, 70, 3);
             // The product is formed densely and then handed over as the matrix M. Its scalings
             // are a temporary and are not put in r.theta, so the case still goes through the M
             // entries.
             r.K = mmt(M, random_vector(g, 70, 0.5, 2.0));
             make_gen_sym_uptr(*r.block, r.K);
             return r;
         }},
        {"TridiagShift1",
         [](std::mt19937& g) {
             Built r;
             // Every diagonal entry is at least 3 and a row has at most two couplings of size up
             // to 1, so the matrix is positive definite for any draw. The off-diagonal has 10 - 1
             // = 9 entries.
             std::vector<double> d = random_vector(g, 10, 3.0, 4.0), e = random_vector(g, 9, -1, 1);
             make_tridiag_shifted(*r.block, d, e, 1);
             r.K = tridiag_shifted_dense(d, e, 1);
             return r;
         }},
        {"TridiagShift4",
         [](std::mt19937& g) {
             Built r;
             // Shift 4 couples i with i + 4, which leaves 11 - 4 = 7 entries.
             std::vector<double> d = random_vector(g, 11, 3.0, 4.0), e = random_vector(g, 7, -1, 1);
             make_tridiag_shifted(*r.block, d, e, 4);
             r.K = tridiag_shifted_dense(d, e, 4);
             return r;
         }},
        {"TridiagShiftN",
         [](std::mt19937& g) {
             // shift = n: no off-diagonal, the factor is the diagonal itself.
             Built r;
             std::vector<double> d = random_vector(g, 5, 1.0, 4.0);
             make_tridiag_shifted(*r.block, d, {}, 5);
             r.K = tridiag_shifted_dense(d, {}, 5);
             return r;
         }},
    };
    return cases;
}

class FactorKind : public ::testing::TestWithParam<size_t> {};

TEST_P(FactorKind, SolveMatchesDenseReference) {
    const KindCase& c = kind_cases()[GetParam()];
    // The seed depends on the position in the table, so a case gives the same numbers when run
    // alone. Inserting a case before others changes the data of those that follow.
    std::mt19937 rng(1234 + static_cast<unsigned>(GetParam()));
    Built r = c.build(rng);
    MatrixQuorvex& b = *r.block;
    const bool is_M = r.theta.empty();
    const int m = r.K.rows;
    // Stops the test on a mismatch, because the vectors below get their length from the reference
    // and the solve works on them through a bare pointer.
    ASSERT_EQ(b.m, m);

    // Two right-hand sides with one factorization, then a second
    // factorization of the same slot with the same data.
    for (int round = 0; round < 2; ++round) {
        // The second round factors into storage that already has a factor. Results that were added
        // to the old values instead of replacing them would show up here.
        if (is_M)
            b.numeric_fact_M(SPRSBLKLLT);
        else
            b.numeric_fact_MMt(SPRSBLKLLT, r.theta.data(), 0);
        for (int rhs = 0; rhs < 2; ++rhs) {
            const std::vector<double> rhs_b = random_vector(rng, m, -1.0, 1.0);
            // The solve overwrites its argument, so the right-hand side is kept apart for the
            // residual and the dense solve.
            std::vector<double> x = rhs_b;
            if (is_M)
                b.numeric_solve_M(x.data());
            else
                b.numeric_solve_MMt(x.data(), 0);
            EXPECT_LE(relative_residual(r.K, x, rhs_b), 1e-12) << c.name;
            EXPECT_LE(relative_difference(x, dense_solve(r.K, rhs_b)), 1e-12) << c.name;
        }
    }
    EXPECT_EQ(b.chol.num_zero_pivots, 0) << c.name;
    EXPECT_EQ(b.chol.num_facts_zero_pivots, 0) << c.name;
    EXPECT_EQ(is_M ? b.chol.sym_M_done : b.chol.sym_MMt_done, true);
    // Fill can add entries to the factor but not remove them; equality is allowed because some
    // kinds have no fill, such as the diagonal ones.
    EXPECT_GE(b.chol.nnz_L, b.chol.nnz);
}

// The range is half open and taken from the table size, so a case added to the table is run
// without a change here.
INSTANTIATE_TEST_SUITE_P(AllStorageTypes, FactorKind,
                         ::testing::Range<size_t>(0, kind_cases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return kind_cases()[info.param].name;
                         });

}  // namespace
