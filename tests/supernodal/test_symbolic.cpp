// Symbolic phase: elimination tree, postorders, column counts, supernodes,
// compressed subscripts, update-buffer size and cache blocks, checked
// against a brute-force symbolic elimination and hand-worked structures.
#include <gtest/gtest.h>

#include <numeric>

#include "sn_test_util.h"

namespace {

using sntest::Graph;
using sntest::from_edges;
using sntest::identity;
using sntest::Symbolic;

// Checks every symbolic result of s against brute-force elimination of the
// graph in s's final order.
void expect_matches_brute_force(const Graph& g, const Symbolic& s)
{
    const int n = g.n;
    // perm / inv_perm are inverse permutations.
    for (int k = 1; k <= n; ++k) ASSERT_EQ(s.inv_perm[s.perm[k - 1] - 1], k);

    const auto cols = sntest::brute_structure(g, s.perm);
    long long nnz = 0;
    for (int j = 1; j <= n; ++j) {
        SCOPED_TRACE("column " + std::to_string(j));
        ASSERT_EQ(s.col_count[j - 1], static_cast<int>(cols[j - 1].size()));
        EXPECT_EQ(sntest::column_rows(s, j), cols[j - 1]);
        EXPECT_EQ(s.lnz_start[j] - s.lnz_start[j - 1], s.col_count[j - 1]);
        nnz += s.col_count[j - 1];
    }
    EXPECT_EQ(s.nnz_L, nnz);
    EXPECT_EQ(s.lnz_start[0], 1);

    // The final order is an equivalent reordering of the minimum degree
    // order: same fill.
    EXPECT_EQ(sntest::structure_nnz(sntest::brute_structure(g, s.mmd_perm)), nnz);

    // Elimination tree from the structure: postordered (parent after child,
    // every subtree a contiguous range of columns).
    std::vector<int> parent(n + 1, 0), first_desc(n + 1);
    for (int j = 1; j <= n; ++j) {
        if (cols[j - 1].size() > 1) parent[j] = cols[j - 1][1];
        first_desc[j] = j;
    }
    for (int j = 1; j <= n; ++j)
        if (parent[j] > 0) {
            ASSERT_GT(parent[j], j);
            first_desc[parent[j]] = std::min(first_desc[parent[j]], first_desc[j]);
        }
    for (int j = 1; j <= n; ++j)
        for (int d = first_desc[j]; d < j; ++d) {
            int a = d;
            while (a != 0 && a != j) a = parent[a];
            ASSERT_EQ(a, j) << "column " << d << " inside the range of " << j;
        }

    // Supernodes: column k continues k-1's supernode exactly when
    // parent(k-1) = k and count(k-1) = count(k) + 1.
    ASSERT_EQ(s.col_super[0], 1);
    int subs = s.col_count[0];
    for (int k = 2; k <= n; ++k) {
        const bool joins = parent[k - 1] == k &&
                           cols[k - 2].size() == cols[k - 1].size() + 1;
        EXPECT_EQ(s.col_super[k - 1], s.col_super[k - 2] + (joins ? 0 : 1)) << "column " << k;
        if (!joins) subs += s.col_count[k - 1];
    }
    EXPECT_EQ(s.num_super, n == 0 ? 0 : s.col_super[n - 1]);
    EXPECT_EQ(s.num_subscripts, subs);
    for (int sup = 1; sup <= s.num_super; ++sup) {
        const int f = s.super_start[sup - 1];
        EXPECT_EQ(s.col_super[f - 1], sup);
        if (f > 1) {
            EXPECT_EQ(s.col_super[f - 2], sup - 1);
        }
        EXPECT_EQ(s.sub_start[sup] - s.sub_start[sup - 1], s.col_count[f - 1]);
    }
    EXPECT_EQ(s.super_start[s.num_super], n + 1);
    EXPECT_EQ(s.sub_start[0], 1);

    // Cache blocks: every supernode's widths sum to its width.
    for (int sup = 1; sup <= s.num_super; ++sup) {
        const int f = s.super_start[sup - 1], w = s.super_start[sup] - f;
        int sum = 0, k = f;
        while (sum < w) {
            ASSERT_GT(s.col_blocks[k - 1], 0);
            sum += s.col_blocks[k - 1];
            ++k;
        }
        EXPECT_EQ(sum, w);
        for (; k < f + w; ++k) EXPECT_EQ(s.col_blocks[k - 1], 0);
    }
}

TEST(SupernodalSymbolic, MatchesBruteForceElimination)
{
    struct Case {
        const char* name;
        Graph g;
    };
    Graph two_parts(30);  // a path and a small grid, not connected
    for (int i = 0; i + 1 < 12; ++i) two_parts.add_edge(i, i + 1);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x) {
            const int v = 12 + y * 6 + x;
            if (x + 1 < 6) two_parts.add_edge(v, v + 1);
            if (y + 1 < 3) two_parts.add_edge(v, v + 6);
        }
    const std::vector<Case> cases = {
        {"edgeless", sntest::edgeless_graph(6)},
        {"single node", sntest::edgeless_graph(1)},
        {"path", sntest::path_graph(17)},
        {"star", sntest::star_graph(9, 4)},
        {"grid 7x6", sntest::grid_graph(7, 6)},
        {"grid 15x13", sntest::grid_graph(15, 13)},
        {"band", sntest::band_graph(60, 4)},
        {"arrow", sntest::arrow_graph(50, 2)},
        {"random sparse", sntest::random_graph(120, 3.0, 7)},
        {"random denser", sntest::random_graph(80, 12.0, 8)},
        {"normal equations", sntest::normal_eq_graph(90, 140, 3, 4)},
        {"complete", sntest::band_graph(12, 11)},
        {"two components", two_parts},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_matches_brute_force(c.g, sntest::analyse(c.g));
    }

