// The sparse path of NETWORK blocks: arc lists, adjacency and entry arc
// lists worked by hand; M*Theta*M' factored and solved for both orientations
// on many graph shapes against a dense solve of M*Theta*M' built here from
// the incidence definition (replaced pivots of nodes without weighted arcs
// counted and their components vanishing); parallel slots bit-identical to
// serial; the refusals with code 9.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ExceptionQuorvex.h"
#include "MatrixQuorvex.h"
#include "test_sparsechol_reference.h"

using namespace sparsechol_test;

namespace {

using ArcList = std::vector<std::pair<int, int>>;  // (source, destination) of each arc

struct Network {
    int nodes = 0;
    ArcList arcs;
};

// The NETWORK block of g (num_sharing slots).
void make_block(MatrixQuorvex& b, const Network& g, bool oriented, int num_sharing = 1) {
    int *src, *dst;
    b.create_network_matrix(static_cast<int>(g.arcs.size()), g.nodes, src, dst, oriented);
    b.num_sharing = num_sharing;
    for (size_t a = 0; a < g.arcs.size(); ++a) src[a] = g.arcs[a].first, dst[a] = g.arcs[a].second;
}

// The incidence matrix from its definition: column a has +1 in the row of
// its source and -1 in the row of its destination (a NONORIENTED block also
// the reverse column num_arcs + a); the last node has no row.
Dense incidence(const Network& g, bool oriented) {
    const int na = static_cast<int>(g.arcs.size()), last = g.nodes - 1;
    Dense M(last, oriented ? na : 2 * na);
    for (int a = 0; a < na; ++a) {
        const auto [s, d] = g.arcs[a];
        if (s < last) M(s, a) += 1.0;
        if (d < last) M(d, a) -= 1.0;
        if (!oriented) {
            if (d < last) M(d, na + a) += 1.0;
            if (s < last) M(s, na + a) -= 1.0;
        }
    }
    return M;
}

// ---- graphs ----

Network path_of(int nodes) {
    Network g{nodes, {}};
    for (int i = 0; i + 1 < nodes; ++i) g.arcs.push_back({i, i + 1});
    return g;
}

// A random tree: node i > 0 hangs from a random earlier node, arcs in a
// random direction.
Network random_tree(std::mt19937& rng, int nodes) {
    Network g{nodes, {}};
    for (int i = 1; i < nodes; ++i) {
        const int parent = std::uniform_int_distribution<int>(0, i - 1)(rng);
        if (rng() % 2)
            g.arcs.push_back({parent, i});
        else
            g.arcs.push_back({i, parent});
    }
    return g;
}

// rows x cols grid, node r*cols + c, arcs to the right and downwards.
Network grid(int rows, int cols) {
    Network g{rows * cols, {}};
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const int v = r * cols + c;
            if (c + 1 < cols) g.arcs.push_back({v, v + 1});
            if (r + 1 < rows) g.arcs.push_back({v + cols, v});
        }
    return g;
}

// A random tree (so every node is joined to the last) plus `extra` random
// arcs, which bring parallel arcs and self-loops of their own.
Network random_graph(std::mt19937& rng, int nodes, int extra) {
    Network g = random_tree(rng, nodes);
    std::uniform_int_distribution<int> node(0, nodes - 1);
    for (int e = 0; e < extra; ++e) g.arcs.push_back({node(rng), node(rng)});
    std::shuffle(g.arcs.begin(), g.arcs.end(), rng);
    return g;
}

// ---- the factorization against the dense reference ----

struct NetworkCase {
    std::string name;
    std::function<Network()> graph;
    // Zero theta on these arcs (both columns of a NONORIENTED arc).
    std::vector<int> zero_arcs;
    int replaced;  // pivots replaced: nodes other than the last without weighted arcs
};

