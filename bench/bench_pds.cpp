// PDS-like benchmark: time-expanded multicommodity instances of the kind of
// the public PDS family (11 commodities, joint arc capacities as linking
// rows), generated at D days, written in the block MPS dialect, and solved
// from that file by the default method at T threads and by Clp's barrier
// and dual simplex.
//
// Usage: bench_pds [options]
//   --days D1,D2,...   days of the models (default 20)
//   --threads T        the solver's threads (default 8)
//   --clp PATH         clp_obj program (default: clp_obj on PATH, else
//                      peers/clp_obj beside this program; none: no peer runs)
//   --clp-timeout S    time limit of each Clp run in seconds (default none)
//   --seed S           seed of the generator (default 1)
//   --locations L      locations, i.e. nodes per day and commodity (143)
//   --links-per-day R  linking rows per day (default: 122 up to 20 days,
//                      then down linearly to 92 at 100 days, as in PDS)
//   --binding B        share of linking rows cut below the first flow's load
//                      (default 1; the others get room above it)
//   --keep             keep the MPS files (pds_gen_D.mps)
//   --log              the solver's iteration log on standard error
//
// The model, per commodity (patients of one kind) over nodes (location, day),
// a source S and a sink T:
//   S -> (origin, day)     capacity = the patients appearing there, cost 0
//   (loc, d) -> (loc, d+1) holdover, uncapacitated, small positive cost
//   (u, d) -> (v, d+t)     transport on a route of travel time t = 1..3 days
//                          (arrivals past the horizon land on its last day),
//                          positive cost, a share with a capacity of its own
//   (hospital, d) -> T     beds of that day, small positive cost
//   S -> T                 unmet demand, at a high cost: always feasible
// S supplies and T demands all the patients of the commodity. Routes are
// shared by the commodities and drawn with hub-weighted endpoints, so the
// blocks are sparse banded networks like the PDS ones.
// Linking rows cap the joint flow on a subset of the transport arcs: on
// most arcs over all commodities, on the others one row for each of two
// groups of commodities (as in PDS). Their right-hand sides come from
// greedy flows on cheapest paths: a first one without the joint
// capacities, whose load cut to 36-60 % gives the rows of the share
// `binding` a capacity, then a second one of all commodities day by day
// within those capacities, whose load becomes the capacity of those rows.
// About 85 % of the rows are tight at the optimum with the defaults.
#include <fcntl.h>
#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Quorvex.h"
#include "peer_runs.h"

