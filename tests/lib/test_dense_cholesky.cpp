// Tiled dense Cholesky factor with replaced pivots: against a plain
// column-by-column factor with the same pivot rule, written here, over
// sizes around the tile widths; bit for bit the same factor at 1 and 4
// threads (and 3); the replacement of a pivot that lost its diagonal, is
// negative or NaN by 1e64, counted; and the upper triangle left alone.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "DenseCholesky.h"

namespace {

struct Matrix {
    int n;
    std::vector<double> a;  // column-major
    explicit Matrix(int n_) : n(n_), a(static_cast<size_t>(n_) * n_, 0.0) {}
    double& at(int i, int j) { return a[i + static_cast<size_t>(n) * j]; }
    double at(int i, int j) const { return a[i + static_cast<size_t>(n) * j]; }
};

// Symmetric positive definite: B B' / n + I with B random, so the factor
// has entries of every size below the diagonal.
Matrix spd(int n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> val(-1.0, 1.0);
    std::vector<double> b(static_cast<size_t>(n) * n);
    for (double& v : b) v = val(gen);
    Matrix m(n);
    for (int j = 0; j < n; ++j)
        for (int i = j; i < n; ++i) {
            double s = 0.0;
            for (int p = 0; p < n; ++p) s += b[i + size_t(n) * p] * b[j + size_t(n) * p];
            m.at(i, j) = m.at(j, i) = s / n + (i == j ? 1.0 : 0.0);
        }
    return m;
}

// The factor column by column with the rule of the solver: a pivot that is
// not above 1e-14 of its original diagonal entry (NaN included) becomes
// 1e64. Returns the replaced pivots.
int reference_factor(Matrix& m) {
    const int n = m.n;
    std::vector<double> d0(n);
    for (int j = 0; j < n; ++j) d0[j] = m.at(j, j);
    int replaced = 0;
    for (int j = 0; j < n; ++j) {
        double ajj = m.at(j, j);
        for (int p = 0; p < j; ++p) ajj -= m.at(j, p) * m.at(j, p);
        if (!(ajj > 1e-14 * std::fabs(d0[j]))) {
            ajj = 1e64;
            ++replaced;
        } else {
            ajj = std::sqrt(ajj);
        }
        m.at(j, j) = ajj;
        for (int i = j + 1; i < n; ++i) {
            double v = m.at(i, j);
            for (int p = 0; p < j; ++p) v -= m.at(i, p) * m.at(j, p);
            m.at(i, j) = v / ajj;
        }
    }
    return replaced;
}

// Factor at a given thread count; tile 0 lets the library choose.
int factor(Matrix& m, int threads, int tile) {
    const int saved = omp_get_max_threads();
    omp_set_num_threads(threads);
    std::vector<double> diag0(m.n);
    const int r = tile == 0 ? dense_cholesky_replacing(m.n, m.a.data(), diag0.data())
                            : dense_cholesky_tiled(m.n, m.a.data(), diag0.data(), tile);
    EXPECT_EQ(omp_get_max_threads(), threads) << "the caller's thread count is kept";
    omp_set_num_threads(saved);
    return r;
}

void expect_close_lower(const Matrix& got, const Matrix& want, const std::string& what) {
    for (int j = 0; j < want.n; ++j)
        for (int i = j; i < want.n; ++i) {
            const double w = want.at(i, j);
            ASSERT_NEAR(got.at(i, j), w, 1e-12 * (1.0 + std::fabs(w)))
                << what << " at (" << i << "," << j << ")";
        }
}

void expect_same_bits(const Matrix& x, const Matrix& y, const std::string& what) {
    ASSERT_EQ(x.a.size(), y.a.size());
    for (size_t e = 0; e < x.a.size(); ++e)
        ASSERT_EQ(std::memcmp(&x.a[e], &y.a[e], sizeof(double)), 0)
            << what << " at " << e % x.n << "," << e / x.n;
}

}  // namespace

TEST(DenseCholesky, MatchesThePlainFactorAcrossTileBoundaries) {
    struct Case {
        int n, tile;
    };
    // tile widths and sizes around them and around the inner panels of 32
    const Case cases[] = {{1, 0},    {2, 0},    {31, 0},   {33, 0},   {127, 0}, {128, 0},
                          {129, 0},  {300, 0},  {70, 16},  {97, 32},  {200, 48}, {300, 256},
                          {513, 256}, {150, 1}, {64, 200}};
    for (const Case& c : cases) {
        const std::string what = "n " + std::to_string(c.n) + " tile " + std::to_string(c.tile);
        const Matrix a = spd(c.n, 11 + c.n);
        Matrix want = a;
        ASSERT_EQ(reference_factor(want), 0) << what;
        for (int threads : {1, 4}) {
            Matrix got = a;
            EXPECT_EQ(factor(got, threads, c.tile), 0) << what;
            expect_close_lower(got, want, what + " threads " + std::to_string(threads));
            // the upper triangle is not touched
            for (int j = 1; j < c.n; ++j)
                for (int i = 0; i < j; ++i) ASSERT_EQ(got.at(i, j), a.at(i, j)) << what;
        }
    }
    // nothing to do for n = 0
    std::vector<double> none(1, 7.0), d(1);
    EXPECT_EQ(dense_cholesky_replacing(0, none.data(), d.data()), 0);
    EXPECT_EQ(none[0], 7.0);
}

TEST(DenseCholesky, SameBitsForEveryThreadCount) {
    struct Case {
        int n, tile;
    };
    const Case cases[] = {{700, 0}, {700, 64}, {450, 32}, {300, 256}};
    for (const Case& c : cases) {
        const std::string what = "n " + std::to_string(c.n) + " tile " + std::to_string(c.tile);
        const Matrix a = spd(c.n, 5);
        Matrix one = a;
        factor(one, 1, c.tile);
        for (int threads : {4, 3}) {
            Matrix many = a;
            factor(many, threads, c.tile);
            expect_same_bits(many, one, what + " threads " + std::to_string(threads));
        }
    }
}

TEST(DenseCholesky, LostNegativeAndNaNPivotsAreReplacedAndCounted) {
    // Row and column 130 repeat 5 (its pivot loses everything), 64 is
    // -|a| (a negative pivot), 257 holds NaN on the diagonal; the pivots
    // after them are factored as the plain factor does.
    const int n = 300;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Matrix a = spd(n, 3);
    for (int i = 0; i < n; ++i) a.at(130, i) = a.at(i, 130) = a.at(5, i);
    a.at(130, 130) = a.at(5, 5);
    a.at(64, 64) = -a.at(64, 64);
    a.at(257, 257) = nan;
    Matrix want = a;
    ASSERT_EQ(reference_factor(want), 3);
    for (int tile : {0, 64, 256}) {
        const std::string what = "tile " + std::to_string(tile);
        Matrix one = a;
        EXPECT_EQ(factor(one, 1, tile), 3) << what;
        for (int j : {64, 130, 257}) EXPECT_EQ(one.at(j, j), 1e64) << what << " pivot " << j;
        EXPECT_LT(one.at(5, 5), 1e3) << what << ": the repeated row keeps its pivot";
        // below a replaced pivot the column is about 0
        for (int i = 131; i < n; ++i) EXPECT_LE(std::fabs(one.at(i, 130)), 1e-60) << what;
        expect_close_lower(one, want, what);
        Matrix four = a;
        EXPECT_EQ(factor(four, 4, tile), 3) << what;
        expect_same_bits(four, one, what + " at 4 threads");
    }
}