const std::vector<NetworkCase>& network_cases() {
    static const std::vector<NetworkCase> cases = {
        {"TwoNodesOneArc", [] { return Network{2, {{0, 1}}}; }, {}, 0},
        {"TwoNodesArcFromTheLast", [] { return Network{2, {{1, 0}}}; }, {}, 0},
        {"Triangle", [] { return Network{3, {{0, 1}, {1, 2}, {2, 0}}}; }, {}, 0},
        {"ParallelArcsBothWays",
         [] { return Network{4, {{0, 1}, {0, 1}, {1, 0}, {1, 2}, {2, 1}, {2, 3}, {0, 1}}}; }, {}, 0},
        {"SelfLoops",
         [] { return Network{4, {{0, 0}, {0, 1}, {1, 1}, {1, 2}, {2, 3}, {3, 3}, {2, 2}}}; }, {}, 0},
        {"StarAroundTheLastNode",
         [] {
             // every node joined to the last only, in both directions
             Network g{6, {}};
             for (int i = 0; i < 5; ++i) g.arcs.push_back(i % 2 ? std::make_pair(i, 5) : std::make_pair(5, i));
             g.arcs.push_back({5, 2});
             return g;
         },
         {}, 0},
        {"IsolatedNodes",
         [] { return Network{7, {{0, 1}, {1, 6}, {3, 6}, {3, 4}, {5, 5}}}; },  // 2 and 5 isolated
         {}, 2},
        {"NoArcsAtAll", [] { return Network{4, {}}; }, {}, 3},
        {"ZeroThetaCutsOffANode",
         // node 2's arcs (2, 3 and 4) weigh nothing; the rest stays joined to 4
         [] { return Network{5, {{0, 1}, {1, 4}, {2, 1}, {3, 2}, {2, 0}, {3, 4}}}; }, {2, 3, 4}, 1},
        {"ZeroThetaOnSomeOfTheArcs",
         [] { return Network{4, {{0, 1}, {0, 1}, {1, 2}, {2, 3}, {3, 0}}}; }, {0, 3}, 0},
        {"Path", [] { return path_of(40); }, {}, 0},
        {"Tree",
         [] {
             std::mt19937 rng(5);
             return random_tree(rng, 60);
         },
         {}, 0},
        {"Grid", [] { return grid(9, 11); }, {}, 0},
        {"RandomGraph",
         [] {
             std::mt19937 rng(6);
             return random_graph(rng, 150, 400);
         },
         {}, 0},
        {"RandomGraphWithAnIsolatedNode",
         [] {
             std::mt19937 rng(7);
             Network g = random_graph(rng, 80, 150);
             // node 80 is new and has no arcs; the old last node 79 keeps its
             // arcs but now has a row
             g.nodes = 82;
             g.arcs.push_back({81, 79});
             return g;
         },
         {}, 1},
    };
    return cases;
}

// Nodes other than the last that no arc of positive weight joins to another
// node: their rows of M*Theta*M' are zero.
std::vector<bool> vanishing_nodes(const Network& g, const std::vector<bool>& weighted) {
    std::vector<bool> vanish(g.nodes - 1, true);
    for (size_t a = 0; a < g.arcs.size(); ++a) {
        const auto [s, d] = g.arcs[a];
        if (s == d || !weighted[a]) continue;
        if (s < g.nodes - 1) vanish[s] = false;
        if (d < g.nodes - 1) vanish[d] = false;
    }
    return vanish;
}

