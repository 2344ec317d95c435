// Numeric phase: update kernels against a plain reference (bit for bit),
// factor and solve against a dense Cholesky and by residuals, pivot
// replacement, the strict mode and the work-size flags.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <numeric>
#include <thread>

#include "sn_test_util.h"

namespace {

using sntest::Graph;
using sntest::from_edges;
using sntest::identity;
using sntest::SymMatrix;
using sntest::Symbolic;

// Dense symmetric matrix (row-major, n x n) on the nonzeros given.
SymMatrix from_dense(int n, const std::vector<double>& a)
{
    SymMatrix m;
    m.n = n;
    m.cols.resize(n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            if (a[i * n + j] != 0.0 || i == j) m.cols[j].push_back({i, a[i * n + j]});
    return m;
}

Graph pattern_of(const SymMatrix& m)
{
    Graph g(m.n);
    for (int j = 0; j < m.n; ++j)
        for (const auto& e : m.cols[j]) g.add_edge(e.first, j);
    return g;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// ---------------------------------------------------------------------------
// Update kernels.
//
// Reference: for each target value, subtract the products one source
// column at a time in ascending order, each rounded on its own.
TEST(SupernodalKernels, BlockAndColumnKernelsMatchPlainLoopsBitForBit)
{
    struct Case {
        int m, n, q, ldy;
    };
    const std::vector<Case> cases = {
        {7, 5, 3, 9}, {8, 4, 8, 8}, {9, 9, 9, 12}, {6, 1, 2, 6},  {5, 2, 9, 7},
        {1, 3, 1, 1}, {4, 0, 3, 4}, {0, 3, 2, 2},  {6, 3, 0, 6},  {13, 7, 6, 13},
        {12, 8, 1, 12}, {3, 6, 5, 3}, {10, -2, 4, 10}, {17, 11, 10, 20},
    };
    std::mt19937 rng(123);
    std::uniform_real_distribution<double> val(-1.0, 1.0);
    for (const Case& c : cases) {
        SCOPED_TRACE("m=" + std::to_string(c.m) + " n=" + std::to_string(c.n) +
                     " q=" + std::to_string(c.q));
        // Source columns of different stored lengths (>= m) one after another.
        const int ncols = std::max(c.n, 0);
        std::vector<int> xpnt(ncols + 1);
        xpnt[0] = 1;
        for (int k = 0; k < ncols; ++k) xpnt[k + 1] = xpnt[k] + std::max(c.m, 0) + (k % 3);
        std::vector<double> x(xpnt[ncols] + 1);
        for (double& v : x) v = val(rng);
        // X_k(r) = x(xpnt(k+1) - m + r - 1), all 1-based.
        auto X = [&](int k, int r) { return x[xpnt[k] - c.m + r - 2]; };

        // Block kernel: target trapezoid with columns of lengths ldy, ldy-1, ...
        const int ytotal = std::max(c.ldy, 1) * std::max(c.q, 1) + 5;
        std::vector<double> y(ytotal), yref(ytotal);
        for (double& v : y) v = val(rng);
        yref = y;
        const int t = std::min(c.m, c.q);
        int start = 0;
        for (int j = 1; j <= t; ++j) {
            for (int r = j; r <= c.m; ++r)
                for (int k = 1; k <= c.n; ++k) {
                    const double p = X(k, r) * X(k, j);
                    yref[start + r - j] = yref[start + r - j] - p;
                }
            start += c.ldy - j + 1;
        }
        supernodal::mmpy4(c.m, c.n, c.q, xpnt.data(), x.data(), y.data(), c.ldy);
        for (int i = 0; i < ytotal; ++i) ASSERT_TRUE(same_bits(y[i], yref[i])) << "y(" << i << ")";

        // Column kernel.
        std::vector<double> v(std::max(c.m, 1) + 3), vref;
        for (double& e : v) e = val(rng);
        vref = v;
        for (int r = 1; r <= c.m; ++r)
            for (int k = 1; k <= c.n; ++k) {
                const double p = X(k, r) * X(k, 1);
                vref[r - 1] = vref[r - 1] - p;
            }
        supernodal::smxpy4(c.m, c.n, v.data(), xpnt.data(), x.data());
        for (size_t i = 0; i < v.size(); ++i) ASSERT_TRUE(same_bits(v[i], vref[i])) << "v(" << i << ")";
    }
}

// ---------------------------------------------------------------------------
// Factor and solve.

struct FactorCase {
    const char* name;
    Graph g;
    bool dense_check;  // compare with a dense Cholesky (small cases)
};

void check_factor_and_solve(const FactorCase& c, unsigned seed)
{
    SCOPED_TRACE(c.name);
    const Symbolic s = sntest::analyse(c.g);
    const SymMatrix a = sntest::random_spd(c.g, seed);
    const sntest::NumericResult f = sntest::factor(s, a);
    ASSERT_EQ(f.iflag, 0);

    if (c.dense_check) {
        const auto ld = sntest::dense_cholesky(s, a);
        const auto ls = sntest::dense_factor(s, f.lnz);
        std::vector<std::vector<char>> in_structure(s.n, std::vector<char>(s.n, 0));
        for (int j = 1; j <= s.n; ++j)
            for (int i : sntest::column_rows(s, j)) in_structure[i - 1][j - 1] = 1;
        for (int j = 0; j < s.n; ++j)
            for (int i = j; i < s.n; ++i) {
                const double tol = 1e-12 * std::max(1.0, std::fabs(ld[j][j]));
                ASSERT_NEAR(ls[i][j], ld[i][j], tol) << "L(" << i << "," << j << ")";
                // Outside the symbolic structure the dense factor is exactly 0.
                if (!in_structure[i][j]) {
                    ASSERT_EQ(ld[i][j], 0.0) << "L(" << i << "," << j << ")";
                }
            }
    }

    std::mt19937 rng(seed + 1);
    std::uniform_real_distribution<double> val(-1.0, 1.0);
    std::vector<double> xtrue(s.n);
    for (double& v : xtrue) v = val(rng);
    const std::vector<double> b = sntest::multiply(a, xtrue);
    const std::vector<double> x = sntest::solve(s, f.lnz, b);
    std::vector<double> r = sntest::multiply(a, x);
    for (int i = 0; i < s.n; ++i) r[i] -= b[i];
    const double rel = sntest::norm_inf(r) /
                       (sntest::matrix_norm_inf(a) * sntest::norm_inf(x) + sntest::norm_inf(b));
    EXPECT_LE(rel, 1e-12);
}

TEST(SupernodalFactor, SmallPatternsAgreeWithDenseCholesky)
{
    const std::vector<FactorCase> cases = {
        {"single", sntest::edgeless_graph(1), true},
        {"diagonal", sntest::edgeless_graph(9), true},
        {"band", sntest::band_graph(150, 6), true},
        {"arrow", sntest::arrow_graph(120, 4), true},
        {"grid", sntest::grid_graph(14, 12), true},
        {"random", sntest::random_graph(200, 6.0, 31), true},
        {"normal equations", sntest::normal_eq_graph(160, 240, 4, 32), true},
        {"dense", sntest::band_graph(60, 59), true},
    };
    unsigned seed = 100;
    for (const FactorCase& c : cases) check_factor_and_solve(c, seed++);
}

TEST(SupernodalFactor, LargerPatternsSolveToSmallResidual)
{
    const std::vector<FactorCase> cases = {
        {"band n=2000", sntest::band_graph(2000, 10), false},
        {"arrow n=1500", sntest::arrow_graph(1500, 6), false},
        {"grid 50x50", sntest::grid_graph(50, 50), false},
        {"random n=3000", sntest::random_graph(3000, 5.0, 41), false},
        {"normal equations n=1200", sntest::normal_eq_graph(1200, 2000, 4, 42), false},
    };
    unsigned seed = 200;
    for (const FactorCase& c : cases) check_factor_and_solve(c, seed++);
}

// One fixture per update path of the left-looking factorization, each in
// the natural order and compared with the dense factor:
//  * same rows: supernode {1,2} with rows 1 2 3 4 updates {3,4} whose rows
//    are 3 4 (a 4x4 dense block split by a leaf).
//  * contiguous: {1,2} with rows 1 2 3 4 updates {3,4,5} (rows 3 4 5) in
//    its first two rows;
//  * buffered: {1,2} with rows 1 2 3 5 updates {3,4,5}, skipping row 4;
//  * one column: the 2x2 grid after its minimum degree order, {1} with
//    rows 1 3 4 updates {2,3,4}.
TEST(SupernodalFactor, EachUpdatePathAgreesWithDenseCholesky)
{
    struct PathCase {
        const char* name;
        Graph g;
        std::vector<int> order;  // empty: minimum degree
    };
    const std::vector<PathCase> cases = {
        {"contiguous", from_edges(5, {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}, {3, 5}, {4, 5}}),
         identity(5)},
        {"buffered", from_edges(5, {{1, 2}, {1, 3}, {1, 5}, {2, 3}, {2, 5}, {3, 4}, {3, 5}, {4, 5}}),
         identity(5)},
        {"one column", from_edges(4, {{1, 2}, {1, 3}, {2, 4}, {3, 4}}), {}},
        {"dense block in cache blocks", sntest::band_graph(300, 299), identity(300)},
    };
    unsigned seed = 300;
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Symbolic s = sntest::analyse(c.g, c.order);
        const SymMatrix a = sntest::random_spd(c.g, seed++);
        const sntest::NumericResult f = sntest::factor(s, a);
        ASSERT_EQ(f.iflag, 0);
        const auto ld = sntest::dense_cholesky(s, a);
        const auto ls = sntest::dense_factor(s, f.lnz);
        for (int j = 0; j < s.n; ++j)
            for (int i = j; i < s.n; ++i)
                ASSERT_NEAR(ls[i][j], ld[i][j], 1e-12 * std::fabs(ld[j][j]));
    }
}

// The same factorization twice, and two at once on different threads with
// their own work arrays, give bit-identical factors.
TEST(SupernodalFactor, ConcurrentFactorizationsAreIndependent)
{
    const Graph g = sntest::grid_graph(30, 30);
    const Symbolic s = sntest::analyse(g);
    const SymMatrix a1 = sntest::random_spd(g, 1), a2 = sntest::random_spd(g, 2);
    const auto ref1 = sntest::factor(s, a1), ref2 = sntest::factor(s, a2);
    sntest::NumericResult c1, c2;
    std::thread t1([&] { c1 = sntest::factor(s, a1); });
    std::thread t2([&] { c2 = sntest::factor(s, a2); });
    t1.join();
    t2.join();
    ASSERT_EQ(c1.lnz.size(), ref1.lnz.size());
    for (size_t k = 0; k < ref1.lnz.size(); ++k) {
        ASSERT_TRUE(same_bits(c1.lnz[k], ref1.lnz[k]));
        ASSERT_TRUE(same_bits(c2.lnz[k], ref2.lnz[k]));
    }
}

// ---------------------------------------------------------------------------
// Pivot replacement.

// Small matrices in the natural order, factor worked by hand.
TEST(SupernodalPivots, ReplacedPivotsOfSmallMatrices)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        int n;
        std::vector<double> a;    // row-major
        int iflag;
        std::vector<double> lnz;  // expected slot, column by column
    };
    const std::vector<Case> cases = {
        // [1 1; 1 1]: the second pivot is 1 - 1 = 0.
        {"singular 2x2", 2, {1, 1, 1, 1}, 1, {1, 1, 1e64}},
        // [-4 2; 2 5]: first pivot negative; 2 * 1e-64 below it; the second
        // pivot is 5 - (2e-64)^2 = 5.
        {"negative first pivot", 2, {-4, 2, 2, 5}, 1, {1e64, 2e-64, std::sqrt(5.0)}},
        // [0 0; 0 0]: both replaced.
        {"zero matrix", 2, {0, 0, 0, 0}, 2, {1e64, 0, 1e64}},
        // Path Laplacian [1 -1 0; -1 2 -1; 0 -1 1]: pivots 1, 1, 0.
        {"path laplacian", 3, {1, -1, 0, -1, 2, -1, 0, -1, 1}, 1, {1, -1, 1, -1, 1e64}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SymMatrix a = from_dense(c.n, c.a);
        Graph g = pattern_of(a);
        if (c.n == 2) g.add_edge(0, 1);  // keep the off-diagonal position
        const Symbolic s = sntest::analyse(g, identity(c.n));
        ASSERT_EQ(s.perm, identity(c.n));
        const sntest::NumericResult f = sntest::factor(s, a);
        EXPECT_EQ(f.iflag, c.iflag);
        ASSERT_EQ(f.lnz.size(), c.lnz.size());
        for (size_t k = 0; k < c.lnz.size(); ++k) EXPECT_DOUBLE_EQ(f.lnz[k], c.lnz[k]) << k;
    }

    // A NaN pivot is not counted: it spreads through its column and the
    // columns it updates; an unconnected column stays finite.
    //   [NaN 1 0; 1 3 0; 0 0 4]
    const SymMatrix a = from_dense(3, {nan, 1, 0, 1, 3, 0, 0, 0, 4});
    const Symbolic s = sntest::analyse(pattern_of(a), identity(3));
    ASSERT_EQ(s.perm, identity(3));
    const sntest::NumericResult f = sntest::factor(s, a);
    EXPECT_EQ(f.iflag, 0);
    const auto l = sntest::dense_factor(s, f.lnz);
    EXPECT_TRUE(std::isnan(l[0][0]));
    EXPECT_TRUE(std::isnan(l[1][0]));
    EXPECT_TRUE(std::isnan(l[1][1]));
    EXPECT_EQ(l[2][2], 2.0);
}

