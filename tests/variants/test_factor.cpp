// Strict factorization, natural ordering and input scatter: blkfct and
// blkfctposdef with every kernel pair give the linked factor bit for bit;
// the strict form stops with -1 where blkfct replaces a pivot; the
// work-size flags; the identity ordering; the scatter of a matrix worked by
// hand and of random matrices against the test-side scatter.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "supernodal/sn_test_util.h"
#include "variants/variants.h"

namespace {

using sntest::Graph;
using sntest::SymMatrix;
using sntest::Symbolic;

struct KernelPair {
    const char* name;
    supernodal::MmpyKernel mmpy;
    supernodal::SmxpyKernel smxpy;
};
const KernelPair kPairs[] = {
    {"depth 1", supernodal::mmpy1, supernodal::smxpy1},
    {"depth 2", supernodal::mmpy2, supernodal::smxpy2},
    {"depth 4", supernodal::mmpy4, supernodal::smxpy4},
    {"depth 8", supernodal::mmpy8, supernodal::smxpy8},
};

using Factorization = void (*)(const int&, const int&, const int*, const int*, const int*,
                               const int*, const int*, const int*, double*, const int&, int*,
                               const int&, double*, int&, supernodal::MmpyKernel,
                               supernodal::SmxpyKernel);

struct FactorRun {
    std::vector<double> lnz;
    int iflag = 0;
};

// Factors the slot `lnz` with the given routine and kernels; the work sizes
// are those blkfct needs unless overridden.
FactorRun run(Factorization fact, const Symbolic& s, std::vector<double> lnz, const KernelPair& k,
        int int_work_size = -1, int temp_size = -1)
{
    if (int_work_size < 0) int_work_size = 2 * s.n + 2 * s.num_super;
    if (temp_size < 0) temp_size = s.temp_size;
    std::vector<int> iwork(std::max(int_work_size, 1));
    std::vector<double> temp(std::max(temp_size, 1));
    FactorRun r;
    r.lnz = std::move(lnz);
    fact(s.n, s.num_super, s.super_start.data(), s.col_super.data(), s.col_blocks.data(),
         s.sub_start.data(), s.subscripts.data(), s.lnz_start.data(), r.lnz.data(),
         int_work_size, iwork.data(), temp_size, temp.data(), r.iflag, k.mmpy, k.smxpy);
    return r;
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() &&
           std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

std::vector<int> natural_order(int n)
{
    std::vector<int> perm(std::max(n, 1)), inv(std::max(n, 1));
    supernodal::ordnat(n, perm.data(), inv.data());
    perm.resize(n);
    return perm;
}

// ---------------------------------------------------------------------------
// Every kernel pair, through blkfct and blkfctposdef, gives the factor of
// the linked pair bit for bit. The graphs reach every update path of the
// factorization (direct, contiguous, buffered, one-column source) and, with
// a 1 KB cache, supernodes cut into several blocks.

TEST(VariantFactor, EveryKernelPairGivesTheLinkedFactor)
{
    struct Case {
        const char* name;
        Graph g;
        int cache_kb;
        bool spd;  // else a singular graph Laplacian (replaced pivots)
    };
    const std::vector<Case> cases = {
        {"grid 9x7", sntest::grid_graph(9, 7), 64, true},
        {"grid 9x7, 1 KB cache", sntest::grid_graph(9, 7), 1, true},
        {"normal equations", sntest::normal_eq_graph(80, 120, 4, 3), 1, true},
        {"arrow", sntest::arrow_graph(40, 3), 1, true},
        {"band", sntest::band_graph(50, 6), 1, true},
        {"random", sntest::random_graph(60, 4.0, 11), 64, true},
        {"Laplacian of a forest", sntest::random_forest(45, 3, 8), 64, false},
        {"Laplacian of a grid", sntest::grid_graph(6, 6), 1, false},
    };
    bool buffered = false, several_blocks = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Symbolic s = sntest::analyse(c.g, {}, c.cache_kb);
        const SymMatrix a = c.spd ? sntest::random_spd(c.g, 17) : sntest::laplacian(c.g);
        const std::vector<double> slot = sntest::scatter(s, a);
        const FactorRun ref = run(supernodal::blkfct, s, slot, kPairs[2]);
        ASSERT_GE(ref.iflag, 0);
        if (c.spd) {
            ASSERT_EQ(ref.iflag, 0);
        }
        // Without a buffer the factorization fails only if some update needs it.
        buffered = buffered || run(supernodal::blkfct, s, slot, kPairs[2], -1, 0).iflag == -2;
        for (int sup = 0; sup < s.num_super; ++sup) {
            const int width = s.super_start[sup + 1] - s.super_start[sup];
            several_blocks = several_blocks || s.col_blocks[s.super_start[sup] - 1] < width;
        }
        for (const KernelPair& k : kPairs) {
            SCOPED_TRACE(k.name);
            const FactorRun r = run(supernodal::blkfct, s, slot, k);
            EXPECT_EQ(r.iflag, ref.iflag);
            EXPECT_TRUE(same_bits(r.lnz, ref.lnz));
            if (c.spd) {
                const FactorRun p = run(supernodal::blkfctposdef, s, slot, k);
                EXPECT_EQ(p.iflag, 0);
                EXPECT_TRUE(same_bits(p.lnz, ref.lnz));
            }
        }
    }
    EXPECT_TRUE(buffered);
    EXPECT_TRUE(several_blocks);
}

// ---------------------------------------------------------------------------
// A zero third pivot, worked by hand. In the natural order
//     | 1 1 1 . |        L = | 1 . . . |
// A = | 1 2 2 . |            | 1 1 . . |
//     | 1 2 2 1 |            | 1 1 0 . |  <- pivot 2 - 1 - 1 = 0
//     | . . 1 3 |            | . . ? ? |
// The elimination tree is the chain 1-2-3-4; supernodes {1,2} and {3,4}.
// Slot (column by column, diagonal first):
//   column 1 rows 1 2 3 | column 2 rows 2 3 | column 3 rows 3 4 | column 4

TEST(VariantFactor, StrictFormStopsAtTheZeroThirdPivot)
{
    Graph g(4);
    g.add_edge(0, 1);
    g.add_edge(0, 2);
    g.add_edge(1, 2);
    g.add_edge(2, 3);
    const Symbolic s = sntest::analyse(g, natural_order(4));
    ASSERT_EQ(s.perm, (std::vector<int>{1, 2, 3, 4}));
    ASSERT_EQ(s.super_start, (std::vector<int>{1, 3, 5}));
    ASSERT_EQ(s.lnz_start, (std::vector<int>{1, 4, 6, 8, 9}));
    const std::vector<double> slot = {1, 1, 1, 2, 2, 2, 1, 3};

    for (const KernelPair& k : kPairs) {
        SCOPED_TRACE(k.name);
        // Strict: columns 1 and 2 factored; column 3 updated by supernode 1
        // (2 - 1 - 1 = 0 and row 4 untouched), then the stop; column 4 as given.
        const FactorRun p = run(supernodal::blkfctposdef, s, slot, k);
        EXPECT_EQ(p.iflag, -1);
        EXPECT_EQ(p.lnz, (std::vector<double>{1, 1, 1, 1, 1, 0, 1, 3}));

        // Replacing: the pivot becomes 1e64, the entry below it 1 * 1e-64,
        // and the last pivot sqrt(3 - 1e-128) = sqrt(3).
        const FactorRun r = run(supernodal::blkfct, s, slot, k);
        EXPECT_EQ(r.iflag, 1);
        EXPECT_EQ(r.lnz, (std::vector<double>{1, 1, 1, 1, 1, 1e64, 1e-64, std::sqrt(3.0)}));
    }
}

TEST(VariantFactor, StrictFormRefusesIndefiniteMatrices)
{
    for (const KernelPair& k : kPairs) {
        SCOPED_TRACE(k.name);
        // | 1 2 |: second pivot 1 - 4 = -3. Column 1 is factored, column 2
        // | 2 1 |  holds its updated value.
        {
            Graph g(2);
            g.add_edge(0, 1);
            const Symbolic s = sntest::analyse(g, natural_order(2));
            const FactorRun p = run(supernodal::blkfctposdef, s, {1, 2, 1}, k);
            EXPECT_EQ(p.iflag, -1);
            EXPECT_EQ(p.lnz, (std::vector<double>{1, 2, -3}));
        }
        // A negative first pivot of a dense 3 x 3: nothing is changed.
        {
            const Graph g = sntest::band_graph(3, 2);
            const Symbolic s = sntest::analyse(g, natural_order(3));
            ASSERT_EQ(s.num_super, 1);
            const std::vector<double> slot = {-1, 0.5, 0.25, 4, 0.5, 4};
            const FactorRun p = run(supernodal::blkfctposdef, s, slot, k);
            EXPECT_EQ(p.iflag, -1);
            EXPECT_EQ(p.lnz, slot);
        }
    }
}

TEST(VariantFactor, WorkSizeFlagsOfBothFactorizations)
{
    const Graph g = sntest::grid_graph(9, 7);
    const Symbolic s = sntest::analyse(g);
    const std::vector<double> slot = sntest::scatter(s, sntest::random_spd(g, 4));

    // The smallest update buffer this factorization really needs (the
    // symbolic size is an upper bound).
    int needed = s.temp_size;
    while (needed > 0 && run(supernodal::blkfct, s, slot, kPairs[2], -1, needed - 1).iflag == 0)
        --needed;
    ASSERT_GT(needed, 0);  // some update goes through the buffer

    for (Factorization fact : {Factorization(supernodal::blkfct),
                               Factorization(supernodal::blkfctposdef)}) {
        // int_work one short: -3 and the slot untouched.
        const FactorRun short_work = run(fact, s, slot, kPairs[3], 2 * s.n + 2 * s.num_super - 1);
        EXPECT_EQ(short_work.iflag, -3);
        EXPECT_TRUE(same_bits(short_work.lnz, slot));
        // Update buffer one short of an update: -2; just enough: 0.
        EXPECT_EQ(run(fact, s, slot, kPairs[1], -1, needed - 1).iflag, -2);
        EXPECT_EQ(run(fact, s, slot, kPairs[1], -1, needed).iflag, 0);
    }
}

// ---------------------------------------------------------------------------
// Natural ordering.

TEST(VariantOrdering, NaturalOrderingIsTheIdentity)
{
    std::vector<int> perm(5, -7), inv(5, -7);
    supernodal::ordnat(5, perm.data(), inv.data());
    EXPECT_EQ(perm, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(inv, (std::vector<int>{1, 2, 3, 4, 5}));

    for (int n : {0, -2}) {
        std::vector<int> p(3, -7), q(3, -7);
        supernodal::ordnat(n, p.data(), q.data());
        EXPECT_EQ(p, std::vector<int>(3, -7));
        EXPECT_EQ(q, std::vector<int>(3, -7));
    }
}

// ---------------------------------------------------------------------------
// Input scatter.
//
// Worked by hand: the new order is perm = (3 1 4 2) (new -> old), so
// inv_perm = (2 4 1 3). The permuted matrix B = P A P' and its factor
// structure (x: a stored entry, f: fill):
//     | 4 . . . |     supernode 1: columns 1 2, rows 1 2 4
// B = | 1 5 . . |     supernode 2: columns 3 4, rows 3 4
//     | . . 6 . |     slot: column 1 rows 1 2 4 at 1 2 3,
//     | 2 f 3 7 |           column 2 rows 2 4 at 4 5 (5 is fill),
//                           column 3 rows 3 4 at 6 7, column 4 row 4 at 8
// In the original numbering, B(i,j) = A(perm(i), perm(j)):
//   A11 = 5, A22 = 7, A33 = 4, A44 = 6, A13 = 1, A23 = 2, A24 = 3.

struct HandScatter {
    std::vector<int> perm{3, 1, 4, 2}, inv_perm{2, 4, 1, 3};
    std::vector<int> super_start{1, 3, 5}, sub_start{1, 4, 6}, subscripts{1, 2, 4, 3, 4};
    std::vector<int> lnz_start{1, 4, 6, 8, 9};
    // A by columns, both triangles, rows in no particular order.
    std::vector<std::vector<std::pair<int, double>>> cols{
        {{3, 1.0}, {1, 5.0}},
        {{4, 3.0}, {2, 7.0}, {3, 2.0}},
        {{2, 2.0}, {3, 4.0}, {1, 1.0}},
        {{4, 6.0}, {2, 3.0}},
    };

    std::vector<double> scatter() const
    {
        std::vector<int> col_start{1}, rows;
        std::vector<double> vals;
        for (const auto& c : cols) {
            for (const auto& e : c) {
                rows.push_back(e.first);
                vals.push_back(e.second);
            }
            col_start.push_back(static_cast<int>(rows.size()) + 1);
        }
        std::vector<double> lnz(8, -99.0);  // garbage that must go
        std::vector<int> work(4, 0);
        supernodal::inpnv(4, col_start.data(), rows.data(), vals.data(), perm.data(),
                          inv_perm.data(), 2, super_start.data(), sub_start.data(),
                          subscripts.data(), lnz_start.data(), lnz.data(), work.data());
        return lnz;
    }
};

TEST(VariantScatter, PlacesEachEntryOfAMatrixWorkedByHand)
{
    HandScatter h;
    EXPECT_EQ(h.scatter(), (std::vector<double>{4, 1, 2, 5, 0, 6, 3, 7}));

    // Of two entries for one position the later one stays.
    h.cols[2].push_back({1, 9.0});  // A13 again: B21
    EXPECT_EQ(h.scatter(), (std::vector<double>{4, 9, 2, 5, 0, 6, 3, 7}));

    // A column without its diagonal keeps a zero diagonal.
    HandScatter no_diag;
    no_diag.cols[3] = {{2, 3.0}};  // A44 (B33) missing
    EXPECT_EQ(no_diag.scatter(), (std::vector<double>{4, 1, 2, 5, 0, 0, 3, 7}));
}

// An entry whose row is outside the structure of its column (B32 = A41 /
// A14: row 3 is not among column 2's rows 2 4) is left out; in particular
// it does not land on the fill position of row 4.
TEST(VariantScatter, EntryOutsideTheStructureIsLeftOut)
{
    HandScatter h;
    h.cols[0].push_back({4, 8.0});
    h.cols[3].push_back({1, 8.0});
    EXPECT_EQ(h.scatter(), (std::vector<double>{4, 1, 2, 5, 0, 6, 3, 7}));
}

// Random matrices in the minimum-degree order: the lower triangle of the
// permuted matrix, every fill position zero, the same bits as the test-side
// scatter; and with the natural ordering the pipeline scatter -> strict
// factorization -> solve gives A x = b.
TEST(VariantScatter, RandomMatricesAndTheNaturalOrderPipeline)
{
    const Graph g = sntest::normal_eq_graph(70, 100, 3, 5);
    const SymMatrix a = sntest::random_spd(g, 6);
    std::vector<int> col_start{1}, rows;
    std::vector<double> vals;
    for (const auto& c : a.cols) {
        for (const auto& e : c) {
            rows.push_back(e.first + 1);
            vals.push_back(e.second);
        }
        col_start.push_back(static_cast<int>(rows.size()) + 1);
    }
    for (bool natural : {false, true}) {
        SCOPED_TRACE(natural ? "natural order" : "minimum degree");
        const Symbolic s = sntest::analyse(g, natural ? natural_order(g.n) : std::vector<int>{});
        std::vector<double> lnz(s.nnz_L, 1e300);
        std::vector<int> work(g.n, 0);
        supernodal::inpnv(g.n, col_start.data(), rows.data(), vals.data(), s.perm.data(),
                          s.inv_perm.data(), s.num_super, s.super_start.data(),
                          s.sub_start.data(), s.subscripts.data(), s.lnz_start.data(),
                          lnz.data(), work.data());
        EXPECT_TRUE(same_bits(lnz, sntest::scatter(s, a)));

        const FactorRun p = run(supernodal::blkfctposdef, s, lnz, kPairs[3]);
        ASSERT_EQ(p.iflag, 0);
        std::vector<double> x_true(g.n);
        std::iota(x_true.begin(), x_true.end(), 1.0);
        const std::vector<double> x = sntest::solve(s, p.lnz, sntest::multiply(a, x_true));
        for (int i = 0; i < g.n; ++i) EXPECT_NEAR(x[i], x_true[i], 1e-10 * g.n);
    }
}

}  // namespace