TEST(NetworkFactor, SolvesAgainstTheDenseLaplacianForBothOrientations) {
    for (const NetworkCase& c : network_cases()) {
        for (bool oriented : {true, false}) {
            const std::string name = c.name + (oriented ? " oriented" : " nonoriented");
            const Network g = c.graph();
            const int na = static_cast<int>(g.arcs.size()), n = g.nodes - 1;
            std::mt19937 rng(na + 17 * n);
            std::vector<double> theta = random_vector(rng, oriented ? na : 2 * na, 0.1, 10.0);
            std::vector<bool> weighted(na, true);
            for (int a : c.zero_arcs) {
                theta[a] = 0.0;
                if (!oriented) theta[na + a] = 0.0;
                weighted[a] = false;
            }
            MatrixQuorvex b;
            make_block(b, g, oriented);
            b.numeric_fact_MMt(SPRSBLKLLT, theta.data(), 0);
            ASSERT_TRUE(b.chol.sym_MMt_done) << name;
            EXPECT_EQ(b.chol.n, n) << name;
            EXPECT_EQ(b.chol.num_zero_pivots, c.replaced) << name;
            EXPECT_EQ(b.chol.num_facts_zero_pivots, c.replaced > 0 ? 1 : 0) << name;
            EXPECT_EQ(b.chol.nnz_L, b.chol.nnz + b.chol.nfill) << name;
            // The temporary arrays are gone after the symbolic step.
            EXPECT_EQ(b.chol.ipk, nullptr) << name;
            EXPECT_EQ(b.chol.in_arc, nullptr) << name;
            EXPECT_EQ(b.chol.pfa, nullptr) << name;
            EXPECT_EQ(b.chol.ipfa, nullptr) << name;
            EXPECT_EQ(b.chol.int_work, nullptr) << name;

            // Reference: the nodes that keep a weighted arc, solved densely.
            const Dense K = mmt(incidence(g, oriented), theta);
            const std::vector<bool> vanish = vanishing_nodes(g, weighted);
            EXPECT_EQ(std::count(vanish.begin(), vanish.end(), true), c.replaced) << name;
            const std::vector<double> rhs = random_vector(rng, n, -1.0, 1.0);
            std::vector<double> x = rhs;
            b.numeric_solve_MMt(x.data(), 0);

            std::vector<int> kept;
            for (int i = 0; i < n; ++i) {
                if (vanish[i]) {
                    EXPECT_LE(std::fabs(x[i]), 1e-120) << name << " node " << i;
                } else {
                    kept.push_back(i);
                }
            }
            const int nk = static_cast<int>(kept.size());
            if (nk == 0) continue;
            Dense R(nk, nk);
            std::vector<double> rr(nk), xk(nk);
            for (int i = 0; i < nk; ++i) {
                for (int j = 0; j < nk; ++j) R(i, j) = K(kept[i], kept[j]);
                rr[i] = rhs[kept[i]];
                xk[i] = x[kept[i]];
            }
            EXPECT_LE(relative_residual(R, xk, rr), 1e-12) << name;
            EXPECT_LE(relative_difference(xk, dense_solve(R, rr)), 1e-9) << name;
        }
    }
}

// ---- structure worked by hand ----

// Positions of p's arcs, sorted (the order of parallel arcs is free).
std::vector<int> arcs_of_entry(const SparseChol& f, int p) {
    std::vector<int> arcs(f.arc_list + std::abs(f.entry_arcs[p]),
                          f.arc_list + std::abs(f.entry_arcs[p + 1]));
    std::sort(arcs.begin(), arcs.end());
    return arcs;
}

// Two nodes, one arc 0 -> 1: n = 1, a single entry made of arc 0, which is
// theta_0 (ORIENTED) or theta_0 + theta_1 (NONORIENTED).
TEST(NetworkStructure, TwoNodesOneArcByHand) {
    for (bool oriented : {true, false}) {
        MatrixQuorvex b;
        make_block(b, Network{2, {{0, 1}}}, oriented);
        std::vector<double> theta = {4.0, 5.0};
        b.numeric_fact_MMt(SPRSBLKLLT, theta.data(), 0);
        const SparseChol& f = b.chol;
        EXPECT_EQ(f.n, 1);
        EXPECT_EQ(f.nnz, 1);
        EXPECT_EQ(f.nnz_L, 1);
        EXPECT_EQ(f.nfill, 0);
        EXPECT_EQ(f.entry_arcs[0], 0);
        EXPECT_EQ(f.entry_arcs[1], 1);
        EXPECT_EQ(f.arc_list[0], 0);
        EXPECT_EQ(f.slots[0][0], oriented ? 2.0 : 3.0);  // sqrt(4), sqrt(4 + 5)
    }
}

