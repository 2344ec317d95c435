// Multicommodity-flow instances in block-angular form, for the benchmark and
// the solver tests.
//
// A random strongly connected network of `nodes` nodes and `arcs` arcs (a
// Hamiltonian cycle plus random arcs) carries `commodities` commodities,
// one NETWORK block each. Every commodity ships a few origin-destination
// demands, first routed on random shortest-hop paths: that flow is feasible
// by construction and fixes the block right-hand sides. The linking rows
// tie the commodities; their right-hand sides are set from the load of the
// routed flow so that they bind at the routed flow on a share of the rows
// and leave room elsewhere, while the arc costs pull the flow onto other
// arcs than the routed ones.
//
// Linking kinds (the block has A = arcs columns when oriented, 2A when not):
//   IDENTITY_LINK         sum_b x_b[a] + s_a = cap_a       (oriented, or per
//                                                          direction when not)
//   DIAGONAL_LINK         sum_b w_b[a] x_b[a] + s_a = cap_a (weights per
//                                                          commodity, or one
//                                                          set when shared)
//   IDTY_IDTY_LINK        both directions of an arc share its capacity
//   DIAG_DIAG_LINK        the same with weights
//   DENSE_DIAG_DIAG_LINK  oriented, [F I]: the first c arcs load every row
//                         with small dense weights, row i caps arc c + i
//   SPLITTING_LINK        |x_g[a] - x_{g+1}[a]| <= cap on the first arcs of
//                         consecutive commodities (one shared matrix)
// Every linking row r reads L x + s_r = rhs_r with 0 <= s_r <= u_r.
#ifndef QUORVEX_BENCH_MCF_INSTANCE_H
#define QUORVEX_BENCH_MCF_INSTANCE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "Quorvex.h"

namespace mcf {

enum LinkKind {
    IDENTITY_LINK,
    DIAGONAL_LINK,
    IDTY_IDTY_LINK,
    DIAG_DIAG_LINK,
    DENSE_DIAG_DIAG_LINK,
    SPLITTING_LINK
};

inline const char* link_name(LinkKind k) {
    static const char* names[] = {"IDENTITY", "DIAGONAL", "IDTY_IDTY",
                                  "DIAG_DIAG", "DENSE_DIAG_DIAG", "SPLITTING"};
    return names[k];
}

struct Spec {
    int nodes = 10;
    int arcs = 25;
    int commodities = 3;
    int demands = 3;  // origin-destination pairs per commodity
    LinkKind link = IDENTITY_LINK;
    bool oriented = true;     // NONORIENTED blocks for false
    bool shared_n = true;     // one NETWORK matrix for all commodities
    bool shared_l = true;     // one linking matrix (always for SPLITTING)
    bool nonlinear = false;   // separable cubic objective by callback
    double binding = 0.3;     // share of linking rows tight at the routed flow
    int dense_cols = 3;       // c of DENSE_DIAG_DIAG_LINK
    int split_arcs = 4;       // arcs tied by SPLITTING_LINK
    uint32_t seed = 1;
};

inline Spec make_spec(int k, int nodes, int arcs, LinkKind link, bool oriented, bool shared_n,
                      bool shared_l, bool nonlinear = false, uint32_t seed = 1) {
    Spec s;
    s.commodities = k;
    s.nodes = nodes;
    s.arcs = arcs;
    s.link = link;
    s.oriented = oriented;
    s.shared_n = shared_n;
    s.shared_l = shared_l;
    s.nonlinear = nonlinear;
    s.seed = seed;
    return s;
}

// Separable convex objective sum_j c_j x_j + r_j x_j^3 over x >= 0.
struct Cubic {
    std::vector<double> c, r;
};

inline void cubic_objective(int n, double* x, double& f, double* grad, double* hess,
                            void* data) {
    const Cubic& o = *static_cast<const Cubic*>(data);
    f = 0.0;
    for (int j = 0; j < n; ++j) {
        const double xj = x[j];
        f += o.c[j] * xj + o.r[j] * xj * xj * xj;
        grad[j] = o.c[j] + 3.0 * o.r[j] * xj * xj;
        hess[j] = 6.0 * o.r[j] * xj;
    }
}

struct Instance {
    Spec spec;
    int nodes = 0, arcs = 0, k = 0;
    int cols = 0;   // columns per block
    int rows = 0;   // linking rows
    std::vector<int> src, dst;
    // per block (row-major over blocks): routed flow, cost
    std::vector<double> flow, cost;
    // per block and node: net supply (out minus in), all nodes
    std::vector<double> supply;
    // linking data: per row right-hand side and slack bound; weights per
    // shared or per-block linking matrix (diag1 then diag2), dense part
    std::vector<double> cap, slack_ub;
    std::vector<std::vector<double>> diag1, diag2;
    std::vector<double> dense;  // rows x dense_cols, column-major
    Cubic cubic;
    std::vector<MatrixQuorvex> N, L;
    std::unique_ptr<Quorvex> p;

