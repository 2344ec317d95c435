// Helpers of the benchmarks that draw block problems as dense row-major
// blocks (bench_validate, bench_nlp): the matrix object of such a block in
// one of the general storage forms, a log-uniform draw, and the rows'
// activities and sides at the point the sides are drawn around.
#ifndef QUORVEX_BENCH_DENSE_BLOCKS_H
#define QUORVEX_BENCH_DENSE_BLOCKS_H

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

}  // namespace bench

#endif
