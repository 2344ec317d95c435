// Test-side glue for the supernodal routines: graphs and matrices, the
// adjacency structure (pfa/ipfa), the symbolic pipeline, the scatter of a
// matrix into a factor slot, and independent references (brute-force
// symbolic elimination, dense Cholesky).
//
// Everything here is 0-based except the arrays handed to the routines,
// which follow the package convention (element k at a[k-1], 1-based values).
#ifndef QUORVEX_TESTS_SN_TEST_UTIL_H
#define QUORVEX_TESTS_SN_TEST_UTIL_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "supernodal/supernodal.h"

namespace sntest {

// ---------------------------------------------------------------------------
// Graphs: n nodes, undirected edges between distinct 0-based nodes.

struct Graph {
    int n = 0;
    std::vector<std::set<int>> adj;  // neighbours of each node, ascending

    explicit Graph(int nodes = 0) : n(nodes), adj(nodes) {}
    void add_edge(int a, int b)
    {
        if (a == b) return;
        adj[a].insert(b);
        adj[b].insert(a);
    }
    long long num_edges() const
    {
        long long e = 0;
        for (const auto& s : adj) e += static_cast<long long>(s.size());
        return e / 2;
    }
};

inline Graph edgeless_graph(int n) { return Graph(n); }

// Graph on n nodes from edges between 1-based nodes.
inline Graph from_edges(int n, const std::vector<std::pair<int, int>>& edges1)
{
    Graph g(n);
    for (const auto& e : edges1) g.add_edge(e.first - 1, e.second - 1);
    return g;
}

// The identity permutation 1..n (package convention).
inline std::vector<int> identity(int n)
{
    std::vector<int> p(n);
    std::iota(p.begin(), p.end(), 1);
    return p;
}

inline Graph path_graph(int n)
{
    Graph g(n);
    for (int i = 0; i + 1 < n; ++i) g.add_edge(i, i + 1);
    return g;
}

inline Graph star_graph(int n, int center)
{
    Graph g(n);
    for (int i = 0; i < n; ++i) g.add_edge(center, i);
    return g;
}

// nx by ny grid, node (x, y) numbered y*nx + x (five-point stencil).
inline Graph grid_graph(int nx, int ny)
{
    Graph g(nx * ny);
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x) {
            const int v = y * nx + x;
            if (x + 1 < nx) g.add_edge(v, v + 1);
            if (y + 1 < ny) g.add_edge(v, v + nx);
        }
    return g;
}

inline Graph band_graph(int n, int bw)
{
    Graph g(n);
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j <= i + bw && j < n; ++j) g.add_edge(i, j);
    return g;
}

// Tridiagonal core plus `ndense` rows/columns (the last ones) coupled to all.
inline Graph arrow_graph(int n, int ndense)
{
    Graph g = path_graph(n);
    for (int d = n - ndense; d < n; ++d)
        for (int i = 0; i < n; ++i) g.add_edge(d, i);
    return g;
}

// Erdos-Renyi style: about avg_deg*n/2 random edges.
inline Graph random_graph(int n, double avg_deg, unsigned seed)
{
    Graph g(n);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, n - 1);
    const long long m = static_cast<long long>(avg_deg * n / 2.0);
    for (long long e = 0; e < m; ++e) g.add_edge(pick(rng), pick(rng));
    return g;
}

// Pattern of B*B' for a random sparse nrows x ncols B with `per_col`
// entries per column (a normal-equation matrix).
inline Graph normal_eq_graph(int nrows, int ncols, int per_col, unsigned seed)
{
    Graph g(nrows);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, nrows - 1);
    for (int c = 0; c < ncols; ++c) {
        std::vector<int> rows;
        for (int k = 0; k < per_col; ++k) rows.push_back(pick(rng));
        for (int a : rows)
            for (int b : rows) g.add_edge(a, b);
    }
    return g;
}