// Three nodes, arcs a0: 0->1, a1: 1->2, a2: 2->0 (node 2 the last):
//   M = [ 1  0 -1 ]    M*Theta*M' = [ t0+t2  -t0   ]
//       [-1  1  0 ]                 [ -t0    t0+t1 ]
// Diagonal of node 0: out a0, in a2; of node 1: out a1, in a0; the entry
// joining them: a0.
TEST(NetworkStructure, TriangleByHand) {
    MatrixQuorvex b;
    make_block(b, Network{3, {{0, 1}, {1, 2}, {2, 0}}}, true);
    std::vector<double> theta = {1.0, 2.0, 3.0};
    b.numeric_fact_MMt(SPRSBLKLLT, theta.data(), 0);
    const SparseChol& f = b.chol;
    ASSERT_EQ(f.n, 2);
    EXPECT_EQ(f.nnz, 3);
    ASSERT_EQ(f.nnz_L, 3);
    const int first = f.perm[0];  // node of column 0
    ASSERT_TRUE(first == 0 || first == 1);
    // Slot: column 0 (diagonal, entry of the other node), column 1 (diagonal).
    EXPECT_LE(f.entry_arcs[0], 0);
    EXPECT_GT(f.entry_arcs[1], 0);
    EXPECT_LT(f.entry_arcs[2], 0);
    EXPECT_EQ(f.entry_arcs[3], 5);
    const std::vector<int> diag0 = {0, 2}, diag1 = {0, 1};
    EXPECT_EQ(arcs_of_entry(f, 0), first == 0 ? diag0 : diag1);
    EXPECT_EQ(arcs_of_entry(f, 1), std::vector<int>{0});
    EXPECT_EQ(arcs_of_entry(f, 2), first == 0 ? diag1 : diag0);
    // The factor of [4 -1; -1 3] in that order.
    const double d0 = first == 0 ? 4.0 : 3.0, d1 = first == 0 ? 3.0 : 4.0;
    const double l10 = -1.0 / std::sqrt(d0);
    EXPECT_DOUBLE_EQ(f.slots[0][0], std::sqrt(d0));
    EXPECT_DOUBLE_EQ(f.slots[0][1], l10);
    EXPECT_DOUBLE_EQ(f.slots[0][2], std::sqrt(d1 - l10 * l10));
}