namespace {

constexpr int kCommodities = 11;
constexpr int kGroupSplit = 5;  // commodities 0..4 and 5..10 of the split rows
constexpr double kUnmetCost = 1.0e5;

struct Options {
    std::vector<int> days{20};
    int threads = 8;
    std::string clp;
    bool no_clp = false;
    double clp_timeout = 0.0;
    unsigned seed = 1;
    int locations = 143;
    double links_per_day = -1.0;
    double binding = 1.0;
    bool keep = false, log = false;
};

// One commodity's network: arcs and their data, its number of patients.
struct Commodity {
    std::vector<int> src, dst;
    std::vector<double> cost, ub;  // ub: infinity for none
    std::vector<double> flow;      // the greedy flow being routed
    double patients = 0.0;
};

struct Row {
    int arc;    // transport arc (same column index in every commodity)
    int group;  // -1 all commodities, 0 the first group, 1 the second
    double cap;
};

struct Model {
    int L = 0, D = 0, nodes = 0, S = 0, T = 0;
    int transports = 0;  // transport arcs: columns 0 .. transports-1 of every commodity
    std::vector<Commodity> com;
    std::vector<Row> rows;
    double loaded_share = 0.0;  // linked arcs with a load in the first flow
};

bool in_group(int b, int group) {
    return group < 0 || (group == 0 ? b < kGroupSplit : b >= kGroupSplit);
}

// Joint capacities seen by the greedy routing: the row of each transport
// arc of each commodity (-1 none), the rows' capacities and loads.
struct Joint {
    std::vector<std::vector<int>> row_of;
    std::vector<double> cap, load;
};

// Free capacity of arc a of commodity b.
double room(const Commodity& c, int b, int a, const Joint* J) {
    double r = c.ub[a] - c.flow[a];
    if (J && a < static_cast<int>(J->row_of[b].size()) && J->row_of[b][a] >= 0)
        r = std::min(r, J->cap[J->row_of[b][a]] - J->load[J->row_of[b][a]]);
    return r;
}

// Adds the patients of node `from` to the flow of commodity b along cheapest
// paths of free capacity to T (the joint capacities of J too, when given).
// Node numbers increase along every arc out of a location, T being last (S
// is never reached), so one sweep over the arcs ordered by tail settles the
// distances.
void route(Commodity& c, int b, const std::vector<int>& order, int nodes, int from, double amount,
           Joint* J) {
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> dist(nodes);
    std::vector<int> via(nodes);
    const int T = nodes - 1;
    while (amount > 1e-9) {
        std::fill(dist.begin(), dist.end(), inf);
        std::fill(via.begin(), via.end(), -1);
        dist[from] = 0.0;
        const auto first = std::lower_bound(order.begin(), order.end(), from,
                                            [&c](int a, int v) { return c.src[a] < v; });
        for (auto it = first; it != order.end(); ++it) {
            const int a = *it, u = c.src[a];
            if (dist[u] == inf || room(c, b, a, J) <= 1e-9) continue;
            const double nd = dist[u] + c.cost[a];
            if (nd < dist[c.dst[a]]) dist[c.dst[a]] = nd, via[c.dst[a]] = a;
        }
        if (via[T] < 0) return;  // unmet
        double add = amount;
        for (int v = T; v != from; v = c.src[via[v]]) add = std::min(add, room(c, b, via[v], J));
        for (int v = T; v != from; v = c.src[via[v]]) {
            const int a = via[v];
            c.flow[a] += add;
            if (J && a < static_cast<int>(J->row_of[b].size()) && J->row_of[b][a] >= 0)
                J->load[J->row_of[b][a]] += add;
        }
        amount -= add;
    }
}

double default_links_per_day(int D) {
    if (D <= 20) return 122.0;
    return std::max(92.0, 122.0 - 30.0 * (D - 20) / 80.0);
}

Model generate(int D, const Options& o) {
    Model M;
    std::mt19937 gen(o.seed * 1000003u + static_cast<unsigned>(D));
    std::uniform_real_distribution<double> U(0.0, 1.0);
    const double inf = std::numeric_limits<double>::infinity();
    const int L = o.locations;
    M.L = L;
    M.D = D;
    M.S = L * D;
    M.T = L * D + 1;
    M.nodes = L * D + 2;
    auto node = [L](int loc, int day) { return day * L + loc; };

    // hub-weighted locations: weight 1/(rank+1)^0.9 over a random ranking
    std::vector<int> rank(L);
    std::iota(rank.begin(), rank.end(), 0);
    std::shuffle(rank.begin(), rank.end(), gen);
    std::vector<double> w(L);
    for (int l = 0; l < L; ++l) w[l] = 1.0 / std::pow(rank[l] + 1.0, 0.9);
    std::discrete_distribution<int> hub(w.begin(), w.end());

    // routes, hub and spoke: a ring through the L/8 hubs, every other
    // location to one hub and from one hub (mostly one day), then
    // hub-weighted pairs up to 2.32 routes per location; all distinct ordered
    // pairs. The number of hubs sets the fill of the block factors.
    const int R = std::min(std::max(static_cast<int>(std::lround(2.32 * L)), 2 * L), L * (L - 1));
    const int nhubs = std::max(2, L / 8);
    std::vector<int> by_rank(L);
    for (int l = 0; l < L; ++l) by_rank[rank[l]] = l;
    std::vector<int> ru, rv, rt;
    std::vector<double> rc;
    std::vector<char> used(static_cast<size_t>(L) * L, 0);
    auto add_route = [&](int u, int v, bool spoke) {
        if (u == v || used[static_cast<size_t>(u) * L + v]) return false;
        used[static_cast<size_t>(u) * L + v] = 1;
        const double p = U(gen);
        const int t = spoke ? (p < 0.8 ? 1 : (p < 0.9 ? 2 : 3)) : (p < 0.4 ? 1 : (p < 0.75 ? 2 : 3));
        ru.push_back(u), rv.push_back(v), rt.push_back(t);
        rc.push_back(t * (40.0 + 160.0 * U(gen)));
        return true;
    };
    std::vector<double> wh(nhubs);
    for (int h = 0; h < nhubs; ++h) wh[h] = w[by_rank[h]];
    std::discrete_distribution<int> hub_of(wh.begin(), wh.end());  // rank of a hub
    for (int h = 0; h < nhubs; ++h) add_route(by_rank[h], by_rank[(h + 1) % nhubs], false);
    for (int r = nhubs; r < L; ++r) {
        const int l = by_rank[r];
        add_route(l, by_rank[hub_of(gen)], true);
        add_route(by_rank[hub_of(gen)], l, true);
    }
    while (static_cast<int>(ru.size()) < R) add_route(hub(gen), hub(gen), false);
    std::vector<double> hold(L);
    for (double& h : hold) h = 5.0 + 25.0 * U(gen);

    M.com.resize(kCommodities);
    std::vector<std::vector<std::pair<int, double>>> supplies_of;  // (node, patients)
    std::vector<std::vector<int>> order_of(kCommodities);           // arcs by tail
    for (int b = 0; b < kCommodities; ++b) {
        Commodity& c = M.com[b];
        auto arc = [&c](int s, int t, double cost, double ub) {
            c.src.push_back(s), c.dst.push_back(t), c.cost.push_back(cost), c.ub.push_back(ub);
        };
        // transports (the linked columns come first, in the same order for
        // every commodity), about a third with a capacity of the commodity
        for (int d = 0; d + 1 < D; ++d)
            for (int r = 0; r < R; ++r)
                arc(node(ru[r], d), node(rv[r], std::min(D - 1, d + rt[r])),
                    rc[r] * (0.9 + 0.2 * U(gen)),
                    U(gen) < 0.33 ? std::round(30.0 + 370.0 * U(gen)) : inf);
        for (int d = 0; d + 1 < D; ++d)
            for (int l = 0; l < L; ++l) arc(node(l, d), node(l, d + 1), hold[l], inf);
        // origins (hub-weighted) and hospitals (uniform), distinct
        std::vector<char> role(L, 0);
        std::vector<int> origins, hospitals;
        const int no = std::max(1, std::min(L / 3, 8 + static_cast<int>(gen() % 3))),
                  nh = std::max(1, std::min(L / 3, 20 + static_cast<int>(gen() % 5)));
        while (static_cast<int>(origins.size()) < no) {
            const int l = hub(gen);
            if (!role[l]) role[l] = 1, origins.push_back(l);
        }
        while (static_cast<int>(hospitals.size()) < nh) {
            const int l = static_cast<int>(gen() % L);
            if (!role[l]) role[l] = 2, hospitals.push_back(l);
        }
        std::vector<std::pair<int, double>> supplies;
        for (int d = 0; d + 1 < D; ++d)
            for (int l : origins)
                if (U(gen) < 0.8) {
                    const double n = std::round(20.0 + 130.0 * U(gen));
                    supplies.push_back({node(l, d), n});
                    c.patients += n;
                    arc(M.S, node(l, d), 0.0, n);
                }
        const double beds = 1.6 * c.patients / (nh * D);
        for (int d = 0; d < D; ++d)
            for (int h : hospitals)
                arc(node(h, d), M.T, 1.0 + 9.0 * U(gen), std::max(1.0, std::round(beds * (0.5 + U(gen)))));
        arc(M.S, M.T, kUnmetCost, inf);

        supplies_of.push_back(supplies);
        std::vector<int>& order = order_of[b];
        order.resize(c.src.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(),
                         [&c](int p, int q) { return c.src[p] < c.src[q]; });
    }
    M.transports = R * (D - 1);

    // first flow: every commodity alone on its cheapest paths
    for (int b = 0; b < kCommodities; ++b) {
        Commodity& c = M.com[b];
        c.flow.assign(c.src.size(), 0.0);
        for (const auto& s : supplies_of[b]) route(c, b, order_of[b], M.nodes, s.first, s.second, nullptr);
    }
    auto load = [&M](int a, int group) {
        double s = 0.0;
        for (int b = 0; b < kCommodities; ++b)
            if (in_group(b, group)) s += M.com[b].flow[a];
        return s;
    };

    // linked arcs: a share with one row per group of commodities, taken
    // where both groups have a load; the others with one row, loaded ones first
    const double per_day = o.links_per_day > 0.0 ? o.links_per_day : default_links_per_day(D);
    const int want = std::min(2 * M.transports, static_cast<int>(std::lround(per_day * D)));
    std::vector<int> cand(M.transports);
    std::iota(cand.begin(), cand.end(), 0);
    std::shuffle(cand.begin(), cand.end(), gen);
    const auto both = std::stable_partition(cand.begin(), cand.end(), [&](int a) {
        return load(a, 0) > 0.0 && load(a, 1) > 0.0;
    });
    std::stable_partition(both, cand.end(), [&](int a) { return load(a, -1) > 0.0; });
    const int split = std::min(static_cast<int>(both - cand.begin()),
                               static_cast<int>(std::lround(want * 0.436 / 1.436)));
    const int arcs = std::min(M.transports, want - split);
    std::vector<char> is_split(M.transports, 0);
    for (int i = 0; i < split; ++i) is_split[cand[i]] = 1;
    cand.resize(arcs);
    int loaded = 0;
    for (int a : cand) loaded += load(a, -1) > 0.0;
    M.loaded_share = arcs > 0 ? static_cast<double>(loaded) / arcs : 0.0;
    std::sort(cand.begin(), cand.end());

    // capacities: a share `binding` of the rows cut below the first flow's
    // load (small on an unloaded arc), the others with room above it
    std::vector<char> cut;
    for (int a : cand)
        for (int g = is_split[a] ? 0 : -1; g < (is_split[a] ? 2 : 0); ++g) {
            const double l = load(a, g);
            const bool c = U(gen) < o.binding;
            const double cap = c ? (l > 0.0 ? l * (0.36 + 0.24 * U(gen)) : 5.0 + 15.0 * U(gen))
                                 : l * (1.2 + 0.8 * U(gen)) + 20.0 + 180.0 * U(gen);
            M.rows.push_back({a, is_split[a] ? g : -1, std::max(1.0, std::round(cap))});
            cut.push_back(c);
        }

    // second flow: the patients of all commodities day by day within those
    // capacities; a cut row's capacity becomes its load there, so that the
    // rows are tight at a flow that uses them where it is cheapest
    Joint J;
    J.row_of.assign(kCommodities, std::vector<int>(M.transports, -1));
    for (size_t i = 0; i < M.rows.size(); ++i)
        for (int b = 0; b < kCommodities; ++b)
            if (in_group(b, M.rows[i].group)) J.row_of[b][M.rows[i].arc] = static_cast<int>(i);
    for (const Row& r : M.rows) J.cap.push_back(r.cap);
    J.load.assign(M.rows.size(), 0.0);
    std::vector<std::pair<int, int>> seq;  // (node, commodity), by day then location
    std::vector<std::vector<double>> amount(kCommodities);
    for (int b = 0; b < kCommodities; ++b) {
        M.com[b].flow.assign(M.com[b].src.size(), 0.0);
        for (const auto& s : supplies_of[b]) seq.push_back({s.first, b}), amount[b].push_back(s.second);
    }
    std::vector<size_t> next(kCommodities, 0);
    std::stable_sort(seq.begin(), seq.end(),
                     [](const std::pair<int, int>& p, const std::pair<int, int>& q) { return p.first < q.first; });
    for (const auto& s : seq) {
        const int b = s.second;
        route(M.com[b], b, order_of[b], M.nodes, s.first, amount[b][next[b]++], &J);
    }
    for (size_t i = 0; i < M.rows.size(); ++i)
        if (cut[i] && J.load[i] > 0.0) M.rows[i].cap = J.load[i];
    return M;
}

// The problem in the library's form: one NETWORK block per commodity (the
// sink's row dropped), a GENERAL linking matrix per commodity, a slack per
// linking row in [0, cap].
void build(const Model& M, std::vector<MatrixQuorvex>& N, std::vector<MatrixQuorvex>& Lm,
           Quorvex& P) {
    const int k = kCommodities, m = static_cast<int>(M.rows.size());
    N = std::vector<MatrixQuorvex>(k);
    Lm = std::vector<MatrixQuorvex>(k);
    for (int b = 0; b < k; ++b) {
        const Commodity& c = M.com[b];
        const int A = static_cast<int>(c.src.size());
        int *s, *d;
        N[b].create_network_matrix(A, M.nodes, s, d, true);
        std::copy(c.src.begin(), c.src.end(), s);
        std::copy(c.dst.begin(), c.dst.end(), d);
        int nz = 0;
        for (const Row& r : M.rows) nz += in_group(b, r.group);
        int *ir, *ic;
        double* v;
        Lm[b].create_general_matrix_format_ija(m, A, nz, ir, ic, v);
        int p = 0;
        for (int i = 0; i < m; ++i)
            if (in_group(b, M.rows[i].group)) ir[p] = i, ic[p] = M.rows[i].arc, v[p] = 1.0, ++p;
    }
    double *c, *q, *u, *rhs;
    P.create_problem(Quorvex::LINEAR, c, q, nullptr, nullptr, u, rhs, k, false, N.data(), false,
                     Lm.data());
    int j = 0;
    for (int b = 0; b < k; ++b) {
        const Commodity& cm = M.com[b];
        for (size_t a = 0; a < cm.src.size(); ++a, ++j) {
            c[j] = cm.cost[a];
            u[j] = std::isinf(cm.ub[a]) ? P.inf : cm.ub[a];
        }
        double* r = rhs + P.consOffset[b];
        std::fill(r, r + M.nodes - 1, 0.0);
        r[M.S] = cm.patients;
    }
    for (int i = 0; i < m; ++i, ++j) c[j] = 0.0, u[j] = M.rows[i].cap;
    for (int i = 0; i < m; ++i) rhs[P.numBlockCons + i] = M.rows[i].cap;
}

struct Sizes {
    long rows = 0, cols = 0, nnz = 0;  // columns and entries without the slacks
    int block_rows = 0, cols_min = 0, cols_max = 0, linking = 0;
};

Sizes sizes(const Model& M) {
    Sizes s;
    s.block_rows = M.nodes - 1;
    s.linking = static_cast<int>(M.rows.size());
    s.rows = static_cast<long>(kCommodities) * s.block_rows + s.linking;
    s.cols_min = std::numeric_limits<int>::max();
    for (int b = 0; b < kCommodities; ++b) {
        const Commodity& c = M.com[b];
        const int A = static_cast<int>(c.src.size());
        s.cols += A;
        s.cols_min = std::min(s.cols_min, A);
        s.cols_max = std::max(s.cols_max, A);
        for (int a = 0; a < A; ++a) s.nnz += 1 + (c.dst[a] != M.T);
        for (const Row& r : M.rows) s.nnz += in_group(b, r.group);
    }
    return s;
}

struct Run {
    bool done = false;
    int status = 0, it = 0;
    double obj = 0.0, secs = 0.0;
    double tight = 0.0;    // share of linking rows at their capacity
    double unmet = 0.0;    // share of the patients on the unmet arcs
    double conserve = 0.0; // largest conservation residual, relative
    std::vector<std::string> notes;  // log lines on the factors and the method
};

// Solves the MPS file with the solver's log captured; the lines on the
// block factors and on leaving the conjugate gradient are kept.
Run solve(const std::string& file, const Model& M, const Options& o) {
    Run r;
    Quorvex p;
    p.read_mps(file.c_str());
    p.threads = o.threads;
    omp_set_num_threads(omp_get_num_procs());
    char tmpl[] = "/tmp/bench_pds_logXXXXXX";
    const int logfd = mkstemp(tmpl);
    if (logfd < 0) {
        std::perror("bench_pds: log file");
        return r;
    }
    r.done = bench::minimize_logging_to(p, logfd, file, r.status);
    FILE* f = fdopen(logfd, "r");
    std::rewind(f);
    char buf[1024];
    int last_it = -1;
    std::vector<std::pair<std::string, int>> kinds;  // iterations by the dy column
    while (std::fgets(buf, sizeof buf, f)) {
        std::string line = buf;
        if (o.log) std::fputs(buf, stderr);
        line = line.substr(0, line.find_last_not_of("\n") + 1);
        if (line.find("subnonz") != std::string::npos) r.notes.push_back(line);
        if (line.find("switching") != std::string::npos || line.find("PCG iterations") != std::string::npos)
            r.notes.push_back(line + "   [after iteration " + std::to_string(last_it) + "]");
        if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) {
            std::istringstream ss(line);
            std::string word, kind;
            ss >> last_it;
            while (ss >> word) kind = word;
            if (kind.empty() || std::isdigit(static_cast<unsigned char>(kind[0]))) continue;
            if (kinds.empty() || kinds.back().first != kind) kinds.push_back({kind, 0});
            ++kinds.back().second;
        }
    }
    if (!kinds.empty()) {
        std::string t = "iterations by direction:";
        for (const auto& k : kinds) t += " " + k.first + " " + std::to_string(k.second);
        r.notes.push_back(t);
    }
    std::fclose(f);
    std::remove(tmpl);
    r.it = p.IPit;
    r.obj = p.primal_obj;
    r.secs = p.wall_time;
    if (!r.done) return r;

