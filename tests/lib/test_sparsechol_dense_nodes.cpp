// Ordering of matrices with dense rows: the dense nodes are numbered last,
// the rest keeps a fill-free ordering, and the factor solves the system of
// a dense reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "MatrixQuorvex.h"
#include "test_sparsechol_reference.h"

namespace {

using namespace sparsechol_test;

// A block-angular M: k blocks of 3 x 5 (dense), then 3 linking rows over
// every column; M*M' is block diagonal with 3 x 3 blocks plus 3 dense rows.
TEST(SparseDenseNodes, LinkingRowsOrderedLastWithoutExtraFill) {
    const int k = 100, mb = 3, nb = 5, l = 3;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0.5, 1.5);
    Dense M(k * mb + l, k * nb);
    for (int b = 0; b < k; ++b)
        for (int i = 0; i < mb; ++i)
            for (int j = 0; j < nb; ++j) M(b * mb + i, b * nb + j) = u(rng) + (i == j ? 2.0 : 0.0);
    for (int r = 0; r < l; ++r)
        for (int j = 0; j < k * nb; ++j)
            if ((j + r) % 2 == 0 || j % nb == r) M(k * mb + r, j) = u(rng);
    const int n = M.rows;

    MatrixQuorvex block;
    make_general(block, M);
    std::vector<double> theta = random_vector(rng, M.cols, 0.1, 3.0);
    block.numeric_fact_MMt(SPRSBLKLLT, theta.data(), 0);

    // the three linking rows take the last three positions
    std::vector<int> last(block.chol.perm + n - l, block.chol.perm + n);
    std::sort(last.begin(), last.end());
    EXPECT_EQ(last, (std::vector<int>{n - 3, n - 2, n - 1}));
    // no fill beyond the dense 3 x 3 blocks and the dense linking rows
    EXPECT_EQ(block.chol.nnz_L, k * (mb * (mb + 1) / 2 + mb * l) + l * (l + 1) / 2);

    std::vector<double> rhs = random_vector(rng, n, -1.0, 1.0), x = rhs;
    block.numeric_solve_MMt(x.data(), 0);
    const Dense K = mmt(M, theta);
    EXPECT_LE(relative_residual(K, x, rhs), 1e-12);
    EXPECT_LE(relative_difference(x, dense_solve(K, rhs)), 1e-9);
}

// Every node dense: nothing is left for the minimum degree; the nodes keep
// their order and the factor is the dense one.
TEST(SparseDenseNodes, AllNodesDense) {
    const int n = 120;
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-0.5, 0.5);
    Dense K(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) K(i, j) = K(j, i) = (i == j) ? n : u(rng);
    MatrixQuorvex block;
    make_gen_sym_uptr(block, K);
    block.numeric_fact_M(SPRSBLKLLT);
    for (int c = 0; c < n; ++c) EXPECT_EQ(block.chol.perm[c], c);
    EXPECT_EQ(block.chol.nnz_L, n * (n + 1) / 2);
    std::vector<double> rhs = random_vector(rng, n, -1.0, 1.0), x = rhs;
    block.numeric_solve_M(x.data());
    EXPECT_LE(relative_residual(K, x, rhs), 1e-13);
}

}  // namespace
