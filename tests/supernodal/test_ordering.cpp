// Multiple minimum degree ordering: hand-traced orders, permutation and
// tie-break properties on larger graphs, and the work-size flag.
#include <gtest/gtest.h>

#include <numeric>

#include "sn_test_util.h"

namespace {

using sntest::Graph;
using sntest::from_edges;

struct MmdResult {
    std::vector<int> perm, inv_perm;
    int nofsub = -1;
    int iflag = 99;
};

MmdResult run_ordmmd(const Graph& g, int work_size = -1)
{
    const sntest::Adjacency a = sntest::make_adjacency(g);
    std::vector<int> ipfa = a.ipfa;
    ipfa.push_back(0);
    MmdResult r;
    r.perm.assign(g.n, -7);
    r.inv_perm.assign(g.n, -7);
    const int size = work_size < 0 ? 4 * g.n : work_size;
    std::vector<int> iwork(std::max(size, 1));
    supernodal::ordmmd(g.n, a.pfa.data(), ipfa.data(), r.inv_perm.data(), r.perm.data(),
                       size, iwork.data(), r.nofsub, r.iflag);
    return r;
}

// Orders traced by hand through the degree lists (last in, first out) and
// the quotient-graph updates.
struct KnownOrder {
    const char* name;
    int n;
    std::vector<std::pair<int, int>> edges;  // 1-based
    std::vector<int> perm;                   // expected elimination order
    int nofsub;
};

TEST(SupernodalOrdering, HandTracedOrders)
{
    const std::vector<KnownOrder> cases = {
        // Isolated nodes are numbered at once, highest first.
        {"edgeless", 5, {}, {5, 4, 3, 2, 1}, 0},
        {"single node", 1, {}, {1}, 0},
        // 1 - 2 - 3: both ends have degree 2; node 3 was pushed last and
        // goes first, node 1 in the same pass, then node 2.
        {"path 1-2-3", 3, {{1, 2}, {2, 3}}, {3, 1, 2}, 2},
        // Star around node 1: the leaves go in one pass from 6 down, the
        // centre last.
        {"star centre 1", 6, {{1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}}, {6, 5, 4, 3, 2, 1}, 5},
        //  1 - 2
        //  |   |     nodes 4 and 1 go in the first pass; the update finds
        //  3 - 4     2 and 3 indistinguishable and merges 2 into 3, which is
        //            numbered last with 2 right after it.
        {"2x2 grid", 4, {{1, 2}, {1, 3}, {2, 4}, {3, 4}}, {4, 1, 3, 2}, 5},
        // Isolated node 2 first, then node 3 (pushed last); node 1 is then left
        // without neighbours outside the new element and merged into it.
        {"isolated plus edge", 3, {{1, 3}}, {2, 3, 1}, 1},
    };
    for (const KnownOrder& c : cases) {
        SCOPED_TRACE(c.name);
        const MmdResult r = run_ordmmd(from_edges(c.n, c.edges));
        ASSERT_EQ(r.iflag, 0);
        EXPECT_EQ(r.perm, c.perm);
        for (int k = 1; k <= c.n; ++k) EXPECT_EQ(r.inv_perm[c.perm[k - 1] - 1], k);
        EXPECT_EQ(r.nofsub, c.nofsub);
    }
}

// On larger graphs: a permutation with its inverse; the isolated nodes come
// first in decreasing order; the first node eliminated after them is the
// highest-numbered node of minimum degree; and the ordering reduces fill
// well below the natural order on grids.
TEST(SupernodalOrdering, PermutationAndFirstChoiceOnLargerGraphs)
{
    struct Case {
        const char* name;
        Graph g;
    };
    Graph with_isolated = sntest::random_graph(300, 1.5, 11);  // many isolated nodes
    const std::vector<Case> cases = {
        {"grid 30x20", sntest::grid_graph(30, 20)},
        {"random n=2000", sntest::random_graph(2000, 6.0, 3)},
        {"random sparse with isolated", with_isolated},
        {"normal equations", sntest::normal_eq_graph(600, 900, 3, 5)},
        {"arrow", sntest::arrow_graph(400, 3)},
        {"forest", sntest::random_forest(500, 7, 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Graph& g = c.g;
        const MmdResult r = run_ordmmd(g);
        ASSERT_EQ(r.iflag, 0);
        std::vector<int> seen(g.n, 0);
        for (int k = 0; k < g.n; ++k) {
            ASSERT_GE(r.perm[k], 1);
            ASSERT_LE(r.perm[k], g.n);
            ++seen[r.perm[k] - 1];
            EXPECT_EQ(r.inv_perm[r.perm[k] - 1], k + 1);
        }
        for (int v = 0; v < g.n; ++v) ASSERT_EQ(seen[v], 1);

        std::vector<int> isolated;
        int min_deg = g.n, last_min = -1;
        for (int v = g.n - 1; v >= 0; --v) {
            const int d = static_cast<int>(g.adj[v].size());
            if (d == 0) {
                isolated.push_back(v + 1);
            } else if (d < min_deg) {
                min_deg = d;
                last_min = v + 1;
            }
        }
        for (size_t k = 0; k < isolated.size(); ++k) EXPECT_EQ(r.perm[k], isolated[k]);
        if (last_min > 0) {
            EXPECT_EQ(r.perm[isolated.size()], last_min);
        }
    }

    // Fill on a 2-D grid: minimum degree against the natural row order.
    const Graph grid = sntest::grid_graph(24, 24);
    const MmdResult r = run_ordmmd(grid);
    std::vector<int> natural(grid.n);
    std::iota(natural.begin(), natural.end(), 1);
    const long long fill_mmd = sntest::structure_nnz(sntest::brute_structure(grid, r.perm));
    const long long fill_nat = sntest::structure_nnz(sntest::brute_structure(grid, natural));
    EXPECT_LT(fill_mmd * 2, fill_nat);
}

TEST(SupernodalOrdering, WorkTooSmallWritesNothing)
{
    const Graph g = sntest::grid_graph(4, 3);
    const MmdResult r = run_ordmmd(g, 4 * g.n - 1);
    EXPECT_EQ(r.iflag, -1);
    for (int k = 0; k < g.n; ++k) {
        EXPECT_EQ(r.perm[k], -7);
        EXPECT_EQ(r.inv_perm[k], -7);
    }
    EXPECT_EQ(run_ordmmd(g, 4 * g.n).iflag, 0);
}

// Marker tags are reset whenever they would reach maxint; the reset must
// not change the ordering. A small maxint forces many resets, a huge one
// none.
TEST(SupernodalOrdering, TagResetDoesNotChangeTheOrder)
{
    const std::vector<Graph> graphs = {sntest::grid_graph(50, 50),
                                       sntest::random_graph(3000, 5.0, 21)};
    for (const Graph& g : graphs) {
        const sntest::Adjacency a = sntest::make_adjacency(g);
        std::vector<std::vector<int>> perms;
        for (int maxint : {1000, 32767, 1 << 30}) {
            std::vector<int> ipfa = a.ipfa;
            std::vector<int> perm(g.n), inv_perm(g.n), dhead(g.n), qsize(g.n), llist(g.n),
                marker(g.n);
            int nofsub = 0;
            const int delta = 0;
            supernodal::genmmd(g.n, a.pfa.data(), ipfa.data(), inv_perm.data(), perm.data(),
                               delta, dhead.data(), qsize.data(), llist.data(), marker.data(),
                               maxint, nofsub);
            perms.push_back(perm);
        }
        EXPECT_EQ(perms[0], perms[2]);
        EXPECT_EQ(perms[1], perms[2]);
    }
}

}  // namespace
