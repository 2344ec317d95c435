// Helpers of the benchmarks that draw block problems as dense row-major
// blocks (bench_validate, bench_nlp): the matrix object of such a block in
// one of the general storage forms, a log-uniform draw, and the rows'
// activities and sides at the point the sides are drawn around.
#ifndef QUORVEX_BENCH_DENSE_BLOCKS_H
#define QUORVEX_BENCH_DENSE_BLOCKS_H

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "MatrixQuorvex.h"

namespace bench {

enum class DenseForm { IJA, ROWWISE, COLWISE };

// M = the m x n row-major block d (zeros left out), stored in `form`; the
// triplets of the ija form are in row order.
inline void dense_to_matrix(MatrixQuorvex& M, int m, int n, const std::vector<double>& d,
                            DenseForm form) {
    std::vector<int> ri, ci;
    std::vector<double> v;
    auto take = [&](int i, int j) {
        if (d[i * n + j] != 0.0) ri.push_back(i), ci.push_back(j), v.push_back(d[i * n + j]);
    };
    if (form == DenseForm::COLWISE) {
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < m; ++i) take(i, j);
    } else {
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < n; ++j) take(i, j);
    }
    const int nz = static_cast<int>(v.size());
    int *a1, *a2;
    double* a;
    if (form == DenseForm::ROWWISE) {
        M.create_general_matrix_row_wise(m, n, nz, a1, a2, a);
        for (int i = 0; i <= m; ++i) a1[i] = 0;
        for (int p = 0; p < nz; ++p) a1[ri[p] + 1]++, a2[p] = ci[p], a[p] = v[p];
        for (int i = 0; i < m; ++i) a1[i + 1] += a1[i];
    } else if (form == DenseForm::COLWISE) {
        M.create_general_matrix_column_wise(m, n, nz, a1, a2, a);
        for (int j = 0; j <= n; ++j) a1[j] = 0;
        for (int p = 0; p < nz; ++p) a1[ci[p] + 1]++, a2[p] = ri[p], a[p] = v[p];
        for (int j = 0; j < n; ++j) a1[j + 1] += a1[j];
    } else {
        M.create_general_matrix_format_ija(m, n, nz, a1, a2, a);
        for (int p = 0; p < nz; ++p) a1[p] = ri[p], a2[p] = ci[p], a[p] = v[p];
    }
}

// 10^U(lo, hi).
inline double pow10(std::mt19937_64& g, double lo, double hi) {
    return std::pow(10.0, std::uniform_real_distribution<double>(lo, hi)(g));
}

// Fills the m x n row-major block B from entry(density): each row's entry
// at column i % n first (no empty row), then the others at density 0.4;
// then row i and column j are scaled by rs[i] and cs[j].
template <class Entry>
void fill_block_rows(std::vector<double>& B, int m, int n, Entry entry,
                     const std::vector<double>& rs, const std::vector<double>& cs) {
    for (int i = 0; i < m; ++i) {
        B[i * n + (i % n)] = entry(1.0);
        for (int j = 0; j < n; ++j)
            if (j != i % n) B[i * n + j] = entry(0.4);
    }
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j) B[i * n + j] *= rs[i] * cs[j];
}

// Bounds l, u of a column of the given kind (0 boxed, 1 lower only, 2 upper
// only, 3 free, 4 fixed; infinite ones +-inf) and a point x0 within them,
// drawn from g: lo in [-5, 5], the box's width in [0.5, 10].
inline void draw_column(int kind, std::mt19937_64& g, double inf, double& l, double& u,
                        double& x0) {
    auto U = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(g); };
    const double lo = U(-5, 5), w = U(0.5, 10);
    switch (kind) {
        case 0: l = lo, u = lo + w, x0 = lo + U(0, 1) * w; break;
        case 1: l = lo, u = inf, x0 = lo + U(0, 3); break;
        case 2: l = -inf, u = lo, x0 = lo - U(0, 3); break;
        case 3: l = -inf, u = inf, x0 = U(-5, 5); break;
        default: l = u = x0 = lo; break;
    }
}

// The activities at x0 of k blocks of m rows and n columns and nl linking
// rows, whose slack columns follow the block columns: N_b x_b per block row,
// sum_b L_b x_b + slack per linking row. Nb(b) and Lb(b) give block b's
// dense row-major matrices.
template <class NOf, class LOf>
std::vector<double> row_activities(int k, int m, int n, int nl, NOf Nb, LOf Lb,
                                   const std::vector<double>& x0) {
    const int nb = k * n, mb = k * m;
    std::vector<double> act(mb + nl, 0.0);
    for (int b = 0; b < k; ++b)
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < n; ++j) act[b * m + i] += Nb(b)[i * n + j] * x0[b * n + j];
    for (int i = 0; i < nl; ++i) {
        double v = 0.0;
        for (int b = 0; b < k; ++b)
            for (int j = 0; j < n; ++j) v += Lb(b)[i * n + j] * x0[b * n + j];
        act[mb + i] = v + x0[nb + i];
    }
    return act;
}

// The sides of a row of activity a by its kind: 0 equality, 1 <=, 2 >=,
// 3 range, 4 free; an inequality side lies gap away, a range's upper side
// range_share of gap above a (infinite sides are +-inf).
inline void row_sides(int kind, double a, double gap, double range_share, double inf,
                      double& lhs, double& rhs) {
    switch (kind) {
        case 0: lhs = rhs = a; break;
        case 1: lhs = -inf, rhs = a + gap; break;
        case 2: lhs = a - gap, rhs = inf; break;
        case 3: lhs = a - gap, rhs = a + range_share * gap; break;
        default: lhs = -inf, rhs = inf; break;
    }
}

// The largest violation by x of the bounds and rows of a drawn instance
// (fields k, m, n, links, l, u, lhs, rhs, N, L, sameN, sameL; infinite
// values +-inf), each relative to 1 + |bound or side|. where (if given)
// receives the worst one: a column j as j, a row i as -1 - i (block rows
// first, then linking rows).
template <class Instance>
double worst_violation(const Instance& t, const double* x, double inf, int* where = nullptr) {
    const int k = t.k, m = t.m, n = t.n, nl = t.links, nb = k * n, mb = k * m;
    double worst = 0.0;
    int at = 0, cur = 0;
    auto chk = [&](double v, double lo, double hi) {
        const double a = lo != -inf ? (lo - v) / (1 + std::fabs(lo)) : 0.0;
        const double b = hi != inf ? (v - hi) / (1 + std::fabs(hi)) : 0.0;
        if (std::max(a, b) > worst) worst = std::max(a, b), at = cur;
    };
    for (int j = 0; j < nb + nl; ++j) cur = j, chk(x[j], t.l[j], t.u[j]);
    for (int b = 0; b < k; ++b) {
        const auto& B = t.N[t.sameN ? 0 : b];
        for (int i = 0; i < m; ++i) {
            double v = 0.0;
            for (int j = 0; j < n; ++j) v += B[i * n + j] * x[b * n + j];
            cur = -1 - (b * m + i);
            chk(v, t.lhs[b * m + i], t.rhs[b * m + i]);
        }
    }
    for (int i = 0; i < nl; ++i) {
        double v = x[nb + i];
        for (int b = 0; b < k; ++b) {
            const auto& B = t.L[t.sameL ? 0 : b];
            for (int j = 0; j < n; ++j) v += B[i * n + j] * x[b * n + j];
        }
        cur = -1 - (mb + i);
        chk(v, t.lhs[mb + i], t.rhs[mb + i]);
    }
    if (where) *where = at;
    return worst;
}

}  // namespace bench

#endif
