// End-to-end solves of block-angular LPs whose diagonal blocks are NETWORK
// matrices (flow and transportation blocks, one matrix shared by all blocks
// or one per block, both orientations): the optimum known by hand, the same
// optimum from the full Cholesky method and from the default block method,
// the optimality conditions against the dense incidence matrices, and the
// same solution with 1 and 4 threads.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Quorvex.h"

#include "dense_problem.h"

namespace {

using namespace testprob;

struct NetBlock {
    int nodes = 0;
    std::vector<std::pair<int, int>> arcs;  // (source, destination)
    bool oriented = true;
    int cols() const { return static_cast<int>(arcs.size()) * (oriented ? 1 : 2); }
};

// Row-major incidence matrix from its definition: column a has +1 at its
// source and -1 at its destination, a NONORIENTED arc also the reverse
// column num_arcs + a; the last node has no row.
std::vector<double> incidence(const NetBlock& g) {
    const int na = static_cast<int>(g.arcs.size()), rows = g.nodes - 1, cols = g.cols();
    std::vector<double> M(static_cast<size_t>(rows) * cols, 0.0);
    auto add = [&](int row, int col, double v) {
        if (row < rows) M[static_cast<size_t>(row) * cols + col] += v;
    };
    for (int a = 0; a < na; ++a) {
        add(g.arcs[a].first, a, 1.0);
        add(g.arcs[a].second, a, -1.0);
        if (!g.oriented) {
            add(g.arcs[a].second, na + a, 1.0);
            add(g.arcs[a].first, na + a, -1.0);
        }
    }
    return M;
}

// A problem with network blocks, and its dense twin for the checks.
struct NetworkLP {
    std::vector<NetBlock> blocks;  // one when sameN
    DenseProblem d;
};

// d's dimensions, block matrices and linking rows (and k, sameN) must be set
// by the caller except Nd, which comes from the blocks.
void finish_dense(NetworkLP& lp) {
    lp.d.Nd.clear();
    for (const NetBlock& g : lp.blocks) lp.d.Nd.push_back(incidence(g));
    lp.d.m = lp.blocks[0].nodes - 1;
    lp.d.n = lp.blocks[0].cols();
}

struct BuiltNet {
    std::vector<MatrixQuorvex> N, L;
    Quorvex p;
};

void build(const NetworkLP& lp, BuiltNet& out) {
    const DenseProblem& d = lp.d;
    out.N = std::vector<MatrixQuorvex>(lp.blocks.size());
    for (size_t b = 0; b < lp.blocks.size(); ++b) {
        const NetBlock& g = lp.blocks[b];
        int *src, *dst;
        out.N[b].create_network_matrix(static_cast<int>(g.arcs.size()), g.nodes, src, dst,
                                       g.oriented);
        for (size_t a = 0; a < g.arcs.size(); ++a)
            src[a] = g.arcs[a].first, dst[a] = g.arcs[a].second;
    }
    out.L = std::vector<MatrixQuorvex>(d.k);
    for (int b = 0; b < d.k; ++b) make_general(out.L[b], d.l, d.n, d.Ld[b]);
    double *c, *q, *u, *rhs;
    out.p.create_problem(Quorvex::LINEAR, c, q, nullptr, nullptr, u, rhs, d.k, d.sameN,
                         out.N.data(), false, out.L.data());
    for (int j = 0; j < out.p.numVars; ++j) c[j] = d.c[j], u[j] = d.u[j];
    for (int i = 0; i < out.p.numCons; ++i) rhs[i] = d.rhs[i];
}

// ---- flow blocks with an optimum known by hand ----
//
// Every block ships 2 units to its last node (3) and has a cheap route of
// cost 2 through linked arcs and a bypass of cost 3; the one linking row
// lets at most 3 units over the linked arcs of all three blocks together
// (sum + s = 3, 0 <= s <= 3). So 3 units go the cheap way and 3 take the
// bypass: the optimum is 3*2 + 3*3 = 15 whatever blocks are combined.
struct FlowBlock {
    NetBlock g;
    std::vector<double> cost;
    std::vector<double> supply;  // rows (nodes 0 .. 2)
    std::vector<int> linked;     // columns in the linking row
};

// Parallel arcs 0->1 (both linked), an arc from the last node, fill-free
// detours: cheap 0->1->3 (2), bypass 0->3 (3), 0->2->3 and 0->1->2->3 (4).
FlowBlock oriented_flow() {
    return {{4, {{0, 1}, {1, 3}, {0, 3}, {0, 2}, {2, 3}, {1, 2}, {0, 1}, {3, 2}}, true},
            {1, 1, 3, 2, 2, 1, 1.5, 1},
            {2, 0, 0},
            {0, 6}};
}

// Four arcs usable both ways (columns 4..7 the reverse directions, cost 9):
// cheap 0->1->3 (2), bypass 0->3 (3); node 2 hangs on node 1.
FlowBlock nonoriented_flow() {
    return {{4, {{0, 1}, {1, 3}, {0, 3}, {2, 1}}, false},
            {1, 1, 3, 1, 9, 9, 9, 9},
            {2, 0, 0},
            {0}};
}

// One unit at each of nodes 0 and 1, cheap through node 2 (linked arc
// 2->3), bypasses 0->3 and 1->3 (3 each); arcs 0->1 and 1->0 and a
// self-loop at node 2 (a zero column of the block).
FlowBlock sources_flow() {
    return {{4, {{0, 2}, {1, 2}, {2, 3}, {0, 3}, {1, 3}, {0, 1}, {1, 0}, {2, 2}}, true},
            {1, 1, 1, 3, 3, 1, 1, 1},
            {1, 1, 0},
            {2}};
}

NetworkLP flow_lp(const std::vector<FlowBlock>& kinds, bool sameN) {
    NetworkLP lp;
    const int k = 3;
    lp.d.k = k;
    lp.d.sameN = sameN;
    lp.d.l = 1;
    for (int b = 0; b < (sameN ? 1 : k); ++b) lp.blocks.push_back(kinds[b].g);
    finish_dense(lp);
    for (int b = 0; b < k; ++b) {
        const FlowBlock& f = kinds[sameN ? 0 : b];
        std::vector<double> Lb(lp.d.n, 0.0);
        for (int col : f.linked) Lb[col] = 1.0;
        lp.d.Ld.push_back(Lb);
        lp.d.c.insert(lp.d.c.end(), f.cost.begin(), f.cost.end());
        lp.d.rhs.insert(lp.d.rhs.end(), f.supply.begin(), f.supply.end());
    }
    lp.d.u.assign(k * lp.d.n, 10.0);
    lp.d.c.push_back(0.0);  // the linking slack
    lp.d.u.push_back(3.0);
    lp.d.rhs.push_back(3.0);
    return lp;
}

// ---- transportation blocks ----
//
// 3 sources and 4 sinks (the last sink is the last node), every source
// joined to every sink; supplies and demands random but balanced per block,
// costs random; two linking rows cap the flow over two arcs summed over the
// blocks. Unshared blocks list their arcs in different orders.
NetworkLP transportation_lp(int k, bool sameN, unsigned seed) {
    std::mt19937 rng(seed);
    NetworkLP lp;
    lp.d.k = k;
    lp.d.sameN = sameN;
    lp.d.l = 2;
    const int S = 3, T = 4;
    std::vector<std::pair<int, int>> pairs;
    for (int i = 0; i < S; ++i)
        for (int j = 0; j < T; ++j) pairs.push_back({i, S + j});
    std::vector<std::vector<int>> order;  // per block: pair of each arc
    for (int b = 0; b < (sameN ? 1 : k); ++b) {
        std::vector<int> o(pairs.size());
        for (size_t a = 0; a < o.size(); ++a) o[a] = static_cast<int>(a);
        if (b > 0) std::shuffle(o.begin(), o.end(), rng);
        NetBlock g{S + T, {}, true};
        for (int a : o) g.arcs.push_back(pairs[a]);
        lp.blocks.push_back(g);
        order.push_back(o);
    }
    finish_dense(lp);
    std::uniform_int_distribution<int> amount(1, 6);
    std::uniform_real_distribution<double> price(1.0, 5.0);
    for (int b = 0; b < k; ++b) {
        const std::vector<int>& o = order[sameN ? 0 : b];
        // the linked pairs: source 0 to sink 0, source 1 to sink 1
        std::vector<double> Lb(2 * lp.d.n, 0.0);
        for (int a = 0; a < lp.d.n; ++a) {
            if (o[a] == 0) Lb[a] = 1.0;
            if (o[a] == 1 * T + 1) Lb[lp.d.n + a] = 1.0;
        }
        lp.d.Ld.push_back(Lb);
        for (int a = 0; a < lp.d.n; ++a) lp.d.c.push_back(price(rng));
        std::vector<int> supply(S), demand(T, 0);
        int total = 0;
        for (int& s : supply) total += s = amount(rng);
        for (int t = 0; t < total; ++t) ++demand[rng() % T];
        for (int s : supply) lp.d.rhs.push_back(s);
        for (int j = 0; j + 1 < T; ++j) lp.d.rhs.push_back(-demand[j]);
    }
    lp.d.u.assign(k * lp.d.n, 20.0);
    for (int i = 0; i < 2; ++i) {
        lp.d.c.push_back(0.0);
        lp.d.u.push_back(1.5 * k);
        lp.d.rhs.push_back(1.5 * k);  // at most 1.5 units per block on average
    }
    return lp;
}

class NetworkBlocks : public testing::Test {
protected:
    void SetUp() override { saved_threads_ = omp_get_max_threads(); }
    void TearDown() override { omp_set_num_threads(saved_threads_); }

private:
    int saved_threads_ = 1;
};

struct Solved {
    int status = 99;
    double objective = 0.0;
    std::vector<double> x;
};

Solved solve(const NetworkLP& lp, Quorvex::TYPE_COMP_DY method, int threads) {
    BuiltNet bn;
    build(lp, bn);
    bn.p.type_comp_dy = method;
    bn.p.threads = threads;
    testing::internal::CaptureStdout();
    Solved s;
    s.status = bn.p.minimize();
    testing::internal::GetCapturedStdout();
    s.objective = bn.p.primal_obj;
    s.x.assign(bn.p.x, bn.p.x + bn.p.numVars);
    expect_optimal(lp.d, bn.p, 1e-5);  // A x = b and the rest, densely
    if (method != Quorvex::FULL_CHOL) {
        // the blocks went through the network factorization
        EXPECT_EQ(bn.N[0].chol.type, NETWORK);
        EXPECT_TRUE(bn.N[0].chol.sym_MMt_done);
        EXPECT_EQ(bn.N[0].chol.num_slots, lp.d.sameN ? lp.d.k : 1);
    }
    return s;
}

TEST_F(NetworkBlocks, FlowBlocksReachTheOptimumKnownByHand) {
    struct Case {
        const char* name;
        NetworkLP lp;
    };
    const Case cases[] = {
        {"shared oriented", flow_lp({oriented_flow()}, true)},
        {"shared nonoriented", flow_lp({nonoriented_flow()}, true)},
        {"unshared mixed", flow_lp({oriented_flow(), nonoriented_flow(), sources_flow()}, false)},
    };
    for (const Case& c : cases) {
        for (Quorvex::TYPE_COMP_DY method : {Quorvex::FULL_CHOL, Quorvex::CHOL_PWRS_PCG}) {
            SCOPED_TRACE(std::string(c.name) + (method == Quorvex::FULL_CHOL ? " full" : " block"));
            const Solved s = solve(c.lp, method, 1);
            EXPECT_EQ(s.status, 0);
            EXPECT_NEAR(s.objective, 15.0, 1e-5 * 15.0);
        }
    }
}

TEST_F(NetworkBlocks, TransportationBlocksSameOptimumByBothMethods) {
    struct Case {
        const char* name;
        NetworkLP lp;
    };
    const Case cases[] = {
        {"shared", transportation_lp(6, true, 3)},
        {"unshared", transportation_lp(5, false, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Solved full = solve(c.lp, Quorvex::FULL_CHOL, 1);
        const Solved block = solve(c.lp, Quorvex::CHOL_PWRS_PCG, 1);
        EXPECT_EQ(full.status, 0);
        EXPECT_EQ(block.status, 0);
        EXPECT_NEAR(full.objective, block.objective, 1e-5 * (1.0 + std::fabs(full.objective)));
        // The block method with the shared factor's slots on 4 threads
        // gives the same solution bit for bit.
        const Solved threaded = solve(c.lp, Quorvex::CHOL_PWRS_PCG, 4);
        EXPECT_EQ(threaded.status, 0);
        EXPECT_EQ(threaded.x, block.x);
    }
}

}  // namespace
