// Dense references for the factor-object tests: small dense matrices, the
// product M*Theta*M', a naive dense Cholesky solve, norms, and builders that
// create a matrix block of each storage type together with its dense M.
#ifndef QUORVEX_TEST_SPARSECHOL_REFERENCE_H
#define QUORVEX_TEST_SPARSECHOL_REFERENCE_H

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "MatrixQuorvex.h"

namespace sparsechol_test {

// Row-major dense matrix.
struct Dense {
    int rows = 0, cols = 0;
    std::vector<double> v;
    Dense() = default;
    Dense(int r, int c) : rows(r), cols(c), v(static_cast<size_t>(r) * c, 0.0) {}
    double& operator()(int i, int j) { return v[static_cast<size_t>(i) * cols + j]; }
    double operator()(int i, int j) const { return v[static_cast<size_t>(i) * cols + j]; }
};

// K = M * diag(theta) * M'.
inline Dense mmt(const Dense& M, const std::vector<double>& theta) {
    Dense K(M.rows, M.rows);
    for (int i = 0; i < M.rows; ++i)
        for (int j = 0; j < M.rows; ++j) {
            double s = 0.0;
            for (int k = 0; k < M.cols; ++k) s += M(i, k) * theta[k] * M(j, k);
            K(i, j) = s;
        }
    return K;
}

// x = K^-1 b by a naive dense Cholesky (K symmetric positive definite).
inline std::vector<double> dense_solve(const Dense& K, std::vector<double> b) {
    const int n = K.rows;
    Dense L(n, n);
    for (int j = 0; j < n; ++j) {
        double d = K(j, j);
        for (int k = 0; k < j; ++k) d -= L(j, k) * L(j, k);
        L(j, j) = std::sqrt(d);
        for (int i = j + 1; i < n; ++i) {
            double s = K(i, j);
            for (int k = 0; k < j; ++k) s -= L(i, k) * L(j, k);
            L(i, j) = s / L(j, j);
        }
    }
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < i; ++k) b[i] -= L(i, k) * b[k];
        b[i] /= L(i, i);
    }
    for (int i = n - 1; i >= 0; --i) {
        for (int k = i + 1; k < n; ++k) b[i] -= L(k, i) * b[k];
        b[i] /= L(i, i);
    }
    return b;
}

inline double norm_inf(const std::vector<double>& x) {
    double r = 0.0;
    for (double v : x) r = std::max(r, std::fabs(v));
    return r;
}

// ||b - K x||_inf / (||K||_inf ||x||_inf + ||b||_inf).
inline double relative_residual(const Dense& K, const std::vector<double>& x,
                                const std::vector<double>& b) {
    double rmax = 0.0, knorm = 0.0;
    for (int i = 0; i < K.rows; ++i) {
        double r = b[i], row = 0.0;
        for (int j = 0; j < K.cols; ++j) {
            r -= K(i, j) * x[j];
            row += std::fabs(K(i, j));
        }
        rmax = std::max(rmax, std::fabs(r));
        knorm = std::max(knorm, row);
    }
    return rmax / (knorm * norm_inf(x) + norm_inf(b));
}

// ||x - y||_inf / ||y||_inf.
inline double relative_difference(const std::vector<double>& x, const std::vector<double>& y) {
    double d = 0.0;
    for (size_t i = 0; i < x.size(); ++i) d = std::max(d, std::fabs(x[i] - y[i]));
    return d / norm_inf(y);
}

inline std::vector<double> random_vector(std::mt19937& rng, int n, double lo, double hi) {
    std::uniform_real_distribution<double> u(lo, hi);
    std::vector<double> v(n);
    for (double& x : v) x = u(rng);
    return v;
}

// A GENERAL block in packed row-wise form holding the nonzeros of M.
inline void make_general(MatrixQuorvex& b, const Dense& M, int num_sharing = 1) {
    int nz = 0;
    for (double x : M.v) nz += x != 0.0;
    int *rows, *cols;
    double* a;
    b.create_general_matrix_row_wise(M.rows, M.cols, nz, rows, cols, a);
    b.num_sharing = num_sharing;
    int p = 0;
    rows[0] = 0;
    for (int i = 0; i < M.rows; ++i) {
        for (int j = 0; j < M.cols; ++j)
            if (M(i, j) != 0.0) {
                cols[p] = j;
                a[p++] = M(i, j);
            }
        rows[i + 1] = p;
    }
}