// Arc lists of a small network with a parallel arc, a self-loop and an arc
// from the last node (3), arcs
//   a0: 0->2  a1: 1->0  a2: 0->1  a3: 0->2  a4: 2->2  a5: 3->1
// By source:      node 0: (1,a2) (2,a0|a3); node 1: (0,a1); node 2: none
//                 (the self-loop is left out); node 3: (1,a5).
// By destination: node 0: (1,a1); node 1: (0,a2) (3,a5); node 2: (0,a0|a3).
// Adjacency without the last node (1-based): node 1: 2 3; node 2: 1; node 3: 1.
TEST(NetworkStructure, ArcListsAdjacencyAndEntryListsByHand) {
    const int src[] = {0, 1, 0, 0, 2, 3}, dst[] = {2, 0, 1, 2, 2, 1};
    SparseChol f;
    f.initialize(SPRSBLKLLT, NETWORK, ORIENTED);
    f.num_nodes = 4;
    f.num_arcs = 6;
    f.num_slots = 1;
    f.n = 3;
    f.get_ipk_ipl_network(const_cast<int*>(src), const_cast<int*>(dst));

    auto list = [](const int* p, int len) { return std::vector<int>(p, p + len); };
    // Arcs of a run of parallel arcs in ascending index.
    auto sorted_runs = [](std::vector<int> arcs, const std::vector<int>& ends) {
        for (size_t i = 0; i < arcs.size();) {
            size_t j = i;
            while (j < arcs.size() && ends[j] == ends[i]) ++j;
            std::sort(arcs.begin() + i, arcs.begin() + j);
            i = j;
        }
        return arcs;
    };
    EXPECT_EQ(list(f.ipk, 5), (std::vector<int>{0, 3, 4, 4, 5}));
    const std::vector<int> out_dst = list(f.out_dst, 5);
    EXPECT_EQ(out_dst, (std::vector<int>{1, 2, 2, 0, 1}));
    EXPECT_EQ(sorted_runs(list(f.out_arc, 5), out_dst), (std::vector<int>{2, 0, 3, 1, 5}));
    EXPECT_EQ(list(f.ipl, 5), (std::vector<int>{0, 1, 3, 5, 5}));
    const std::vector<int> in_src = list(f.in_src, 5);
    EXPECT_EQ(in_src, (std::vector<int>{1, 0, 3, 0, 0}));
    EXPECT_EQ(sorted_runs(list(f.in_arc, 5), in_src), (std::vector<int>{1, 2, 5, 0, 3}));

    f.get_pfa_ipfa_network();
    EXPECT_EQ(list(f.pfa, 4), (std::vector<int>{1, 3, 4, 5}));
    EXPECT_EQ(list(f.ipfa, 4), (std::vector<int>{2, 3, 1, 1}));
    EXPECT_EQ(f.nnz, 5);

    f.symbolic_AThetaAt_A();
    for (int i = 0; i < 3; ++i) --f.perm[i], --f.inv_perm[i];
    f.get_ilnz_network();
    EXPECT_EQ(f.ipk, nullptr);
    // Node 0 is joined to 1 and 2, which are not joined to each other: a
    // star, ordered without fill, so nnz_L = nnz.
    ASSERT_EQ(f.nnz_L, 5);
    EXPECT_EQ(f.nfill, 0);
    // Every entry against the arcs of its pair of nodes, by brute force.
    const std::vector<std::vector<int>> diagonal = {{0, 1, 2, 3}, {1, 2, 5}, {0, 3}};
    for (int c = 0; c < 3; ++c) {
        const int v = f.perm[c];
        const int s = f.col_super[c] - 1;
        int k = f.sub_start[s] - 1 + (c + 1 - f.super_start[s]);
        int p = f.lnz_start[c] - 1;
        EXPECT_LE(f.entry_arcs[p], 0);
        EXPECT_EQ(arcs_of_entry(f, p), diagonal[v]) << "node " << v;
        for (++k, ++p; p < f.lnz_start[c + 1] - 1; ++k, ++p) {
            const int u = f.perm[f.subscripts[k] - 1];
            std::vector<int> joining;
            for (int a = 0; a < 6; ++a)
                if (src[a] != dst[a] && ((src[a] == v && dst[a] == u) || (src[a] == u && dst[a] == v)))
                    joining.push_back(a);
            EXPECT_GT(f.entry_arcs[p], 0);
            EXPECT_EQ(arcs_of_entry(f, p), joining) << "nodes " << v << ", " << u;
        }
    }
    EXPECT_EQ(f.entry_arcs[5], 3 * 4 + 1);  // 4 inner arcs, 1 from the last node
}

// Fill: a cycle of 6 nodes plus the last node joined to node 0 has fill in
// its factor; exactly the fill entries have no arcs, and the solve matches
// the dense reference.
TEST(NetworkStructure, FillEntriesHaveNoArcs) {
    Network g{7, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {6, 0}}};
    MatrixQuorvex b;
    make_block(b, g, true);
    std::vector<double> theta(7, 1.0);
    b.symbolic_fact_MMt(SPRSBLKLLT);
    const SparseChol& f = b.chol;
    EXPECT_EQ(f.nnz, 6 + 6);
    ASSERT_GT(f.nfill, 0);
    int fill = 0;
    for (int p = 0; p < f.nnz_L; ++p) fill += f.entry_arcs[p] > 0 && arcs_of_entry(f, p).empty();
    EXPECT_EQ(fill, f.nfill);
    b.numeric_fact_MMt(SPRSBLKLLT, theta.data(), 0);
    const Dense K = mmt(incidence(g, true), theta);
    const std::vector<double> rhs = {1, -2, 3, -4, 5, -6};
    std::vector<double> x = rhs;
    b.numeric_solve_MMt(x.data(), 0);
    EXPECT_LE(relative_residual(K, x, rhs), 1e-14);
}