    // the solution against the generator's data (columns in file order:
    // the blocks, then the slacks)
    const double* x = p.x;
    std::vector<double> joint(M.rows.size(), 0.0), net(M.nodes);
    size_t off = 0;
    double unmet = 0.0, patients = 0.0;
    for (int b = 0; b < kCommodities; ++b) {
        const Commodity& c = M.com[b];
        std::fill(net.begin(), net.end(), 0.0);
        for (size_t a = 0; a < c.src.size(); ++a) net[c.src[a]] += x[off + a], net[c.dst[a]] -= x[off + a];
        net[M.S] -= c.patients;
        net[M.T] += c.patients;
        for (double v : net) r.conserve = std::max(r.conserve, std::fabs(v) / c.patients);
        for (size_t i = 0; i < M.rows.size(); ++i)
            if (in_group(b, M.rows[i].group)) joint[i] += x[off + M.rows[i].arc];
        unmet += x[off + c.src.size() - 1];
        patients += c.patients;
        off += c.src.size();
    }
    int tight = 0;
    for (size_t i = 0; i < M.rows.size(); ++i)
        tight += M.rows[i].cap - joint[i] <= 1e-4 * std::max(1.0, M.rows[i].cap);
    r.tight = M.rows.empty() ? 0.0 : static_cast<double>(tight) / M.rows.size();
    r.unmet = unmet / patients;
    return r;
}