// The Laplacian of a forest with unit weights factors exactly under the
// minimum degree order (leaves first): every pivot is 1 except the root of
// each tree, whose pivot is exactly 0 and replaced; all off-diagonal
// entries are -1. The solve stays finite.
TEST(SupernodalPivots, ForestLaplacianReplacesOnePivotPerTree)
{
    for (int trees : {1, 3, 8}) {
        SCOPED_TRACE("trees " + std::to_string(trees));
        const Graph g = sntest::random_forest(400, trees, 50 + trees);
        const Symbolic s = sntest::analyse(g);
        const SymMatrix a = sntest::laplacian(g);
        const sntest::NumericResult f = sntest::factor(s, a);
        EXPECT_EQ(f.iflag, trees);
        int replaced = 0;
        for (int j = 1; j <= s.n; ++j) {
            const int d = s.lnz_start[j - 1] - 1;
            const double diag = f.lnz[d];
            ASSERT_TRUE(diag == 1.0 || diag == 1e64) << "column " << j;
            if (diag == 1e64) ++replaced;
            for (int p = d + 1; p < s.lnz_start[j] - 1; ++p) ASSERT_EQ(f.lnz[p], -1.0);
        }
        EXPECT_EQ(replaced, trees);

        std::vector<double> b(s.n, 1.0);
        const std::vector<double> x = sntest::solve(s, f.lnz, b);
        for (double v : x) ASSERT_TRUE(std::isfinite(v));
    }
}

