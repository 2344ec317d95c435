// Test helpers: every storage type of a matrix block built together with an
// independent dense reference written from the mathematical definition of
// the type, and readers that expand a general form into a dense matrix.
#ifndef QUORVEX_TESTS_MATRIX_REFERENCE_H
#define QUORVEX_TESTS_MATRIX_REFERENCE_H

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "MatrixQuorvex.h"

namespace matref {

struct Dense {
    int m = 0, n = 0;
    std::vector<double> v;  // row-major
    Dense() = default;
    Dense(int m_, int n_) : m(m_), n(n_), v(static_cast<size_t>(m_) * n_, 0.0) {}
    double& at(int r, int c) { return v[static_cast<size_t>(r) * n + c]; }
    double at(int r, int c) const { return v[static_cast<size_t>(r) * n + c]; }
    std::vector<double> Mx(const std::vector<double>& x) const {
        std::vector<double> y(m, 0.0);
        for (int r = 0; r < m; ++r)
            for (int c = 0; c < n; ++c) y[r] += at(r, c) * x[c];
        return y;
    }
    std::vector<double> Mtx(const std::vector<double>& x) const {
        std::vector<double> y(n, 0.0);
        for (int r = 0; r < m; ++r)
            for (int c = 0; c < n; ++c) y[c] += at(r, c) * x[r];
        return y;
    }
};

inline void expect_same(const Dense& got, const Dense& want, const std::string& what) {
    ASSERT_EQ(got.m, want.m) << what;
    ASSERT_EQ(got.n, want.n) << what;
    for (int r = 0; r < want.m; ++r)
        for (int c = 0; c < want.n; ++c)
            EXPECT_DOUBLE_EQ(got.at(r, c), want.at(r, c)) << what << " at (" << r << "," << c << ")";
}

// Dense matrices read from the general forms a block holds.
inline Dense from_rowwise(const MatrixQuorvex& M) {
    Dense d(M.m, M.n);
    for (int i = 0; i < M.m; ++i)
        for (int k = M.inirowa[i]; k < M.inirowa[i + 1]; ++k) d.at(i, M.icola[k]) += M.a[k];
    return d;
}
inline Dense from_colwise(const MatrixQuorvex& M) {
    Dense d(M.m, M.n);
    for (int j = 0; j < M.n; ++j)
        for (int k = M.inicola[j]; k < M.inicola[j + 1]; ++k) d.at(M.irowa[k], j) += M.a[k];
    return d;
}
inline Dense from_ija(const MatrixQuorvex& M, int rows) {
    Dense d(rows, M.n);
    for (int k = 0; k < M.nz; ++k) d.at(M.irowa[k], M.icola[k]) += M.a[k];
    return d;
}

// The storage-type variants that the tests walk through.
enum Kind {
    K_GENERAL,
    K_NETWORK_ORIENTED,
    K_NETWORK_NONORIENTED,
    K_IDENTITY,
    K_DIAGONAL,
    K_IDTY_IDTY,
    K_DIAG_DIAG,
    K_GEN_SYM_UPTR,
    K_TRIDIAG_SHIFTED,
    K_DENSE,            // F only
    K_DENSE_D1VEC,      // [F D1], D1 a vector
    K_DENSE_D1SCAL,     // [F D1], D1 a scalar
    K_DENSE_D1D2VEC,    // [F D1 D2], vectors
    K_DENSE_D1D2SCAL,   // [F D1 D2], D1 scalar, D2 vector
    K_DENSE_D2ONLY,     // has_diag2 without has_diag1: F alone
    NUM_KINDS
};

// The kinds a block or a link can have: all but the symmetric kinds, which
// only a D matrix has.
const int BLOCK_KINDS[] = {K_GENERAL,       K_NETWORK_ORIENTED, K_NETWORK_NONORIENTED,
                           K_IDENTITY,      K_DIAGONAL,         K_IDTY_IDTY,
                           K_DIAG_DIAG,     K_DENSE,            K_DENSE_D1VEC,
                           K_DENSE_D1SCAL,  K_DENSE_D1D2VEC,    K_DENSE_D1D2SCAL,
                           K_DENSE_D2ONLY};

inline const char* kind_name(int k) {
    static const char* names[] = {"GENERAL",       "NETWORK_ORIENTED", "NETWORK_NONORIENTED",
                                  "IDENTITY",      "DIAGONAL",         "IDTY_IDTY",
                                  "DIAG_DIAG",     "GEN_SYM_UPTR",     "TRIDIAG_SHIFTED",
                                  "DENSE",         "DENSE_D1VEC",      "DENSE_D1SCAL",
                                  "DENSE_D1D2VEC", "DENSE_D1D2SCAL",   "DENSE_D2ONLY"};
    return names[k];
}

// Value drawn from {-3, ..., -1, 1, ..., 3} / 2 plus a small fraction, never 0.
inline double draw(std::mt19937& g) {
    std::uniform_int_distribution<int> d(1, 60);
    const int v = d(g);
    return (v % 2 ? 1.0 : -1.0) * (v / 8.0 + 0.125);
}

// Builds variant `kind` into M (native form only) and returns its dense
// content from the definition of the type.
inline Dense build(MatrixQuorvex& M, int kind, unsigned seed = 7) {
    std::mt19937 g(seed);
    switch (kind) {
        case K_GENERAL: {
            // 5 x 6 with a repeated (row, column) pair, empty rows 1 and 4, empty column 5
            const int r[] = {3, 0, 2, 0, 3, 2, 0, 3};
            const int c[] = {4, 1, 0, 1, 2, 4, 3, 0};
            int *ir, *ic;
            double* a;
            M.create_general_matrix_format_ija(5, 6, 8, ir, ic, a);
            Dense d(5, 6);
            for (int k = 0; k < 8; ++k) {
                ir[k] = r[k], ic[k] = c[k], a[k] = draw(g);
                d.at(r[k], c[k]) += a[k];
            }
            return d;
        }
        case K_NETWORK_ORIENTED:
        case K_NETWORK_NONORIENTED: {
            // 5 nodes, 6 arcs, several touching the last node (4)
            const int s[] = {0, 1, 4, 2, 3, 0};
            const int t[] = {1, 2, 0, 4, 1, 3};
            const bool oriented = kind == K_NETWORK_ORIENTED;
            int *src, *dst;
            M.create_network_matrix(6, 5, src, dst, oriented);
            Dense d(4, oriented ? 6 : 12);
            for (int i = 0; i < 6; ++i) {
                src[i] = s[i], dst[i] = t[i];
                if (s[i] < 4) d.at(s[i], i) += 1.0;
                if (t[i] < 4) d.at(t[i], i) -= 1.0;
                if (!oriented) {
                    if (t[i] < 4) d.at(t[i], 6 + i) += 1.0;
                    if (s[i] < 4) d.at(s[i], 6 + i) -= 1.0;
                }
            }
            return d;
        }
        case K_IDENTITY: {
            M.create_identity_matrix(4);
            Dense d(4, 4);
            for (int i = 0; i < 4; ++i) d.at(i, i) = 1.0;
            return d;
        }
        case K_DIAGONAL: {
            double* dg;
            M.create_diagonal_matrix(4, dg);
            Dense d(4, 4);
            for (int i = 0; i < 4; ++i) d.at(i, i) = dg[i] = draw(g);
            return d;
        }
        case K_IDTY_IDTY: {
            M.create_idty_idty_matrix(3);
            Dense d(3, 6);
            for (int i = 0; i < 3; ++i) d.at(i, i) = d.at(i, 3 + i) = 1.0;
            return d;
        }
        case K_DIAG_DIAG: {
            double *d1, *d2;
            M.create_diag_diag_matrix(3, d1, d2);
            Dense d(3, 6);
            for (int i = 0; i < 3; ++i) {
                d.at(i, i) = d1[i] = draw(g);
                d.at(i, 3 + i) = d2[i] = draw(g);
            }
            return d;
        }
        case K_GEN_SYM_UPTR: {
            // upper triangle by rows: (0,0) (0,2) (0,3) (1,1) (1,3) (2,2) (3,3)
            const int rows[] = {0, 0, 0, 1, 1, 2, 3};
            const int cols[] = {0, 2, 3, 1, 3, 2, 3};
            int *ini, *ic;
            double* a;
            M.create_general_matrix_row_wise(4, 4, 7, ini, ic, a);
            M.type = GEN_SYM_UPTR;
            const int starts[] = {0, 3, 5, 6, 7};
            for (int i = 0; i <= 4; ++i) ini[i] = starts[i];
            Dense d(4, 4);
            for (int k = 0; k < 7; ++k) {
                ic[k] = cols[k], a[k] = draw(g);
                d.at(rows[k], cols[k]) = a[k];
                d.at(cols[k], rows[k]) = a[k];
            }
            return d;
        }
        case K_TRIDIAG_SHIFTED: {
            const int n = 6, sh = 2;
            M.reset();
            M.type = TRIDIAG_SHIFTED;
            M.m = M.n = n;
            M.shift = sh;
            M.tridiag_diag = new double[n];
            M.tridiag_offdiag = new double[n - sh];
            Dense d(n, n);
            for (int i = 0; i < n; ++i) d.at(i, i) = M.tridiag_diag[i] = draw(g);
            for (int i = 0; i < n - sh; ++i) {
                M.tridiag_offdiag[i] = draw(g);
                d.at(i, i + sh) = d.at(i + sh, i) = M.tridiag_offdiag[i];
            }
            return d;
        }
        default: break;
    }
    // DENSE_DIAG_DIAG variants: m = 3, c = 2
    const int m = 3, c = 2;
    const bool h1 = kind != K_DENSE && kind != K_DENSE_D2ONLY;
    const bool h2 = kind == K_DENSE_D1D2VEC || kind == K_DENSE_D1D2SCAL || kind == K_DENSE_D2ONLY;
    const double s1 = (kind == K_DENSE_D1SCAL || kind == K_DENSE_D1D2SCAL) ? 2.5 : 0.0;
    const double s2 = kind == K_DENSE_D2ONLY ? 1.5 : 0.0;
    double *F, *v1, *v2;
    M.create_dense_diag_diag_matrix(m, c, F, h1, h2, v1, v2, s1, s2);
    const int ncols = c + (h1 ? m : 0) + (h1 && h2 ? m : 0);
    Dense d(m, ncols);
    for (int j = 0; j < c; ++j)
        for (int r = 0; r < m; ++r) d.at(r, j) = F[j * m + r] = (r == 1 && j == 0) ? 0.0 : draw(g);
    if (h1)
        for (int r = 0; r < m; ++r) d.at(r, c + r) = s1 != 0.0 ? s1 : (v1[r] = draw(g));
    if (h1 && h2)
        for (int r = 0; r < m; ++r) d.at(r, c + m + r) = s2 != 0.0 ? s2 : (v2[r] = draw(g));
    return d;
}

// Part of block b of a SPLITTING link with k blocks tying columns
// first .. last, from the row definition x^g[first+t] - x^(g+1)[first+t].
inline Dense splitting_part(int k, int first, int last, int b, int ncols) {
    const int s = last - first + 1;
    Dense d((k - 1) * s, ncols);
    for (int g = 0; g + 1 < k; ++g)
        for (int t = 0; t < s; ++t) {
            if (b == g) d.at(g * s + t, first + t) = 1.0;
            if (b == g + 1) d.at(g * s + t, first + t) = -1.0;
        }
    return d;
}

// Small deterministic generator (values do not depend on the platform).
// The salt and the number of magnitude levels keep each test's own values.
struct Lcg {
    unsigned state;
    int levels;
    Lcg(unsigned seed, unsigned salt, int levels_)
        : state(seed * 2654435761u + salt), levels(levels_) {}
    unsigned next() {
        state = state * 1103515245u + 12345u;
        return (state >> 8) & 0xffffff;
    }
    int below(int k) { return static_cast<int>(next() % static_cast<unsigned>(k)); }
    // Nonzero, from {-levels, ..., -1, 1, ..., levels} / 2.
    double value() { return (below(2) ? 1.0 : -1.0) * (1 + below(levels)) * 0.5; }
};

// GENERAL m x n block in triplet form from (row, col, value) entries.
using Entries = std::vector<std::tuple<int, int, double>>;
inline void make_triplets(MatrixQuorvex& M, int m, int n, const Entries& e) {
    int *ri, *ci;
    double* a;
    M.create_general_matrix_format_ija(m, n, static_cast<int>(e.size()), ri, ci, a);
    for (size_t p = 0; p < e.size(); ++p) std::tie(ri[p], ci[p], a[p]) = e[p];
}

}  // namespace matref

#endif
