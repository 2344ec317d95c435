// Unrolled update kernels: every block kernel (mmpy1, mmpy2, mmpy4, mmpy8)
// and every column kernel (smxpy1, smxpy2, smxpy4, smxpy8) leaves the
// target bit for bit equal to a plain loop that subtracts the products one
// source column at a time in ascending order, over a table of shapes, and
// touches nothing outside the trapezoid it updates.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "variants/variants.h"

namespace {

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct BlockKernel {
    const char* name;
    supernodal::MmpyKernel fn;
};
struct ColumnKernel {
    const char* name;
    supernodal::SmxpyKernel fn;
};

const BlockKernel kBlockKernels[] = {
    {"mmpy1", supernodal::mmpy1},
    {"mmpy2", supernodal::mmpy2},
    {"mmpy4", supernodal::mmpy4},
    {"mmpy8", supernodal::mmpy8},
};
const ColumnKernel kColumnKernels[] = {
    {"smxpy1", supernodal::smxpy1},
    {"smxpy2", supernodal::smxpy2},
    {"smxpy4", supernodal::smxpy4},
    {"smxpy8", supernodal::smxpy8},
};

// n source columns, each storing at least m values (a few more on some, so
// that the kernels must take the last m of each), packed one after another.
struct Source {
    std::vector<int> xpnt;  // [n+1], 1-based ends
    std::vector<double> x;
};

Source make_source(int m, int n, std::mt19937& rng)
{
    std::uniform_real_distribution<double> val(-1.0, 1.0);
    Source s;
    const int ncols = n > 0 ? n : 0;
    const int rows = m > 0 ? m : 0;
    s.xpnt.assign(ncols + 1, 1);
    for (int k = 0; k < ncols; ++k) s.xpnt[k + 1] = s.xpnt[k] + rows + (k % 3);
    s.x.resize(s.xpnt[ncols] + 1);
    for (double& v : s.x) v = val(rng);
    return s;
}

// X_k(r), 1-based k and r.
double src_val(const Source& s, int m, int k, int r) { return s.x[s.xpnt[k] - m + r - 2]; }

// Plain reference of the block kernel: target column j of ldy - j + 1
// values, rows j..min(m, ...) updated for j <= min(m, q).
void block_reference(int m, int n, int q, const Source& s, std::vector<double>& y, int ldy)
{
    if (m < 1 || n < 1 || q < 1) return;
    const int t = q < m ? q : m;
    long long start = 0;  // 0-based start of target column j
    for (int j = 1; j <= t; ++j) {
        for (int r = j; r <= m; ++r) {
            double v = y[start + (r - j)];
            for (int k = 1; k <= n; ++k) v = v - src_val(s, m, k, r) * src_val(s, m, k, j);
            y[start + (r - j)] = v;
        }
        start += ldy - j + 1;
    }
}

void column_reference(int m, int n, const Source& s, std::vector<double>& y)
{
    if (m < 1 || n < 1) return;
    for (int r = 1; r <= m; ++r) {
        double v = y[r - 1];
        for (int k = 1; k <= n; ++k) v = v - src_val(s, m, k, r) * src_val(s, m, k, 1);
        y[r - 1] = v;
    }
}

// Room for the trapezoid plus a guard band that must stay untouched.
std::vector<double> make_target(int m, int q, int ldy, std::mt19937& rng)
{
    std::uniform_real_distribution<double> val(-2.0, 2.0);
    const int t = q < m ? q : m;
    long long size = 16;
    for (int j = 1; j <= t; ++j) size += ldy - j + 1;
    std::vector<double> y(static_cast<size_t>(size));
    for (double& v : y) v = val(rng);
    return y;
}

std::string first_difference(const std::vector<double>& got, const std::vector<double>& want)
{
    for (size_t i = 0; i < got.size(); ++i)
        if (!same_bits(got[i], want[i]))
            return "position " + std::to_string(i) + ": " + std::to_string(got[i]) +
                   " != " + std::to_string(want[i]);
    return "";
}

TEST(VariantKernels, BlockKernelsMatchThePlainLoopBitForBit)
{
    std::mt19937 rng(2024);
    struct Shape {
        int m, n, q, ldy;
    };
    std::vector<Shape> shapes;
    // Every combination of small sizes: zero, one, around each unrolling
    // depth, target columns beyond m, first columns longer than m.
    for (int m : {0, 1, 2, 3, 5, 8, 13})
        for (int n : {-1, 0, 1, 2, 3, 4, 5, 7, 8, 9, 16, 17})
            for (int q : {-2, 0, 1, 2, 3, 4, 7, m + 3})
                for (int extra : {0, 3}) shapes.push_back({m, n, q, m + extra});
    // Larger ones.
    shapes.push_back({64, 33, 21, 64});
    shapes.push_back({57, 40, 57, 61});
    shapes.push_back({90, 9, 31, 90});

    for (const Shape& sh : shapes) {
        SCOPED_TRACE("m=" + std::to_string(sh.m) + " n=" + std::to_string(sh.n) +
                     " q=" + std::to_string(sh.q) + " ldy=" + std::to_string(sh.ldy));
        const Source src = make_source(sh.m, sh.n, rng);
        const std::vector<double> y0 = make_target(sh.m, sh.q, sh.ldy, rng);
        std::vector<double> want = y0;
        block_reference(sh.m, sh.n, sh.q, src, want, sh.ldy);
        for (const BlockKernel& kern : kBlockKernels) {
            SCOPED_TRACE(kern.name);
            std::vector<double> y = y0;
            kern.fn(sh.m, sh.n, sh.q, src.xpnt.data(), src.x.data(), y.data(), sh.ldy);
            EXPECT_EQ(first_difference(y, want), "");
        }
    }
}

TEST(VariantKernels, ColumnKernelsMatchThePlainLoopBitForBit)
{
    std::mt19937 rng(77);
    for (int m : {-1, 0, 1, 2, 3, 6, 11, 40})
        for (int n : {-3, 0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 25}) {
            SCOPED_TRACE("m=" + std::to_string(m) + " n=" + std::to_string(n));
            const Source src = make_source(m, n, rng);
            const std::vector<double> y0 = make_target(m, 1, m, rng);
            std::vector<double> want = y0;
            column_reference(m, n, src, want);
            for (const ColumnKernel& kern : kColumnKernels) {
                SCOPED_TRACE(kern.name);
                std::vector<double> y = y0;
                kern.fn(m, n, y.data(), src.xpnt.data(), src.x.data());
                EXPECT_EQ(first_difference(y, want), "");
            }
        }
}

// The bit-for-bit checks above only mean something if another order of
// the products gives other bits on such data: it does.
TEST(VariantKernels, TestDataIsSensitiveToTheOrderOfTheProducts)
{
    std::mt19937 rng(5);
    const int m = 40, n = 17;
    const Source src = make_source(m, n, rng);
    const std::vector<double> y0 = make_target(m, 1, m, rng);
    std::vector<double> forward = y0;
    column_reference(m, n, src, forward);
    int differ = 0;
    for (int r = 1; r <= m; ++r) {
        double v = y0[r - 1];
        for (int k = n; k >= 1; --k) v = v - src_val(src, m, k, r) * src_val(src, m, k, 1);
        if (!same_bits(v, forward[r - 1])) ++differ;
    }
    EXPECT_GT(differ, 0);
}

// One target column: each block kernel gives what its column partner gives.
TEST(VariantKernels, OneTargetColumnEqualsThePartner)
{
    std::mt19937 rng(9);
    const int m = 12, n = 11;
    const Source src = make_source(m, n, rng);
    const std::vector<double> y0 = make_target(m, 1, m, rng);
    for (size_t p = 0; p < 4; ++p) {
        SCOPED_TRACE(kBlockKernels[p].name);
        std::vector<double> yb = y0, yc = y0;
        kBlockKernels[p].fn(m, n, 1, src.xpnt.data(), src.x.data(), yb.data(), m);
        kColumnKernels[p].fn(m, n, yc.data(), src.xpnt.data(), src.x.data());
        EXPECT_EQ(first_difference(yb, yc), "");
        EXPECT_NE(first_difference(yb, y0), "");  // something was updated
    }
}

}  // namespace