// Random forest with `trees` components (a random spanning tree each).
inline Graph random_forest(int n, int trees, unsigned seed)
{
    Graph g(n);
    std::mt19937 rng(seed);
    std::vector<int> order(n);
    for (int i = 0; i < n; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    // Component t holds order[t], order[t + trees], ...
    for (int i = trees; i < n; ++i) {
        std::uniform_int_distribution<int> pick(0, i / trees - 1);
        const int parent_slot = (i % trees) + trees * pick(rng);
        g.add_edge(order[i], order[parent_slot]);
    }
    return g;
}

// Adjacency structure in the package form: pfa [n+1], ipfa, 1-based, each
// node's neighbours ascending.
struct Adjacency {
    std::vector<int> pfa, ipfa;
};

inline Adjacency make_adjacency(const Graph& g)
{
    Adjacency a;
    a.pfa.assign(g.n + 1, 1);
    for (int i = 0; i < g.n; ++i) {
        for (int j : g.adj[i]) a.ipfa.push_back(j + 1);
        a.pfa[i + 1] = static_cast<int>(a.ipfa.size()) + 1;
    }
    return a;
}

// ---------------------------------------------------------------------------
// Symbolic pipeline: ordering (or a given order), sfinit, symfct, bfinit.

struct Symbolic {
    int n = 0;
    Adjacency adj;
    std::vector<int> mmd_perm;        // order before sfinit (1-based)
    std::vector<int> perm, inv_perm;  // final, 1-based
    std::vector<int> col_count, col_super, super_start, sub_start, subscripts,
        lnz_start, col_blocks;
    int nnz_L = 0, num_subscripts = 0, num_super = 0, temp_size = 0;
    int nofsub = 0;
};

// initial_perm: 1-based order to use instead of the minimum degree one.
inline Symbolic analyse(const Graph& g, const std::vector<int>& initial_perm = {},
                        int cache_kb = 64)
{
    Symbolic s;
    const int n = g.n;
    s.n = n;
    s.adj = make_adjacency(g);
    s.perm.assign(n, 0);
    s.inv_perm.assign(n, 0);
    std::vector<int> iwork(7 * n + 3);
    int iflag = 0;
    if (initial_perm.empty()) {
        std::vector<int> ipfa_copy = s.adj.ipfa;
        ipfa_copy.push_back(0);  // keeps data() valid for an empty graph
        const int size = static_cast<int>(iwork.size());
        supernodal::ordmmd(n, s.adj.pfa.data(), ipfa_copy.data(), s.inv_perm.data(),
                           s.perm.data(), size, iwork.data(), s.nofsub, iflag);
    } else {
        s.perm = initial_perm;
        for (int k = 0; k < n; ++k) s.inv_perm[s.perm[k] - 1] = k + 1;
    }
    s.mmd_perm = s.perm;

    const int adj_len = s.adj.pfa[n] - 1;
    s.col_count.assign(n, 0);
    s.col_super.assign(n, 0);
    s.super_start.assign(n + 1, 0);
    const int size = static_cast<int>(iwork.size());
    const int* ipfa = s.adj.ipfa.empty() ? nullptr : s.adj.ipfa.data();
    supernodal::sfinit(n, adj_len, s.adj.pfa.data(), ipfa, s.perm.data(),
                       s.inv_perm.data(), s.col_count.data(), s.nnz_L, s.num_subscripts,
                       s.num_super, s.col_super.data(), s.super_start.data(), size,
                       iwork.data(), iflag);
    s.super_start.resize(s.num_super + 1);

    s.sub_start.assign(s.num_super + 1, 0);
    s.subscripts.assign(std::max(s.num_subscripts, 1), 0);
    s.lnz_start.assign(n + 1, 0);
    supernodal::symfct(n, adj_len, s.adj.pfa.data(), ipfa, s.perm.data(), s.inv_perm.data(),
                       s.col_count.data(), s.num_super, s.super_start.data(),
                       s.col_super.data(), s.num_subscripts, s.sub_start.data(),
                       s.subscripts.data(), s.lnz_start.data(), size, iwork.data(), iflag);

    s.col_blocks.assign(n, 0);
    supernodal::bfinit(n, s.num_super, s.super_start.data(), s.col_super.data(),
                       s.sub_start.data(), s.subscripts.data(), cache_kb, s.temp_size,
                       s.col_blocks.data());
    return s;
}

// Rows (1-based, new order) of column j (1-based) of L from the compressed
// subscripts.
inline std::vector<int> column_rows(const Symbolic& s, int j)
{
    const int sup = s.col_super[j - 1];
    const int c = j - s.super_start[sup - 1];  // 0-based column inside sup
    return std::vector<int>(s.subscripts.begin() + (s.sub_start[sup - 1] - 1 + c),
                            s.subscripts.begin() + (s.sub_start[sup] - 1));
}

// ---------------------------------------------------------------------------
// Brute-force symbolic elimination of the graph in a given order: the
// filled graph by dense boolean elimination. Returns, for each column of
// the new order, its rows (1-based, ascending, diagonal first).
inline std::vector<std::vector<int>> brute_structure(const Graph& g,
                                                     const std::vector<int>& perm1)
{
    const int n = g.n;
    std::vector<int> inv(n);
    for (int k = 0; k < n; ++k) inv[perm1[k] - 1] = k;
    std::vector<std::vector<char>> low(n, std::vector<char>(n, 0));  // low[j][i], i > j
    for (int v = 0; v < n; ++v)
        for (int w : g.adj[v]) {
            const int a = inv[v], b = inv[w];
            if (a < b) low[a][b] = 1;
        }
    for (int k = 0; k < n; ++k) {
        std::vector<int> rows;
        for (int i = k + 1; i < n; ++i)
            if (low[k][i]) rows.push_back(i);
        for (size_t x = 0; x < rows.size(); ++x)
            for (size_t y = x + 1; y < rows.size(); ++y) low[rows[x]][rows[y]] = 1;
    }
    std::vector<std::vector<int>> cols(n);
    for (int j = 0; j < n; ++j) {
        cols[j].push_back(j + 1);
        for (int i = j + 1; i < n; ++i)
            if (low[j][i]) cols[j].push_back(i + 1);
    }
    return cols;
}

inline long long structure_nnz(const std::vector<std::vector<int>>& cols)
{
    long long t = 0;
    for (const auto& c : cols) t += static_cast<long long>(c.size());
    return t;
}

// ---------------------------------------------------------------------------
// Symmetric matrices on a graph's pattern, held by columns (both triangles,
// diagonal included), 0-based.

struct SymMatrix {
    int n = 0;
    std::vector<std::vector<std::pair<int, double>>> cols;  // (row, value)
};

// Random values on the pattern; diagonal = sum |offdiag| + shift (SPD).
inline SymMatrix random_spd(const Graph& g, unsigned seed, double shift = 1.0)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> val(-1.0, 1.0);
    SymMatrix a;
    a.n = g.n;
    a.cols.resize(g.n);
    std::vector<double> diag(g.n, shift);
    for (int j = 0; j < g.n; ++j)
        for (int i : g.adj[j])
            if (i > j) {
                const double v = val(rng);
                a.cols[j].push_back({i, v});
                a.cols[i].push_back({j, v});
                diag[i] += std::fabs(v);
                diag[j] += std::fabs(v);
            }
    for (int j = 0; j < g.n; ++j) a.cols[j].push_back({j, diag[j]});
    return a;
}