    // Linking-matrix coefficient of block b, column j in row r (dense view,
    // for the checks; not the solver's data structure).
    double link_coef(int b, int r, int j) const;
};

inline double Instance::link_coef(int b, int r, int j) const {
    const int lb = spec.shared_l ? 0 : b;
    const int A = arcs;
    switch (spec.link) {
        case IDENTITY_LINK: return r == j ? 1.0 : 0.0;
        case DIAGONAL_LINK: return r == j ? diag1[lb][r] : 0.0;
        case IDTY_IDTY_LINK: return (j == r || j == r + A) ? 1.0 : 0.0;
        case DIAG_DIAG_LINK: return j == r ? diag1[lb][r] : (j == r + A ? diag2[lb][r] : 0.0);
        case DENSE_DIAG_DIAG_LINK: {
            const int c = spec.dense_cols;
            if (j < c) return dense[static_cast<size_t>(j) * rows + r];
            return j - c == r ? 1.0 : 0.0;
        }
        case SPLITTING_LINK: {
            const int s = spec.split_arcs, g = r / s, t = r % s;
            if (j != t) return 0.0;
            if (b == g) return 1.0;
            if (b == g + 1) return -1.0;
            return 0.0;
        }
    }
    return 0.0;
}

// out = sum_b L_b x_b over the linking rows, from the instance data (only
// the entries each kind has).
inline void link_times(const Instance& I, const double* x, std::vector<double>& out) {
    const int A = I.arcs;
    out.assign(I.rows, 0.0);
    for (int b = 0; b < I.k; ++b) {
        const double* xb = x + static_cast<size_t>(b) * I.cols;
        for (int r = 0; r < I.rows; ++r) {
            double sum = 0.0;
            switch (I.spec.link) {
                case IDENTITY_LINK:
                case DIAGONAL_LINK: sum = I.link_coef(b, r, r) * xb[r]; break;
                case IDTY_IDTY_LINK:
                case DIAG_DIAG_LINK:
                    sum = I.link_coef(b, r, r) * xb[r] + I.link_coef(b, r, r + A) * xb[r + A];
                    break;
                case DENSE_DIAG_DIAG_LINK:
                    for (int j = 0; j < I.spec.dense_cols; ++j) sum += I.link_coef(b, r, j) * xb[j];
                    sum += xb[I.spec.dense_cols + r];
                    break;
                case SPLITTING_LINK: {
                    const int t = r % I.spec.split_arcs;
                    sum = I.link_coef(b, r, t) * xb[t];
                    break;
                }
            }
            out[r] += sum;
        }
    }
}

// Random strongly connected graph: a cycle through a random permutation of
// the nodes, then random arcs between distinct nodes.
inline void make_graph(Instance& I, std::mt19937& gen) {
    std::vector<int> perm(I.nodes);
    for (int i = 0; i < I.nodes; ++i) perm[i] = i;
    std::shuffle(perm.begin(), perm.end(), gen);
    std::uniform_int_distribution<int> node(0, I.nodes - 1);
    for (int i = 0; i < I.nodes && static_cast<int>(I.src.size()) < I.arcs; ++i) {
        I.src.push_back(perm[i]);
        I.dst.push_back(perm[(i + 1) % I.nodes]);
    }
    while (static_cast<int>(I.src.size()) < I.arcs) {
        const int a = node(gen), b = node(gen);
        if (a == b) continue;
        I.src.push_back(a);
        I.dst.push_back(b);
    }
}

// Adds `amount` along a shortest-hop path from o to t (random tie order) to
// the flow of block b. Without orientation an arc may be used backwards,
// through its reverse column.
inline void route(Instance& I, int b, int o, int t, double amount, std::mt19937& gen) {
    const int n = I.nodes, A = I.arcs;
    const bool both = !I.spec.oriented;
    std::vector<std::vector<int>> adj(n);  // column indices leaving a node
    for (int a = 0; a < A; ++a) {
        adj[I.src[a]].push_back(a);
        if (both) adj[I.dst[a]].push_back(A + a);
    }
    for (auto& v : adj) std::shuffle(v.begin(), v.end(), gen);
    auto head = [&](int col) { return col < A ? I.dst[col] : I.src[col - A]; };
    std::vector<int> via(n, -2), queue{o};
    via[o] = -1;
    for (size_t q = 0; q < queue.size() && via[t] == -2; ++q)
        for (int col : adj[queue[q]])
            if (via[head(col)] == -2) via[head(col)] = col, queue.push_back(head(col));
    for (int v = t; v != o;) {
        const int col = via[v];
        I.flow[static_cast<size_t>(b) * I.cols + col] += amount;
        v = col < A ? I.src[col] : I.dst[col - A];
    }
}

// Draws the instance data and builds the matrices and the problem.
inline void build(Instance& I, const Spec& spec) {
    I.spec = spec;
    if (spec.link == SPLITTING_LINK) I.spec.shared_l = true;
    if (spec.link == IDTY_IDTY_LINK || spec.link == DIAG_DIAG_LINK) I.spec.oriented = false;
    if (spec.link == DENSE_DIAG_DIAG_LINK) I.spec.oriented = true;
    const Spec& S = I.spec;
    std::mt19937 gen(S.seed);
    std::uniform_real_distribution<double> U(0.0, 1.0);
    I.nodes = S.nodes;
    I.arcs = S.arcs;
    I.k = S.commodities;
    const int A = I.arcs, k = I.k;
    I.cols = S.oriented ? A : 2 * A;
    make_graph(I, gen);

    // routed demands
    I.flow.assign(static_cast<size_t>(k) * I.cols, 0.0);
    std::uniform_int_distribution<int> node(0, I.nodes - 1);
    double total = 0.0;
    for (int b = 0; b < k; ++b)
        for (int d = 0; d < S.demands; ++d) {
            const int o = node(gen);
            int t = node(gen);
            while (t == o) t = node(gen);
            const double amount = 1.0 + 9.0 * U(gen);
            total += amount;
            route(I, b, o, t, amount, gen);
        }
    const double mean_demand = total / std::max(1, k * S.demands);
    I.supply.assign(static_cast<size_t>(k) * I.nodes, 0.0);
    for (int b = 0; b < k; ++b)
        for (int j = 0; j < I.cols; ++j) {
            const double f = I.flow[static_cast<size_t>(b) * I.cols + j];
            const int a = j % A;
            const int from = j < A ? I.src[a] : I.dst[a], to = j < A ? I.dst[a] : I.src[a];
            I.supply[static_cast<size_t>(b) * I.nodes + from] += f;
            I.supply[static_cast<size_t>(b) * I.nodes + to] -= f;
        }

    // costs: a base per arc, varied per commodity; a reverse column costs
    // as much as its arc
    std::vector<double> base(A);
    for (int a = 0; a < A; ++a) base[a] = 1.0 + 9.0 * U(gen);
    I.cost.resize(static_cast<size_t>(k) * I.cols);
    for (int b = 0; b < k; ++b)
        for (int j = 0; j < I.cols; ++j)
            I.cost[static_cast<size_t>(b) * I.cols + j] = base[j % A] * (0.8 + 0.4 * U(gen));

    // linking matrices
    const int nl = S.shared_l ? 1 : k;
    I.L = std::vector<MatrixQuorvex>(nl);
    switch (S.link) {
        case IDENTITY_LINK:
            I.rows = I.cols;
            for (auto& M : I.L) M.create_identity_matrix(I.rows);
            break;
        case IDTY_IDTY_LINK:
            I.rows = A;
            for (auto& M : I.L) M.create_idty_idty_matrix(I.rows);
            break;
        case DIAGONAL_LINK:
        case DIAG_DIAG_LINK: {
            const bool two = S.link == DIAG_DIAG_LINK;
            I.rows = two ? A : I.cols;
            I.diag1.assign(nl, std::vector<double>(I.rows));
            if (two) I.diag2.assign(nl, std::vector<double>(I.rows));
            for (int l = 0; l < nl; ++l) {
                double *d1 = nullptr, *d2 = nullptr;
                if (two)
                    I.L[l].create_diag_diag_matrix(I.rows, d1, d2);
                else
                    I.L[l].create_diagonal_matrix(I.rows, d1);
                for (int r = 0; r < I.rows; ++r) {
                    d1[r] = I.diag1[l][r] = 0.5 + U(gen);
                    if (two) d2[r] = I.diag2[l][r] = 0.5 + U(gen);
                }
            }
            break;
        }
        case DENSE_DIAG_DIAG_LINK: {
            const int c = S.dense_cols;
            I.rows = A - c;
            double *F, *d1, *d2;
            I.dense.resize(static_cast<size_t>(I.rows) * c);
            for (double& v : I.dense) v = 0.02 + 0.08 * U(gen);
            for (auto& M : I.L) {
                M.create_dense_diag_diag_matrix(I.rows, c, F, true, false, d1, d2, 1.0, 0.0);
                std::copy(I.dense.begin(), I.dense.end(), F);
            }
            break;
        }
        case SPLITTING_LINK:
            I.rows = (k - 1) * S.split_arcs;
            I.L[0].create_splitting_matrix(k, 0, S.split_arcs - 1);
            break;
    }

    // right-hand sides of the linking rows: the load of the routed flow,
    // tight on a share of the rows, with room (and room on unloaded rows)
    // elsewhere
    I.cap.assign(I.rows, 0.0);
    I.slack_ub.assign(I.rows, 0.0);
    std::vector<double> loads;
    link_times(I, I.flow.data(), loads);
    for (int r = 0; r < I.rows; ++r) {
        const double load = loads[r];
        const bool tight = U(gen) < S.binding;
        if (S.link == SPLITTING_LINK) {
            // |difference| <= cap: rhs = cap, slack in [0, 2 cap]
            const double room = tight ? 0.0 : mean_demand * (0.2 + U(gen));
            const double c = std::fabs(load) + room;
            I.cap[r] = c;
            I.slack_ub[r] = 2.0 * c;
        } else {
            const double room = tight && load > 0.0 ? 0.0
                                                    : 0.2 * load * U(gen) +
                                                          mean_demand * (0.3 + U(gen));
            I.cap[r] = load + room;
            I.slack_ub[r] = I.cap[r];
        }
    }

    // block matrices
    I.N = std::vector<MatrixQuorvex>(S.shared_n ? 1 : k);
    for (auto& M : I.N) {
        int *s, *d;
        M.create_network_matrix(A, I.nodes, s, d, S.oriented);
        for (int a = 0; a < A; ++a) s[a] = I.src[a], d[a] = I.dst[a];
    }

    // the problem
    I.p.reset(new Quorvex());
    Quorvex& P = *I.p;
    double *c, *q, *u, *rhs;
    const int nblock = k * I.cols;
    if (S.nonlinear) {
        I.cubic.c.assign(nblock + I.rows, 0.0);
        I.cubic.r.assign(nblock + I.rows, 0.0);
        for (int j = 0; j < nblock; ++j)
            I.cubic.c[j] = I.cost[j], I.cubic.r[j] = 0.01 * I.cost[j] / (mean_demand * mean_demand);
    }
    P.create_problem(S.nonlinear ? Quorvex::NONLINEAR : Quorvex::LINEAR, c, q,
                     S.nonlinear ? cubic_objective : nullptr, S.nonlinear ? &I.cubic : nullptr, u,
                     rhs, k, S.shared_n, I.N.data(), S.shared_l, I.L.data());
    for (int j = 0; j < nblock; ++j) {
        if (c) c[j] = I.cost[j];
        u[j] = P.inf;
    }
    for (int r = 0; r < I.rows; ++r) {
        if (c) c[nblock + r] = 0.0;
        u[nblock + r] = I.slack_ub[r];
    }
    for (int b = 0; b < k; ++b)
        for (int v = 0; v + 1 < I.nodes; ++v)
            rhs[P.consOffset[b] + v] = I.supply[static_cast<size_t>(b) * I.nodes + v];
    for (int r = 0; r < I.rows; ++r) rhs[P.numBlockCons + r] = I.cap[r];
}

// Largest violations at the solution x (block columns first) computed from
// the instance data, relative to the largest right-hand side (at least 1):
// flow conservation at every node (the last one included), the linking
// rows, and the lower bounds of the flows.
struct Violation {
    double conservation = 0.0, linking = 0.0, bounds = 0.0;
};

inline Violation violation(const Instance& I, const double* x) {
    Violation v;
    const int A = I.arcs;
    double scale = 1.0;
    for (double s : I.supply) scale = std::max(scale, std::fabs(s));
    for (double c : I.cap) scale = std::max(scale, std::fabs(c));
    std::vector<double> net(I.nodes);
    for (int b = 0; b < I.k; ++b) {
        const double* xb = x + static_cast<size_t>(b) * I.cols;
        std::fill(net.begin(), net.end(), 0.0);
        for (int j = 0; j < I.cols; ++j) {
            const int a = j % A;
            const int from = j < A ? I.src[a] : I.dst[a], to = j < A ? I.dst[a] : I.src[a];
            net[from] += xb[j];
            net[to] -= xb[j];
            v.bounds = std::max(v.bounds, -xb[j]);
        }
        for (int i = 0; i < I.nodes; ++i)
            v.conservation = std::max(
                v.conservation,
                std::fabs(net[i] - I.supply[static_cast<size_t>(b) * I.nodes + i]) / scale);
    }
    std::vector<double> lx;
    link_times(I, x, lx);
    // the row as a range: rhs - u_s <= L x <= rhs (its slack is left out,
    // so a row the solver dropped is checked as well)
    for (int r = 0; r < I.rows; ++r)
        v.linking = std::max(
            {v.linking, (lx[r] - I.cap[r]) / scale, (I.cap[r] - I.slack_ub[r] - lx[r]) / scale});
    return v;
}

}  // namespace mcf

#endif
