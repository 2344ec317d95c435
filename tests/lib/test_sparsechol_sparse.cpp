// The supernodal sparse path of GENERAL (M*Theta*M') and GEN_SYM_UPTR (M)
// blocks: product lists worked by hand, the factor in every slot against a
// dense Cholesky with the same pivot replacement (1e64, column scaled by
// 1e-64, NaN let through), the input checks of the symmetric form, and
// slots that share one structure.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "ExceptionQuorvex.h"
#include "MatrixQuorvex.h"
#include "test_sparsechol_reference.h"

using namespace sparsechol_test;

namespace {

// Slot S of f as a dense lower-triangular matrix in the factor's order.
Dense unpack_factor(const SparseChol& f, const double* S) {
    Dense L(f.n, f.n);
    for (int s = 0; s < f.num_super; ++s)
        for (int j = f.super_start[s]; j < f.super_start[s + 1]; ++j) {  // 1-based column
            int k = f.sub_start[s] - 1 + (j - f.super_start[s]);
            for (int p = f.lnz_start[j - 1] - 1; p < f.lnz_start[j] - 1; ++p, ++k)
                L(f.subscripts[k] - 1, j - 1) = S[p];
        }
    return L;
}

// Column Cholesky of K permuted by perm (new -> old, 0-based) with the
// replacement rule of the sparse path; counts the replaced pivots.
Dense replacing_cholesky(const Dense& K, const int* perm, int& replaced) {
    const int n = K.rows;
    Dense L(n, n);
    replaced = 0;
    for (int j = 0; j < n; ++j) {
        double d = K(perm[j], perm[j]);
        for (int k = 0; k < j; ++k) d -= L(j, k) * L(j, k);
        double scale;
        if (d <= 0.0) {
            ++replaced;
            L(j, j) = 1e64;
            scale = 1e-64;
        } else {
            L(j, j) = std::sqrt(d);
            scale = 1.0 / L(j, j);
        }
        for (int i = j + 1; i < n; ++i) {
            double s = K(perm[i], perm[j]);
            for (int k = 0; k < j; ++k) s -= L(i, k) * L(j, k);
            L(i, j) = s * scale;
        }
    }
    return L;
}

// Diagonals relatively, off-diagonal entries relative to the largest
// off-diagonal entry of their column; NaN must meet NaN.
void expect_factor_near(const Dense& L, const Dense& ref, const std::string& what) {
    for (int j = 0; j < L.cols; ++j) {
        double col = 0.0;
        for (int i = j + 1; i < L.rows; ++i)
            if (!std::isnan(ref(i, j))) col = std::max(col, std::fabs(ref(i, j)));
        for (int i = j; i < L.rows; ++i) {
            if (std::isnan(ref(i, j))) {
                EXPECT_TRUE(std::isnan(L(i, j))) << what << " (" << i << "," << j << ")";
                continue;
            }
            const double tol = 1e-12 * (i == j ? std::fabs(ref(i, j)) : col);
            EXPECT_LE(std::fabs(L(i, j) - ref(i, j)), tol) << what << " (" << i << "," << j << ")";
        }
    }
}

const double NaN = std::numeric_limits<double>::quiet_NaN();

struct FactorCase {
    std::string name;
    std::function<void(MatrixQuorvex&, Dense&, std::vector<double>&)> build;  // block, K, theta
    int replaced;  // pivots the factorization replaces
};

Dense gen_sym(std::initializer_list<std::initializer_list<double>> rows) {
    Dense K(static_cast<int>(rows.size()), static_cast<int>(rows.size()));
    int i = 0;
    for (const auto& r : rows) {
        int j = 0;
        for (double x : r) K(i, j++) = x;
        ++i;
    }
    return K;
}

const std::vector<FactorCase>& factor_cases() {
    static const std::vector<FactorCase> cases = {
        {"GeneralRandom",
         [](MatrixQuorvex& b, Dense& K, std::vector<double>& t) {
             std::mt19937 rng(11);
             Dense M = random_sparse(rng, 80, 120, 4);
             make_general(b, M);
             t = random_vector(rng, 120, 0.5, 2.0);
             K = mmt(M, t);
         },
         0},
        {"GeneralRowWithoutEntries",
         [](MatrixQuorvex& b, Dense& K, std::vector<double>& t) {
             std::mt19937 rng(12);
             Dense M = random_sparse(rng, 30, 40, 3);
             for (int k = 0; k < 40; ++k) M(17, k) = 0.0;
             make_general(b, M);
             t = random_vector(rng, 40, 0.5, 2.0);
             K = mmt(M, t);
         },
         1},
        {"GeneralZeroThetaOnARow",
         [](MatrixQuorvex& b, Dense& K, std::vector<double>& t) {
             // Row 3 alone uses columns 25 and 26, both scaled by 0: its row
             // of K is exactly zero and the other rows keep full rank.
             std::mt19937 rng(13);
             Dense R = random_sparse(rng, 25, 25, 2), M(25, 27);
             for (int i = 0; i < 25; ++i)
                 for (int k = 0; k < 25; ++k) M(i, k) = i == 3 ? 0.0 : R(i, k);
             M(3, 25) = 1.0, M(3, 26) = -2.0;
             make_general(b, M);
             t = random_vector(rng, 27, 0.5, 2.0);
             t[25] = t[26] = 0.0;
             K = mmt(M, t);
         },
         1},
        {"GenSymUptrSingular2x2",
         [](MatrixQuorvex& b, Dense& K, std::vector<double>&) {
             K = gen_sym({{1, 1}, {1, 1}});
             make_gen_sym_uptr(b, K);
         },
         1},
        {"GenSymUptrNegativeFirstDiagonal",
         [](MatrixQuorvex& b, Dense& K, std::vector<double>&) {
             // Whenever it is eliminated, its pivot is -1 minus squares.
             K = gen_sym({{-1, 2, 0, 1}, {2, 5, 1, 0}, {0, 1, 3, 0}, {1, 0, 0, 4}});
             make_gen_sym_uptr(b, K);
         },
         1},
        {"GenSymUptrNaNDiagonalPassesThrough",
         [](MatrixQuorvex& b, Dense& K, std::vector<double>&) {
             K = gen_sym({{4, 1, 0}, {1, NaN, 1}, {0, 1, 4}});
             make_gen_sym_uptr(b, K);
         },
         0},
    };
    return cases;
}

TEST(SparseFactor, MatchesDenseCholeskyWithTheSameReplacements) {
    for (const FactorCase& c : factor_cases()) {
        MatrixQuorvex b;
        Dense K;
        std::vector<double> theta;
        c.build(b, K, theta);
        const bool is_M = theta.empty();
        if (is_M)
            b.numeric_fact_M(SPRSBLKLLT);
        else
            b.numeric_fact_MMt(SPRSBLKLLT, theta.data(), 0);
        int replaced = 0;
        const Dense ref = replacing_cholesky(K, b.chol.perm, replaced);
        EXPECT_EQ(replaced, c.replaced) << c.name;
        EXPECT_EQ(b.chol.num_zero_pivots, replaced) << c.name;
        EXPECT_EQ(b.chol.num_facts_zero_pivots, replaced > 0 ? 1 : 0) << c.name;
        expect_factor_near(unpack_factor(b.chol, b.chol.slots[0]), ref, c.name);
    }
}

// A row without entries: its pivot is replaced and its solution component
// is nearly 0; the rest solves the system without that row.
TEST(SparseFactor, RowWithoutEntriesGivesAVanishingComponent) {
    std::mt19937 rng(21);
    Dense M = random_sparse(rng, 12, 15, 2);
    const int empty = 5;
    for (int k = 0; k < 15; ++k) M(empty, k) = 0.0;
    MatrixQuorvex b;
    make_general(b, M);
    std::vector<double> theta = random_vector(rng, 15, 0.5, 2.0);
    b.numeric_fact_MMt(SPRSBLKLLT, theta.data(), 0);
    EXPECT_EQ(b.chol.num_zero_pivots, 1);

    const std::vector<double> rhs = random_vector(rng, 12, -1.0, 1.0);
    std::vector<double> x = rhs;
    b.numeric_solve_MMt(x.data(), 0);
    EXPECT_LE(std::fabs(x[empty]), 1e-120);

    const Dense K = mmt(M, theta);
    Dense R(11, 11);
    std::vector<double> rr;
    for (int i = 0, ri = 0; i < 12; ++i) {
        if (i == empty) continue;
        for (int j = 0, rj = 0; j < 12; ++j)
            if (j != empty) R(ri, rj++) = K(i, j);
        rr.push_back(rhs[i]);
        ++ri;
    }
    const std::vector<double> xr = dense_solve(R, rr);
    std::vector<double> rest;
    for (int i = 0; i < 12; ++i)
        if (i != empty) rest.push_back(x[i]);
    EXPECT_LE(relative_difference(rest, xr), 1e-12);
}

// M = [2 3 0; 0 5 7; 0 0 11]: the upper triangle of M*M' is
//   (0,0) = 2*2 t0 + 3*3 t1   (0,1) = 3*5 t1
//   (1,1) = 5*5 t1 + 7*7 t2   (1,2) = 7*11 t2   (2,2) = 11*11 t2
// and rows 0 and 2 share no column, so (0,2) is not an entry.
TEST(SparsePattern, ProductListsOfMMtByHand) {
    Dense M(3, 3);
    M(0, 0) = 2, M(0, 1) = 3, M(1, 1) = 5, M(1, 2) = 7, M(2, 2) = 11;
    MatrixQuorvex b;
    make_general(b, M);
    b.symbolic_fact_MMt(SPRSBLKLLT);
    const SparseChol& f = b.chol;
    EXPECT_EQ(f.nnz, 5);
    EXPECT_EQ(f.num_prods, 7);
    EXPECT_EQ(std::vector<int>(f.prod_start, f.prod_start + 6), (std::vector<int>{0, 2, 3, 5, 6, 7}));
    EXPECT_EQ(std::vector<int>(f.prod_col, f.prod_col + 7), (std::vector<int>{0, 1, 1, 1, 2, 2, 2}));
    EXPECT_EQ(std::vector<double>(f.prod_val, f.prod_val + 7),
              (std::vector<double>{4, 9, 15, 25, 49, 77, 121}));
    EXPECT_EQ(f.nnz_L, 5);  // a path, ordered from an end: no fill
    EXPECT_EQ(f.nfill, 0);
    EXPECT_EQ(f.pat_start, nullptr);  // temporary arrays are gone
    EXPECT_EQ(f.pfa, nullptr);
    EXPECT_EQ(f.ipfa, nullptr);
}

TEST(SparsePattern, SmallestPatterns) {
    // One row: one entry, no adjacency.
    MatrixQuorvex one;
    Dense M1(1, 3);
    M1(0, 0) = 1, M1(0, 2) = 2;
    make_general(one, M1);
    one.symbolic_fact_MMt(SPRSBLKLLT);
    EXPECT_EQ(one.chol.nnz, 1);
    EXPECT_EQ(one.chol.nnz_L, 1);

    // Rows without a common column, and an empty row: the diagonal alone,
    // no product for the empty row.
    MatrixQuorvex apart;
    Dense M2(3, 3);
    M2(0, 0) = 1, M2(2, 2) = 2;
    make_general(apart, M2);
    apart.symbolic_fact_MMt(SPRSBLKLLT);
    EXPECT_EQ(apart.chol.nnz, 3);
    EXPECT_EQ(apart.chol.nnz_L, 3);
    EXPECT_EQ(apart.chol.nfill, 0);
    EXPECT_EQ(std::vector<int>(apart.chol.prod_start, apart.chol.prod_start + 4),
              (std::vector<int>{0, 1, 1, 2}));
}

// Malformed symmetric input: each row must start with its own diagonal and
// go on with strictly ascending columns right of it, inside the matrix.
TEST(SparseGenSymUptr, MalformedRowsRaiseCode8AndTheBlockStaysUsable) {
    struct Bad {
        std::string name;
        std::vector<int> rows, cols;
    };
    const std::vector<Bad> bad = {
        {"RowWithoutDiagonalFirst", {0, 2, 4, 5}, {1, 0, 1, 2, 2}},
        {"ColumnsNotAscending", {0, 3, 4, 5}, {0, 2, 1, 1, 2}},
        {"DuplicateColumn", {0, 3, 4, 5}, {0, 1, 1, 1, 2}},
        {"ColumnLeftOfDiagonal", {0, 1, 3, 4}, {0, 1, 0, 2}},
        {"ColumnOutsideTheMatrix", {0, 2, 3, 4}, {0, 3, 1, 2}},
        {"EmptyRow", {0, 2, 2, 3}, {0, 1, 2}},
        {"RowStartsInconsistentWithNz", {0, 2, 4, 4}, {0, 1, 1, 2, 2}},
    };
    for (const Bad& c : bad) {
        MatrixQuorvex b;
        int *rows, *cols;
        double* a;
        const int nz = static_cast<int>(c.cols.size());
        b.create_general_matrix_row_wise(3, 3, nz, rows, cols, a);
        b.type = GEN_SYM_UPTR;
        std::copy(c.rows.begin(), c.rows.end(), rows);
        std::copy(c.cols.begin(), c.cols.end(), cols);
        std::fill(a, a + nz, 4.0);
        try {
            b.numeric_fact_M(SPRSBLKLLT);
            ADD_FAILURE() << c.name << ": nothing raised";
        } catch (const ExceptionQuorvex& e) {
            EXPECT_EQ(e.code, ERR_ILNZ_IFILLIN_GENERAL) << c.name;
            EXPECT_EQ(e.file, "SparseCholSprsblkllt") << c.name;
        }
        EXPECT_FALSE(b.chol.sym_M_done) << c.name;
    }

    // The well-formed tridiagonal [4 1 0; 1 4 1; 0 1 4] after the same path.
    MatrixQuorvex b;
    int *rows, *cols;
    double* a;
    b.create_general_matrix_row_wise(3, 3, 5, rows, cols, a);
    b.type = GEN_SYM_UPTR;
    const int r[] = {0, 2, 4, 5}, c[] = {0, 1, 1, 2, 2};
    const double v[] = {4, 1, 4, 1, 4};
    std::copy(r, r + 4, rows);
    std::copy(c, c + 5, cols);
    std::copy(v, v + 5, a);
    b.numeric_fact_M(SPRSBLKLLT);
    std::vector<double> x = {5.0, 6.0, 5.0};  // K * (1, 1, 1)
    b.numeric_solve_M(x.data());
    for (double xi : x) EXPECT_NEAR(xi, 1.0, 1e-15);
}

// One structure, several slots: each slot is its own factor, a second
// factorization of a slot overwrites it completely, the counters add up,
// and the caller-permuted solve is the same solve in the factor's order.
TEST(SparseSlots, SharedStructureIndependentFactors) {
    std::mt19937 rng(31);
    Dense M = random_sparse(rng, 40, 60, 3);
    for (int k = 0; k < 60; ++k) M(9, k) = 0.0;  // one replaced pivot per factorization
    MatrixQuorvex b;
    make_general(b, M, 2);
    std::vector<double> t0 = random_vector(rng, 60, 0.5, 2.0);
    std::vector<double> t1 = random_vector(rng, 60, 0.1, 5.0);
    std::vector<double> t_other = random_vector(rng, 60, 0.5, 2.0);

    b.numeric_fact_MMt(SPRSBLKLLT, t_other.data(), 0);  // overwritten below
    b.numeric_fact_MMt(SPRSBLKLLT, t1.data(), 1);
    const std::vector<double> slot1(b.chol.slots[1], b.chol.slots[1] + b.chol.nnz_L);
    b.numeric_fact_MMt(SPRSBLKLLT, t0.data(), 0);
    EXPECT_EQ(std::vector<double>(b.chol.slots[1], b.chol.slots[1] + b.chol.nnz_L), slot1);
    EXPECT_EQ(b.chol.num_zero_pivots, 3);
    EXPECT_EQ(b.chol.num_facts_zero_pivots, 3);

    MatrixQuorvex fresh;
    make_general(fresh, M, 1);
    fresh.numeric_fact_MMt(SPRSBLKLLT, t0.data(), 0);
    EXPECT_EQ(std::vector<double>(b.chol.slots[0], b.chol.slots[0] + b.chol.nnz_L),
              std::vector<double>(fresh.chol.slots[0], fresh.chol.slots[0] + fresh.chol.nnz_L));

    std::vector<double> rhs = random_vector(rng, 40, -1.0, 1.0);
    rhs[9] = 0.0;  // row 9 of K is zero: keep the system consistent
    std::vector<double> x0 = rhs, x1 = rhs;
    b.numeric_solve_MMt(x0.data(), 0);
    b.numeric_solve_MMt(x1.data(), 1);
    EXPECT_LE(relative_residual(mmt(M, t0), x0, rhs), 1e-12);
    EXPECT_LE(relative_residual(mmt(M, t1), x1, rhs), 1e-12);
    EXPECT_GT(relative_difference(x0, x1), 1e-3);

    std::vector<double> w(40), x(40);
    for (int c = 0; c < 40; ++c) w[c] = rhs[b.chol.perm[c]];
    b.chol.numeric_solve_MMt_sprsblkllt(w.data(), 1, CALLER_PERMUTES);
    for (int i = 0; i < 40; ++i) x[i] = w[b.chol.inv_perm[i]];
    EXPECT_EQ(x, x1);
}

}  // namespace