    // The symbolic phase on a fixed (natural) order instead of the
    // minimum degree one.
    const Graph g = sntest::random_graph(100, 5.0, 99);
    SCOPED_TRACE("natural order");
    expect_matches_brute_force(g, sntest::analyse(g, identity(g.n)));
}

// A diagonal pattern and a dense one.
TEST(SupernodalSymbolic, DiagonalAndDensePatterns)
{
    const int n = 7;
    const Symbolic d = sntest::analyse(sntest::edgeless_graph(n));
    EXPECT_EQ(d.num_super, n);
    EXPECT_EQ(d.nnz_L, n);
    EXPECT_EQ(d.num_subscripts, n);
    EXPECT_EQ(d.temp_size, 0);
    EXPECT_EQ(d.col_count, std::vector<int>(n, 1));
    EXPECT_EQ(d.col_blocks, std::vector<int>(n, 1));

    const Symbolic f = sntest::analyse(sntest::band_graph(n, n - 1));
    EXPECT_EQ(f.num_super, 1);
    EXPECT_EQ(f.nnz_L, n * (n + 1) / 2);
    EXPECT_EQ(f.num_subscripts, n);
    EXPECT_EQ(f.temp_size, 0);
    EXPECT_EQ(f.subscripts, identity(n));
}

// Structures worked out by hand, each in the natural order:
//
//  (a) 2x2 grid after its minimum degree order 4 1 3 2: columns 1..4 have
//      rows {1,3,4}, {2,3,4}, {3,4}, {4}; parent 1->3, 2->3, 3->4;
//      supernodes {1} and {2,3,4}. Supernode 1 updates 2 through rows 3, 4
//      of a three-row target: buffer size 2*2 - 1 = 3.
//  (b)  x x x . x      supernodes {1,2} (rows 1 2 3 5) and {3,4,5};
//       x x x . x      the update of {3,4,5} by {1,2} has rows 3, 5 out of
//       x x x x x      3 4 5: not contiguous, so it needs the buffer,
//       . . x x x      2*2 - 1 = 3 doubles.
//       x x x x x
TEST(SupernodalSymbolic, HandWorkedStructures)
{
    {
        SCOPED_TRACE("2x2 grid");
        const Graph g = from_edges(4, {{1, 2}, {1, 3}, {2, 4}, {3, 4}});
        const Symbolic s = sntest::analyse(g);
        EXPECT_EQ(s.perm, (std::vector<int>{4, 1, 3, 2}));
        EXPECT_EQ(s.col_count, (std::vector<int>{3, 3, 2, 1}));
        EXPECT_EQ(s.num_super, 2);
        EXPECT_EQ(s.super_start, (std::vector<int>{1, 2, 5}));
        EXPECT_EQ(s.sub_start, (std::vector<int>{1, 4, 7}));
        EXPECT_EQ(s.subscripts, (std::vector<int>{1, 3, 4, 2, 3, 4}));
        EXPECT_EQ(s.lnz_start, (std::vector<int>{1, 4, 7, 9, 10}));
        EXPECT_EQ(s.temp_size, 3);
    }
    {
        SCOPED_TRACE("buffered update");
        const Graph g = from_edges(5, {{1, 2}, {1, 3}, {1, 5}, {2, 3}, {2, 5}, {3, 4},
                                       {3, 5}, {4, 5}});
        const Symbolic s = sntest::analyse(g, identity(5));
        EXPECT_EQ(s.perm, identity(5));
        EXPECT_EQ(s.col_count, (std::vector<int>{4, 3, 3, 2, 1}));
        EXPECT_EQ(s.col_super, (std::vector<int>{1, 1, 2, 2, 2}));
        EXPECT_EQ(s.subscripts, (std::vector<int>{1, 2, 3, 5, 3, 4, 5}));
        EXPECT_EQ(s.temp_size, 3);
    }
}