// ---- refusals ----

// Code 9 for an arc end that names no node (it would index the arc lists
// out of bounds); the block is usable once its arcs are mended.
TEST(NetworkRefusals, ArcEndOutOfRangeRaisesCode9) {
    struct Bad {
        const char* name;
        int arc, src, dst;
    };
    const Bad cases[] = {{"SourceNegative", 1, -1, 2},
                         {"SourceAtNumNodes", 0, 4, 1},
                         {"DestinationNegative", 2, 0, -3},
                         {"DestinationAtNumNodes", 2, 1, 4}};
    const Network g{4, {{0, 1}, {1, 2}, {2, 3}}};
    for (const Bad& c : cases) {
        MatrixQuorvex b;
        make_block(b, g, c.arc % 2 == 0);
        b.src_node[c.arc] = c.src;
        b.dst_node[c.arc] = c.dst;
        std::vector<double> theta(6, 1.0);
        try {
            b.numeric_fact_MMt(SPRSBLKLLT, theta.data(), 0);
            ADD_FAILURE() << c.name << ": nothing raised";
        } catch (const ExceptionQuorvex& e) {
            EXPECT_EQ(e.code, ERR_ILNZ_IFILLIN_NETWORK) << c.name;
            EXPECT_EQ(e.file, "SparseCholSprsblkllt") << c.name;
            EXPECT_GT(e.line, 0) << c.name;
        }
        EXPECT_FALSE(b.chol.sym_MMt_done) << c.name;
        b.src_node[c.arc] = g.arcs[c.arc].first;
        b.dst_node[c.arc] = g.arcs[c.arc].second;
        b.numeric_fact_MMt(SPRSBLKLLT, theta.data(), 0);
        std::vector<double> x = {1.0, 1.0, 1.0};
        b.numeric_solve_MMt(x.data(), 0);
        const Dense K = mmt(incidence(g, c.arc % 2 == 0), theta);
        EXPECT_LE(relative_residual(K, x, {1.0, 1.0, 1.0}), 1e-14) << c.name;
    }
}

// Code 9 when the entry lists do not match the symbolic factorization: a
// pattern count that disagrees with the factor (more entries than the
// factor holds, or fewer, which leaves a wrong fill count).
TEST(NetworkRefusals, InconsistentEntryListsRaiseCode9) {
    const int src[] = {0, 1, 2, 3, 0}, dst[] = {1, 2, 3, 4, 2};
    for (int delta : {+1, -1, +100}) {
        SparseChol f;
        f.initialize(SPRSBLKLLT, NETWORK, ORIENTED);
        f.num_nodes = 5;
        f.num_arcs = 5;
        f.num_slots = 1;
        f.n = 4;
        f.get_ipk_ipl_network(const_cast<int*>(src), const_cast<int*>(dst));
        f.get_pfa_ipfa_network();
        f.symbolic_AThetaAt_A();
        for (int i = 0; i < 4; ++i) --f.perm[i], --f.inv_perm[i];
        f.nnz += delta;
        try {
            f.get_ilnz_network();
            ADD_FAILURE() << delta << ": nothing raised";
        } catch (const ExceptionQuorvex& e) {
            EXPECT_EQ(e.code, ERR_ILNZ_IFILLIN_NETWORK) << delta;
            EXPECT_EQ(e.file, "SparseCholSprsblkllt") << delta;
        }
    }  // what was allocated is freed by the destructor (checked under ASan)
}

// ---- slots ----

constexpr int NUM_SLOTS = 48;

// All slots of one shared block factored and solved in a parallel loop.
SlotsRun run_slots(const Network& g, bool oriented, const std::vector<std::vector<double>>& thetas,
                   const std::vector<std::vector<double>>& rhs, int threads) {
    MatrixQuorvex b;
    make_block(b, g, oriented, NUM_SLOTS);
    return factor_and_solve_slots(b, NUM_SLOTS, thetas, rhs, threads);
}

