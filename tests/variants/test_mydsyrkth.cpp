// Weighted symmetric rank-k update: against the dense formula
// alpha * op(A) diag(theta) op(A)' + beta * C over a table of shapes,
// triangles and scalars (the other triangle never read nor written),
// against the BLAS DSYRK with unit weights to a few units in the last
// place, and the argument checks through a recording xerbla.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "variants/variants.h"

// The BLAS error handler, replaced in this program: instead of ending the
// process it records its arguments, so the argument checks can be tested.
namespace {
// Shared by the handler and the tests. The count only grows, so a test sets it to zero before the
// call it wants to judge.
int g_xerbla_calls = 0;
int g_xerbla_info = 0;
std::string g_xerbla_name;
}  // namespace

// Follows the Fortran calling convention: info comes by address, and the name is not
// null-terminated, its length being passed by value as a last hidden argument. Since this version
// returns, a routine that reports an error goes on running and must itself return before it
// touches C.
extern "C" void xerbla_(const char* srname, const int* info, std::size_t srname_len)
{
    ++g_xerbla_calls;
    g_xerbla_info = *info;
    g_xerbla_name.assign(srname, srname_len);
}

// Declared by hand for the Fortran interface: every argument goes by address, and the lengths of
// the two character arguments follow by value at the end.
extern "C" void dsyrk_(const char* uplo, const char* trans, const int* n, const int* k,
                       const double* alpha, const double* a, const int* lda,
                       const double* beta, double* c, const int* ldc, std::size_t uplo_len,
                       std::size_t trans_len);