std::string uptime() {
    FILE* f = popen("uptime", "r");
    if (!f) return "";
    char buf[256] = "";
    if (!std::fgets(buf, sizeof buf, f)) buf[0] = 0;
    pclose(f);
    std::string s = buf;
    while (!s.empty() && s.back() == '\n') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(0, 1);
    return s;
}

std::string peer_cell(const bench::ClpResult& c, double obj, bool done) {
    char buf[96];
    if (c.timed_out) return "timeout";
    if (!c.ok) return "failed";
    std::snprintf(buf, sizeof buf, "%.2fs obj=%.10e rel.diff=%.1e", c.secs, c.obj,
                  done ? std::fabs(c.obj - obj) / (1.0 + std::fabs(c.obj)) : NAN);
    return buf;
}

int usage() {
    std::fprintf(stderr,
                 "usage: bench_pds [--days D1,D2,...] [--threads T] [--clp PATH|none]"
                 " [--clp-timeout S] [--seed S] [--locations L] [--links-per-day R]"
                 " [--binding B] [--keep] [--log]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--keep") { o.keep = true; continue; }
        if (a == "--log") { o.log = true; continue; }
        if (i + 1 >= argc) return usage();
        const std::string v = argv[++i];
        if (a == "--days") {
            o.days.clear();
            std::stringstream ss(v);
            std::string d;
            while (std::getline(ss, d, ','))
                if (std::atoi(d.c_str()) >= 2) o.days.push_back(std::atoi(d.c_str()));
                else return usage();
        } else if (a == "--threads") o.threads = std::max(1, std::atoi(v.c_str()));
        else if (a == "--clp") { o.clp = v; o.no_clp = v == "none"; }
        else if (a == "--clp-timeout") o.clp_timeout = std::atof(v.c_str());
        else if (a == "--seed") o.seed = static_cast<unsigned>(std::atol(v.c_str()));
        else if (a == "--locations") o.locations = std::max(2, std::atoi(v.c_str()));
        else if (a == "--links-per-day") o.links_per_day = std::atof(v.c_str());
        else if (a == "--binding") o.binding = std::atof(v.c_str());
        else return usage();
    }
    if (o.no_clp) o.clp.clear();
    else if (o.clp.empty()) {
        o.clp = bench::find_on_path("clp_obj");
        if (o.clp.empty()) {
            std::string self = argv[0];
            const size_t slash = self.rfind('/');
            const std::string f = (slash == std::string::npos ? "." : self.substr(0, slash)) + "/peers/clp_obj";
            if (access(f.c_str(), X_OK) == 0) o.clp = f;
        }
    }
    std::printf("clp_obj: %s   threads: %d   seed: %u   locations: %d   binding: %.2f\n",
                o.clp.empty() ? "(none)" : o.clp.c_str(), o.threads, o.seed, o.locations, o.binding);

    struct Summary {
        int D;
        Sizes s;
        Run r;
        bench::ClpResult bar, dual;
        std::string load;
    };
    std::vector<Summary> all;
    for (int D : o.days) {
        Summary sm;
        sm.D = D;
        sm.load = uptime();
        std::printf("\nD = %d   load at start: %s\n", D, sm.load.c_str());
        const auto t0 = std::chrono::steady_clock::now();
        const Model M = generate(D, o);
        const double gen_secs =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        sm.s = sizes(M);
        const Sizes& s = sm.s;
        std::printf("  rows %ld (%d commodities x %d, %d linking), columns %ld (%d..%d per block,"
                    " slacks not counted), nonzeros %ld\n",
                    s.rows, kCommodities, s.block_rows, s.linking, s.cols, s.cols_min, s.cols_max,
                    s.nnz);
        std::printf("  generated in %.1f s; linked arcs loaded by the first flow: %.1f%%\n",
                    gen_secs, 100.0 * M.loaded_share);
        const std::string base = "pds_gen_" + std::to_string(D);
        {
            std::vector<MatrixQuorvex> N, Lm;
            Quorvex P;
            build(M, N, Lm, P);
            P.write_mps(base.c_str());
        }
        const std::string file = base + ".mps";
        sm.r = solve(file, M, o);
        const Run& r = sm.r;
        for (const std::string& n : r.notes) std::printf("  log: %s\n", n.c_str());
        if (r.done)
            std::printf("  default, %d threads: status %d, %d iterations, %.2f s, obj=%.10e,"
                        " linking rows tight %.1f%%, unmet %.2f%%, conservation %.1e\n",
                        o.threads, r.status, r.it, r.secs, r.obj, 100.0 * r.tight,
                        100.0 * r.unmet, r.conserve);
        else
            std::printf("  default, %d threads: error\n", o.threads);
        std::fflush(stdout);
        if (!o.clp.empty()) {
            sm.bar = bench::run_clp(o.clp, file, "barrier", o.clp_timeout);
            std::printf("  clp barrier: %s\n", peer_cell(sm.bar, r.obj, r.done).c_str());
            std::fflush(stdout);
            sm.dual = bench::run_clp(o.clp, file, "dual", o.clp_timeout);
            std::printf("  clp dual:    %s\n", peer_cell(sm.dual, r.obj, r.done).c_str());
        }
        std::fflush(stdout);
        if (!o.keep) std::remove(file.c_str());
        all.push_back(sm);
    }

    std::printf("\n%5s %8s %8s %8s %9s | %3s %5s %9s %6s | %9s %9s %8s\n", "days", "rows", "columns",
                "linking", "nonzeros", "st", "iters", "secs", "tight", "clp-bar", "clp-dual",
                "rel.diff");
    for (const Summary& sm : all) {
        auto secs = [](const bench::ClpResult& c) {
            char b[32];
            if (c.timed_out) return std::string("timeout");
            if (!c.ok) return std::string("-");
            std::snprintf(b, sizeof b, "%.2f", c.secs);
            return std::string(b);
        };
        const bench::ClpResult& ref = sm.bar.ok ? sm.bar : sm.dual;
        char diff[32] = "-";
        if (ref.ok && sm.r.done)
            std::snprintf(diff, sizeof diff, "%.1e",
                          std::fabs(ref.obj - sm.r.obj) / (1.0 + std::fabs(ref.obj)));
        std::printf("%5d %8ld %8ld %8d %9ld | %3d %5d %9.2f %5.1f%% | %9s %9s %8s\n", sm.D,
                    sm.s.rows, sm.s.cols, sm.s.linking, sm.s.nnz, sm.r.status, sm.r.it, sm.r.secs,
                    100.0 * sm.r.tight, secs(sm.bar).c_str(), secs(sm.dual).c_str(), diff);
    }
    return 0;
}