// Graph Laplacian with unit weights (singular: one zero eigenvalue per
// connected component).
inline SymMatrix laplacian(const Graph& g)
{
    SymMatrix a;
    a.n = g.n;
    a.cols.resize(g.n);
    for (int j = 0; j < g.n; ++j) {
        for (int i : g.adj[j]) a.cols[j].push_back({i, -1.0});
        a.cols[j].push_back({j, static_cast<double>(g.adj[j].size())});
    }
    return a;
}

inline std::vector<double> multiply(const SymMatrix& a, const std::vector<double>& x)
{
    std::vector<double> y(a.n, 0.0);
    for (int j = 0; j < a.n; ++j)
        for (const auto& e : a.cols[j]) y[e.first] += e.second * x[j];
    return y;
}

inline double norm_inf(const std::vector<double>& v)
{
    double m = 0.0;
    for (double x : v) m = std::max(m, std::fabs(x));
    return m;
}

inline double matrix_norm_inf(const SymMatrix& a)
{
    double m = 0.0;
    for (const auto& c : a.cols) {
        double s = 0.0;
        for (const auto& e : c) s += std::fabs(e.second);
        m = std::max(m, s);
    }
    return m;
}

// Scatters the lower triangle of P*A*P' into a slot (fill positions 0).
inline std::vector<double> scatter(const Symbolic& s, const SymMatrix& a)
{
    std::vector<double> lnz(std::max(s.nnz_L, 1), 0.0);
    std::vector<int> relpos(s.n, -1);
    for (int sup = 1; sup <= s.num_super; ++sup) {
        const int b = s.sub_start[sup - 1], e = s.sub_start[sup];
        for (int p = b; p < e; ++p) relpos[s.subscripts[p - 1] - 1] = e - 1 - p;
        for (int j = s.super_start[sup - 1]; j < s.super_start[sup]; ++j) {
            const int last = s.lnz_start[j] - 1;  // 1-based last position of column j
            for (const auto& ent : a.cols[s.perm[j - 1] - 1]) {
                const int i = s.inv_perm[ent.first];  // 1-based new row
                if (i >= j) lnz[last - relpos[i - 1] - 1] = ent.second;
            }
        }
    }
    return lnz;
}

