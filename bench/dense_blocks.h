// Helpers of the benchmarks that draw block problems as dense row-major
// blocks (bench_validate, bench_nlp): the matrix object of such a block in
// one of the general storage forms, and a log-uniform draw.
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

}  // namespace bench

#endif