// Strict mode stops at the first nonpositive pivot with -1; the columns
// before it are factored and the pivot's column is left as updated.
TEST(SupernodalPivots, StrictModeStopsAtFirstBadPivot)
{
    // Path Laplacian of order 3: supernodes {1} and {2,3}; pivot 3 is 0.
    const SymMatrix a = from_dense(3, {1, -1, 0, -1, 2, -1, 0, -1, 1});
    const Symbolic s = sntest::analyse(pattern_of(a), identity(3));
    std::vector<double> lnz = sntest::scatter(s, a);
    std::vector<int> link(s.num_super), length(s.num_super), indmap(s.n), relind(s.n);
    std::vector<double> temp(std::max(s.temp_size, 1));
    int iflag = 0;
    const int strict = 1;
    supernodal::blkfc2(s.num_super, s.super_start.data(), s.col_super.data(),
                       s.col_blocks.data(), s.sub_start.data(), s.subscripts.data(),
                       s.lnz_start.data(), lnz.data(), link.data(), length.data(), indmap.data(),
                       relind.data(), s.temp_size, temp.data(), iflag, supernodal::mmpy4,
                       supernodal::smxpy4, strict);
    EXPECT_EQ(iflag, -1);
    EXPECT_EQ(lnz, (std::vector<double>{1, -1, 1, -1, 0}));

    // The replacing mode goes through with one replaced pivot.
    EXPECT_EQ(sntest::factor(s, a).iflag, 1);
}