namespace {

// Compares representations, not values: a NaN equals an identical NaN, while 0.0 and -0.0 differ.
// The untouched parts of C hold NaN, for which == would always fail.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// NaN with a recognisable payload: what the untouched parts of C hold.
double sentinel()
{
    const unsigned long long bits = 0x7ff8dead0000beefULL;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// One set of inputs, with both matrices stored by columns: element (i, j) of C is c[i + ldc * j].
// A is n x k when notrans is set and k x n otherwise.
struct Problem {
    int n, k, lda, ldc;
    bool notrans;
    std::vector<double> a, c, theta;
};

Problem make_problem(int n, int k, bool notrans, bool beta_zero, std::mt19937& rng)
{
    std::uniform_real_distribution<double> val(-1.0, 1.0);
    std::uniform_real_distribution<double> weight(0.1, 3.0);
    Problem p;
    p.n = n;
    p.k = k;
    p.notrans = notrans;
    const int rows = notrans ? n : k;
    const int cols = notrans ? k : n;
    // Both leading dimensions exceed the row counts, which leaves padding rows filled with the
    // sentinel. For n = 4, k = 3 and a transposed A, lda is 3 + 2 = 5 and ldc is 4 + 1 = 5. A
    // kernel that strays into the padding of A pulls NaN into its result.
    p.lda = std::max(1, rows) + 2;
    p.ldc = std::max(1, n) + 1;
    // At least one column is allocated, so data() points to real storage even when n or k is 0.
    p.a.assign(static_cast<std::size_t>(p.lda) * std::max(cols, 1), sentinel());
    for (int j = 0; j < cols; ++j)
        for (int i = 0; i < rows; ++i) {
            // Some exact zeros: the "N" form skips them.
            const double v = val(rng);
            p.a[i + static_cast<std::size_t>(p.lda) * j] = v > 0.7 ? 0.0 : v;
        }
    p.c.assign(static_cast<std::size_t>(p.ldc) * std::max(n, 1), sentinel());
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            // With beta = 0, C must not be read: leave NaN in it.
            if (!beta_zero) p.c[i + static_cast<std::size_t>(p.ldc) * j] = val(rng);
    p.theta.resize(std::max(k, 1));
    for (double& t : p.theta) t = weight(rng);
    return p;
}

double op_a(const Problem& p, int i, int l)  // op(A)(i, l), n x k
{
    // The transposed forms swap the indices. With lda = 5, op(A)(2, 1) is a[2 + 5 * 1] = a[7] in
    // the plain form and a[1 + 5 * 2] = a[11] in the transposed one.
    return p.notrans ? p.a[i + static_cast<std::size_t>(p.lda) * l]
                     : p.a[l + static_cast<std::size_t>(p.lda) * i];
}

TEST(VariantRankK, MatchesTheDenseFormulaOnTheNamedTriangleOnly)
{
    std::mt19937 rng(31);
    struct Scalars {
        double alpha, beta;
    };
    // The pairs with alpha = 0 leave only the beta part: C is cleared, scaled by 3, or kept as it
    // is. With both scalars 0 the triangle starts as NaN and must end as 0.
    const Scalars scalars[] = {{1.5, 0.0}, {1.5, 1.0}, {-0.5, 2.5}, {0.0, 0.0},
                               {0.0, 3.0}, {0.0, 1.0}, {2.0, -1.0}};
    // Pairs of n and k, covering an empty C, an empty sum (k = 0), and k both below and above n.
    const int shapes[][2] = {{0, 3}, {1, 1}, {4, 3}, {5, 0}, {3, 6}, {7, 1}};
    for (const char* uplo : {"U", "L", "u", "l"})
        for (const char* trans : {"N", "T", "C", "n", "t"})
            for (const Scalars& sc : scalars)
                for (const auto& shape : shapes) {
                    const int n = shape[0], k = shape[1];
                    SCOPED_TRACE(std::string("uplo ") + uplo + " trans " + trans + " alpha " +
                                 std::to_string(sc.alpha) + " beta " + std::to_string(sc.beta) +
                                 " n " + std::to_string(n) + " k " + std::to_string(k));
                    const bool notrans = trans[0] == 'N' || trans[0] == 'n';
                    const bool upper = uplo[0] == 'U' || uplo[0] == 'u';
                    Problem p = make_problem(n, k, notrans, sc.beta == 0.0, rng);
                    const std::vector<double> c0 = p.c;
                    g_xerbla_calls = 0;
                    // With k = 0 the weights are passed as null, so they must not be read when
                    // there is nothing to sum.
                    supernodal::mydsyrkth(uplo, trans, n, k, sc.alpha, p.a.data(), p.lda,
                                          sc.beta, p.c.data(), p.ldc,
                                          k > 0 ? p.theta.data() : nullptr);
                    EXPECT_EQ(g_xerbla_calls, 0);
                    // Walks the entire storage, padding rows included. With n = 4 and ldc = 5,
                    // position 13 is row 3, column 2: checked against the formula for the lower
                    // triangle, required unchanged for the upper one. For n = 0 every position
                    // must be unchanged.
                    for (std::size_t pos = 0; pos < p.c.size(); ++pos) {
                        const int i = static_cast<int>(pos % p.ldc);
                        const int j = static_cast<int>(pos / p.ldc);
                        const bool in_triangle =
                            i < n && j < n && (upper ? i <= j : i >= j);
                        if (!in_triangle) {
                            ASSERT_TRUE(same_bits(p.c[pos], c0[pos])) << "(" << i << "," << j << ")";
                            continue;
                        }
                        // scale adds up the magnitudes of the terms. The rounding error follows
                        // these rather than the sum, which can be close to zero through
                        // cancellation.
                        double sum = 0.0, scale = 0.0;
                        for (int l = 0; l < k; ++l) {
                            const double term = op_a(p, i, l) * p.theta[l] * op_a(p, j, l);
                            sum += term;
                            scale += std::fabs(term);
                        }
                        // With beta = 0 the old value is NaN, and 0 * NaN is still NaN, so the
                        // product has to be skipped here too.
                        const double old_part = sc.beta == 0.0 ? 0.0 : sc.beta * c0[pos];
                        const double want = sc.alpha * sum + old_part;
                        // The added 1.0 keeps the tolerance at 1e-14 or more when all terms
                        // vanish. A NaN in the result fails the comparison whatever the tolerance.
                        const double tol =
                            1e-14 * (std::fabs(sc.alpha) * scale + std::fabs(old_part) + 1.0);
                        ASSERT_NEAR(p.c[pos], want, tol) << "(" << i << "," << j << ")";
                    }
                }
}

// With unit weights the update is DSYRK's: an optimized BLAS may sum in
// another order, so the two agree to a few units in the last place of the
// sum of the magnitudes of the terms; outside the triangle both leave C as
// it was, bit for bit.
TEST(VariantRankK, UnitWeightsGiveTheBlasUpdate)
{
    std::mt19937 rng(8);
    const double ulp = std::numeric_limits<double>::epsilon();
    for (const char* uplo : {"U", "L"})
        for (const char* trans : {"N", "T"})
            for (double beta : {0.0, 1.0, 0.75}) {
                SCOPED_TRACE(std::string(uplo) + trans + " beta " + std::to_string(beta));
                const int n = 9, k = 6;
                const double alpha = -1.25;
                Problem p = make_problem(n, k, trans[0] == 'N', false, rng);
                std::fill(p.theta.begin(), p.theta.end(), 1.0);
                const std::vector<double> c0 = p.c;
                std::vector<double> blas = p.c;
                supernodal::mydsyrkth(uplo, trans, n, k, alpha, p.a.data(), p.lda, beta,
                                      p.c.data(), p.ldc, p.theta.data());
                dsyrk_(uplo, trans, &n, &k, &alpha, p.a.data(), &p.lda, &beta, blas.data(),
                       &p.ldc, 1, 1);
                for (std::size_t pos = 0; pos < blas.size(); ++pos) {
                    const int i = static_cast<int>(pos % p.ldc);
                    const int j = static_cast<int>(pos / p.ldc);
                    const bool in_triangle = i < n && j < n && (uplo[0] == 'U' ? i <= j : i >= j);
                    if (!in_triangle) {
                        ASSERT_TRUE(same_bits(p.c[pos], c0[pos])) << "position " << pos;
                        ASSERT_TRUE(same_bits(blas[pos], c0[pos])) << "position " << pos;
                        continue;
                    }
                    double scale = std::fabs(beta * c0[pos]);
                    for (int l = 0; l < k; ++l)
                        scale += std::fabs(alpha * op_a(p, i, l) * op_a(p, j, l));
                    ASSERT_NEAR(p.c[pos], blas[pos], 4.0 * ulp * scale) << "position " << pos;
                }
            }
}

// Each bad argument is reported through xerbla as "DSYRK " with its
// number, the first failing one, and C is left alone.
TEST(VariantRankK, ArgumentChecksReportThroughXerbla)
{
    // info is the position of the argument in the DSYRK list: uplo 1, trans 2, n 3, k 4, lda 7,
    // ldc 10. The weights come after ldc and so do not shift these numbers.
    struct Bad {
        const char* uplo;
        const char* trans;
        int n, k, lda, ldc;
        int info;
    };
    // The second row breaks several arguments at once and expects 1, which fixes the order of the
    // checks. The smallest lda depends on trans: 2 is too small for n = 3 with N, and 3 for k = 4
    // with T. Both leading dimensions must be at least 1 even if k or n is 0, so the checks come
    // before any early return for empty input.
    const Bad bad[] = {
        {"x", "N", 3, 2, 3, 3, 1},   {"x", "Q", -1, -1, 0, 0, 1},
        {"U", "Q", 3, 2, 3, 3, 2},   {"L", "N", -1, 2, 3, 3, 3},
        {"U", "T", 3, -1, 3, 3, 4},  {"L", "N", 3, 2, 2, 3, 7},
        {"U", "T", 3, 4, 3, 3, 7},   {"L", "C", 3, 0, 0, 3, 7},
        {"U", "N", 3, 2, 3, 2, 10},  {"L", "N", 0, 2, 1, 0, 10},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(std::string(b.uplo) + b.trans + " n " + std::to_string(b.n) + " k " +
                     std::to_string(b.k) + " lda " + std::to_string(b.lda) + " ldc " +
                     std::to_string(b.ldc));
        std::vector<double> a(64, 1.0), c(64, 2.0), theta(8, 1.0);
        g_xerbla_calls = 0;
        g_xerbla_name.clear();
        supernodal::mydsyrkth(b.uplo, b.trans, b.n, b.k, 1.0, a.data(), b.lda, 0.0, c.data(),
                              b.ldc, theta.data());
        EXPECT_EQ(g_xerbla_calls, 1);
        EXPECT_EQ(g_xerbla_info, b.info);
        // Six characters with a trailing blank: the length passed to the handler includes the
        // padding.
        EXPECT_EQ(g_xerbla_name, "DSYRK ");
        EXPECT_EQ(c, std::vector<double>(64, 2.0));
    }
}

}  // namespace