// Child reordering: visiting from n-1 down, a child whose column count is
// at least that of the current last child goes first, any other last.
TEST(SupernodalSymbolic, ChildReordering)
{
    // Star around node 5 in the natural order: the leaves 1..4 all have
    // count 2 and keep their order; supernodes {1},{2},{3},{4,5}.
    const Symbolic star = sntest::analyse(sntest::star_graph(5, 4), identity(5));
    EXPECT_EQ(star.perm, identity(5));
    EXPECT_EQ(star.col_super, (std::vector<int>{1, 2, 3, 4, 4}));
    EXPECT_EQ(star.num_subscripts, 8);

    //  edges 1-4, 2-3, 3-4, 3-5 in the natural order: columns
    //  1 {1,4}, 2 {2,3}, 3 {3,4,5}, 4 {4,5}, 5 {5}; node 4 has children
    //  1 (count 2) and 3 (count 3). Column 3 is met first, then column 1
    //  with a smaller count becomes the last child: the new order is
    //  2, 3, 1, 4, 5 with counts 2, 3, 2, 2, 1 and supernodes
    //  {1},{2},{3},{4,5}.
    const Graph g = from_edges(5, {{1, 4}, {2, 3}, {3, 4}, {3, 5}});
    const Symbolic t = sntest::analyse(g, identity(5));
    EXPECT_EQ(t.perm, (std::vector<int>{2, 3, 1, 4, 5}));
    EXPECT_EQ(t.col_count, (std::vector<int>{2, 3, 2, 2, 1}));
    EXPECT_EQ(t.col_super, (std::vector<int>{1, 2, 3, 4, 4}));
    expect_matches_brute_force(g, t);
}

// Work-size and consistency flags.
TEST(SupernodalSymbolic, FlagsForSmallWorkAndInconsistentCounts)
{
    const Graph g = sntest::grid_graph(5, 4);
    const int n = g.n;
    const Symbolic ref = sntest::analyse(g);
    const int adj_len = ref.adj.pfa[n] - 1;

    // sfinit needs 7n+3.
    {
        std::vector<int> perm = ref.mmd_perm, inv(n);
        for (int k = 0; k < n; ++k) inv[perm[k] - 1] = k + 1;
        std::vector<int> cc(n, -5), cs(n, -5), ss(n + 1, -5), iw(7 * n + 3);
        int nnz_L = -5, nsub = -5, nsup = -5, iflag = 0;
        const int small = 7 * n + 2;
        supernodal::sfinit(n, adj_len, ref.adj.pfa.data(), ref.adj.ipfa.data(), perm.data(),
                           inv.data(), cc.data(), nnz_L, nsub, nsup, cs.data(), ss.data(), small,
                           iw.data(), iflag);
        EXPECT_EQ(iflag, -1);
        EXPECT_EQ(perm, ref.mmd_perm);
        EXPECT_EQ(cc, std::vector<int>(n, -5));
    }

    // symfct needs num_super + 2n + 1, and the counts must fit the graph.
    auto run_symfct = [&](const std::vector<int>& col_count, int work) {
        std::vector<int> sub_start(ref.num_super + 1), subs(ref.num_subscripts + n),
            lnz_start(n + 1), iw(std::max(work, 1));
        int iflag = 0;
        supernodal::symfct(n, adj_len, ref.adj.pfa.data(), ref.adj.ipfa.data(),
                           ref.perm.data(), ref.inv_perm.data(), col_count.data(),
                           ref.num_super, ref.super_start.data(), ref.col_super.data(),
                           ref.num_subscripts, sub_start.data(), subs.data(), lnz_start.data(),
                           work, iw.data(), iflag);
        return iflag;
    };
    const int need = ref.num_super + 2 * n + 1;
    EXPECT_EQ(run_symfct(ref.col_count, need), 0);
    EXPECT_EQ(run_symfct(ref.col_count, need - 1), -1);
    std::vector<int> wrong = ref.col_count;
    wrong[ref.super_start[0] - 1] += 1;  // first supernode claims one row too many
    EXPECT_EQ(run_symfct(wrong, need), -2);
}

// Cache blocks of a single supernode of width w and height h (its number
// of subscripts). Widths worked by hand from the rule: a block starts with
// two columns (used 4h-1, h -= 2) and grows while used + h < capacity.
TEST(SupernodalSymbolic, CacheBlockPartition)
{
    struct Case {
        int width, height, cache_kb;
        std::vector<int> blocks;  // the first entries of col_blocks
    };
    const std::vector<Case> cases = {
        // 40 x 100 fits in 7372 doubles whole: 399 + 98 + 97 + ... = 3420.
        {40, 100, 64, {40}},
        // 80 x 200: first block 2 + 36 columns (997 + 197c - c(c-1)/2 < 7372
        // holds up to c = 35), then the remaining 42 fit in one block.
        {80, 200, 64, {38, 42}},
        // 3 x 1475: used + h = 5*1475 - 3 = 7372 is not below 7372.
        {3, 1475, 64, {2, 1}},
        {3, 1474, 64, {3}},
        // No cache limit: one block.
        {80, 200, 0, {80}},
        {1, 5, 64, {1}},
        {2, 2, 64, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::vector<int> super_start = {1, c.width + 1};
        const std::vector<int> sub_start = {1, c.height + 1};
        std::vector<int> col_blocks(c.width, -1);
        supernodal::fnsplt(c.width, 1, super_start.data(), sub_start.data(), c.cache_kb,
                           col_blocks.data());
        std::vector<int> expected(c.width, 0);
        std::copy(c.blocks.begin(), c.blocks.end(), expected.begin());
        EXPECT_EQ(col_blocks, expected);
    }
}

}  // namespace