// ---------------------------------------------------------------------------
// Work-size flags of the numeric factorization.
TEST(SupernodalPivots, FlagsForSmallWorkAndBuffer)
{
    // The buffered fixture: its one buffered update needs 3 doubles.
    const Graph g = from_edges(5, {{1, 2}, {1, 3}, {1, 5}, {2, 3}, {2, 5}, {3, 4}, {3, 5}, {4, 5}});
    const Symbolic s = sntest::analyse(g, identity(5));
    ASSERT_EQ(s.temp_size, 3);
    const SymMatrix a = sntest::random_spd(g, 77);

    auto run = [&](int iw_size, int temp_size, std::vector<double>& lnz) {
        std::vector<int> iw(std::max(iw_size, 1));
        std::vector<double> temp(std::max(temp_size, 1));
        int iflag = 0;
        supernodal::blkfct(s.n, s.num_super, s.super_start.data(), s.col_super.data(),
                           s.col_blocks.data(), s.sub_start.data(), s.subscripts.data(),
                           s.lnz_start.data(), lnz.data(), iw_size, iw.data(), temp_size,
                           temp.data(), iflag, supernodal::mmpy4, supernodal::smxpy4);
        return iflag;
    };
    const int need = 2 * s.n + 2 * s.num_super;
    const std::vector<double> input = sntest::scatter(s, a);

    std::vector<double> lnz = input;
    EXPECT_EQ(run(need - 1, 3, lnz), -3);
    EXPECT_EQ(lnz, input);  // nothing done

    lnz = input;
    EXPECT_EQ(run(need, 2, lnz), -2);

    lnz = input;
    EXPECT_EQ(run(need, 3, lnz), 0);
}

}  // namespace