// Random sparse m x ncols (ncols >= m) matrix of full row rank: entry (i, i)
// in [1, 2] and `extra` further entries per row in [-1, 1] at random columns.
inline Dense random_sparse(std::mt19937& rng, int m, int ncols, int extra) {
    Dense M(m, ncols);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::uniform_int_distribution<int> col(0, ncols - 1);
    for (int i = 0; i < m; ++i) {
        M(i, i) = 1.5 + 0.5 * u(rng);
        for (int e = 0; e < extra; ++e) M(i, col(rng)) = u(rng);
        if (M(i, i) == 0.0) M(i, i) = 1.0;
    }
    return M;
}

// A GEN_SYM_UPTR block holding the diagonal and upper triangle of the
// symmetric K by rows, the diagonal first.
inline void make_gen_sym_uptr(MatrixQuorvex& b, const Dense& K) {
    int nz = 0;
    for (int i = 0; i < K.rows; ++i)
        for (int j = i; j < K.cols; ++j) nz += (j == i || K(i, j) != 0.0);
    int *rows, *cols;
    double* a;
    b.create_general_matrix_row_wise(K.rows, K.cols, nz, rows, cols, a);
    b.type = GEN_SYM_UPTR;
    int p = 0;
    rows[0] = 0;
    for (int i = 0; i < K.rows; ++i) {
        for (int j = i; j < K.cols; ++j)
            if (j == i || K(i, j) != 0.0) {
                cols[p] = j;
                a[p++] = K(i, j);
            }
        rows[i + 1] = p;
    }
}

// A TRIDIAG_SHIFTED block: diagonal d, entries (i, i+s) = (i+s, i) = e[i].
inline void make_tridiag_shifted(MatrixQuorvex& b, const std::vector<double>& d,
                                 const std::vector<double>& e, int s) {
    b.reset();
    b.type = TRIDIAG_SHIFTED;
    b.m = b.n = static_cast<int>(d.size());
    b.shift = s;
    b.tridiag_diag = new double[d.size()];
    b.tridiag_offdiag = new double[std::max<size_t>(e.size(), 1)];
    std::copy(d.begin(), d.end(), b.tridiag_diag);
    std::copy(e.begin(), e.end(), b.tridiag_offdiag);
}

inline Dense tridiag_shifted_dense(const std::vector<double>& d, const std::vector<double>& e,
                                   int s) {
    const int n = static_cast<int>(d.size());
    Dense K(n, n);
    for (int i = 0; i < n; ++i) K(i, i) = d[i];
    for (int i = 0; i + s < n; ++i) K(i, i + s) = K(i + s, i) = e[i];
    return K;
}

// Factors and solves each of the num_slots slots of the shared block b in a
// parallel loop on the given threads: slot s with thetas[s], solving rhs[s].
// Returns all slots' factors, one after the other, the m solution entries
// of each slot and the zero-pivot counts.
struct SlotsRun {
    std::vector<double> factors;
    std::vector<double> solutions;
    int num_zero_pivots = 0;
    int num_facts_zero_pivots = 0;
};

inline SlotsRun factor_and_solve_slots(MatrixQuorvex& b, int num_slots,
                                       const std::vector<std::vector<double>>& thetas,
                                       const std::vector<std::vector<double>>& rhs, int threads) {
    const int m = b.m;
    std::vector<double> x(static_cast<size_t>(m) * num_slots);
    b.symbolic_fact_MMt(SPRSBLKLLT);
#pragma omp parallel for num_threads(threads) schedule(static)
    for (int s = 0; s < num_slots; ++s) {
        b.numeric_fact_MMt(SPRSBLKLLT, const_cast<double*>(thetas[s].data()), s);
        double* xs = x.data() + static_cast<size_t>(m) * s;
        std::copy(rhs[s].begin(), rhs[s].end(), xs);
        b.numeric_solve_MMt(xs, s);
    }
    SlotsRun r;
    const size_t slot_len = b.type == DENSE_DIAG_DIAG ? static_cast<size_t>(m) * m
                                                       : static_cast<size_t>(b.chol.nnz_L);
    r.factors.assign(b.chol.lnz, b.chol.lnz + slot_len * num_slots);
    r.solutions = x;
    r.num_zero_pivots = b.chol.num_zero_pivots;
    r.num_facts_zero_pivots = b.chol.num_facts_zero_pivots;
    return r;
}

}  // namespace sparsechol_test

#endif