// Dense lower triangle of the factor from a slot: L[i][j], 0-based, new order.
inline std::vector<std::vector<double>> dense_factor(const Symbolic& s,
                                                     const std::vector<double>& lnz)
{
    std::vector<std::vector<double>> l(s.n, std::vector<double>(s.n, 0.0));
    for (int j = 1; j <= s.n; ++j) {
        const std::vector<int> rows = column_rows(s, j);
        for (size_t k = 0; k < rows.size(); ++k)
            l[rows[k] - 1][j - 1] = lnz[s.lnz_start[j - 1] - 1 + k];
    }
    return l;
}

// Dense Cholesky of P*A*P' (plain left-looking), 0-based, lower triangle.
inline std::vector<std::vector<double>> dense_cholesky(const Symbolic& s, const SymMatrix& a)
{
    const int n = s.n;
    std::vector<std::vector<double>> l(n, std::vector<double>(n, 0.0));
    for (int j = 0; j < n; ++j)
        for (const auto& e : a.cols[j]) {
            const int r = s.inv_perm[e.first] - 1, c = s.inv_perm[j] - 1;
            if (r >= c) l[r][c] = e.second;
        }
    for (int j = 0; j < n; ++j) {
        for (int k = 0; k < j; ++k) {
            const double ljk = l[j][k];
            if (ljk == 0.0) continue;
            for (int i = j; i < n; ++i) l[i][j] -= l[i][k] * ljk;
        }
        const double d = std::sqrt(l[j][j]);
        l[j][j] = d;
        for (int i = j + 1; i < n; ++i) l[i][j] /= d;
    }
    return l;
}

// Numeric factorization of a scattered slot with the linked kernels.
struct NumericResult {
    std::vector<double> lnz;
    int iflag = 0;
};

inline NumericResult factor(const Symbolic& s, const SymMatrix& a)
{
    NumericResult r;
    r.lnz = scatter(s, a);
    const int iw_size = 2 * s.n + 2 * s.num_super;
    std::vector<int> iwork(std::max(iw_size, 1));
    std::vector<double> temp(std::max(s.temp_size, 1));
    supernodal::blkfct(s.n, s.num_super, s.super_start.data(), s.col_super.data(),
                       s.col_blocks.data(), s.sub_start.data(), s.subscripts.data(),
                       s.lnz_start.data(), r.lnz.data(), iw_size, iwork.data(),
                       s.temp_size, temp.data(), r.iflag, supernodal::mmpy4,
                       supernodal::smxpy4);
    return r;
}

// Solves A x = b (original order) with a factor slot.
inline std::vector<double> solve(const Symbolic& s, const std::vector<double>& lnz,
                                 const std::vector<double>& b)
{
    std::vector<double> w(s.n);
    for (int k = 0; k < s.n; ++k) w[k] = b[s.perm[k] - 1];
    supernodal::blkslv(s.num_super, s.super_start.data(), s.sub_start.data(),
                       s.subscripts.data(), s.lnz_start.data(), lnz.data(), w.data());
    std::vector<double> x(s.n);
    for (int i = 0; i < s.n; ++i) x[i] = w[s.inv_perm[i] - 1];
    return x;
}

}  // namespace sntest

#endif