// Slots of a shared network factored on 8 threads are bit for bit those of
// a serial run; every third slot weighs node 3's arcs with 0 (one replaced
// pivot each) and no count is lost. Each slot also solves correctly.
TEST(NetworkSlots, ParallelSlotsBitIdenticalToSerial) {
    std::mt19937 rng(41);
    Network g = random_graph(rng, 120, 300);
    for (bool oriented : {true, false}) {
        SCOPED_TRACE(oriented ? "oriented" : "nonoriented");
        const int na = static_cast<int>(g.arcs.size()), cols = oriented ? na : 2 * na;
        std::vector<std::vector<double>> thetas, rhs;
        int expected = 0;
        for (int s = 0; s < NUM_SLOTS; ++s) {
            std::vector<double> t = random_vector(rng, cols, 0.01, 100.0);
            if (s % 3 == 0) {
                for (int a = 0; a < na; ++a)
                    if (g.arcs[a].first == 3 || g.arcs[a].second == 3) {
                        t[a] = 0.0;
                        if (!oriented) t[na + a] = 0.0;
                    }
                ++expected;
            }
            thetas.push_back(t);
            rhs.push_back(random_vector(rng, 119, -1.0, 1.0));
        }
        const SlotsRun serial = run_slots(g, oriented, thetas, rhs, 1);
        EXPECT_EQ(serial.num_zero_pivots, expected);
        EXPECT_EQ(serial.num_facts_zero_pivots, expected);
        for (int s : {1, 2, NUM_SLOTS - 1}) {
            const Dense K = mmt(incidence(g, oriented), thetas[s]);
            const std::vector<double> xs(serial.solutions.begin() + 119 * s,
                                         serial.solutions.begin() + 119 * (s + 1));
            EXPECT_LE(relative_residual(K, xs, rhs[s]), 1e-12) << "slot " << s;
        }
        for (int repeat = 0; repeat < 3; ++repeat) {
            const SlotsRun parallel = run_slots(g, oriented, thetas, rhs, 8);
            EXPECT_EQ(parallel.factors, serial.factors);
            EXPECT_EQ(parallel.solutions, serial.solutions);
            EXPECT_EQ(parallel.num_zero_pivots, expected);
            EXPECT_EQ(parallel.num_facts_zero_pivots, expected);
        }
    }
}

// A second factorization of a slot overwrites it completely; the other
// slot keeps its own factor.
TEST(NetworkSlots, RefactoringASlotOverwritesItAlone) {
    const Network g = grid(4, 5);
    std::mt19937 rng(43);
    const int na = static_cast<int>(g.arcs.size());
    MatrixQuorvex b;
    make_block(b, g, false, 2);
    std::vector<double> t0 = random_vector(rng, 2 * na, 0.5, 2.0);
    std::vector<double> t1 = random_vector(rng, 2 * na, 0.5, 2.0);
    std::vector<double> t_other = random_vector(rng, 2 * na, 5.0, 9.0);
    b.numeric_fact_MMt(SPRSBLKLLT, t_other.data(), 0);
    b.numeric_fact_MMt(SPRSBLKLLT, t1.data(), 1);
    const std::vector<double> slot1(b.chol.slots[1], b.chol.slots[1] + b.chol.nnz_L);
    b.numeric_fact_MMt(SPRSBLKLLT, t0.data(), 0);
    EXPECT_EQ(std::vector<double>(b.chol.slots[1], b.chol.slots[1] + b.chol.nnz_L), slot1);

    MatrixQuorvex fresh;
    make_block(fresh, g, false);
    fresh.numeric_fact_MMt(SPRSBLKLLT, t0.data(), 0);
    EXPECT_EQ(std::vector<double>(b.chol.slots[0], b.chol.slots[0] + b.chol.nnz_L),
              std::vector<double>(fresh.chol.slots[0], fresh.chol.slots[0] + fresh.chol.nnz_L));
}

}  // namespace
