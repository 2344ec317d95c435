// Matrix-vector products of a block: y = M x, y = M' x, y += M x, y += M' x.
//
// One dispatch on the storage type serves all four; the accumulating
// variants add to y exactly the terms that the plain ones store (no zeroing).
// Terms are summed in storage order. Lengths: M x reads n entries of x
// (SPLITTING: the columns of the block part) and writes m of y; M' x reads
// m and writes n (SPLITTING: ncols). For a SPLITTING link `block` selects
// the block part (a block outside 0 .. k-1, or a link of one block,
// contributes nothing); other types ignore it. Sizes, lengths and contents
// are the caller's responsibility.
//
// A GENERAL block uses its row-wise form, else its column-wise form; one
// that holds only triplets is converted once with ija_to_rowwise (which
// may fail with an allocation failure). A GENERAL block without any form
// raises code 2, GEN_SYM_UPTR without its row-wise form and any type above
// 9 raise code 48 (ExceptionQuorvex, module "MatrixQuorvex").
//
// Concurrency: the products read the block and x and write only y. Several
// threads may run products on one shared block at the same time, each with
// its own x and y, only when the block already holds the form the products
// need (any type but a triplet-only GENERAL block): the caller converts a
// triplet-only block once, serially, before its parallel loops.
//
// Performance: no allocation; straight loops over the packed arrays, the
// diagonal, identity, dense and split-range loops unit-stride.
#include <algorithm>
#include <cstddef>

#include "ExceptionQuorvex.h"
#include "MatrixQuorvex.h"

namespace {

// Store (plain product) or add (accumulating product) one value.
template <bool ADD>
inline void put(double& dst, double v) {
    if (ADD)
        dst += v;
    else
        dst = v;
}

template <bool ADD>
inline void clear(double* y, int len) {
    if (!ADD && len > 0) std::fill(y, y + len, 0.0);
}

// Makes sure a GENERAL block holds a packed form.
void need_packed_general(MatrixQuorvex& M) {
    if (M.is_rowwise || M.is_colwise) return;
    if (!M.is_ija) QUORVEX_THROW(ERR_NOT_PACKED_NOR_IJA, "MatrixQuorvex");
    M.ija_to_rowwise();
}

inline double diag_entry(double scalar, const double* vec, int r) {
    return scalar != 0.0 ? scalar : vec[r];
}

// ---------------- y (+)= M x ----------------

template <bool ADD>
void product_Mv(MatrixQuorvex& M, double* y, const double* x, int block) {
    const int m = M.m;
    switch (M.type) {
        case GENERAL:
            need_packed_general(M);
            if (M.is_rowwise) {
                const int* start = M.inirowa;
                const int* col = M.icola;
                const double* val = M.a;
                for (int i = 0; i < m; ++i) {
                    double acc = ADD ? y[i] : 0.0;
                    for (int k = start[i]; k < start[i + 1]; ++k) acc += val[k] * x[col[k]];
                    y[i] = acc;
                }
            } else {
                const int* start = M.inicola;
                const int* row = M.irowa;
                const double* val = M.a;
                clear<ADD>(y, m);
                for (int j = 0; j < M.n; ++j) {
                    const double xj = x[j];
                    for (int k = start[j]; k < start[j + 1]; ++k) y[row[k]] += val[k] * xj;
                }
            }
            break;
        case NETWORK: {
            const int na = M.num_arcs;
            const int* src = M.src_node;
            const int* dst = M.dst_node;
            clear<ADD>(y, m);
            // A term of the last node (row m) is dropped.
            if (M.orientation == NONORIENTED) {
                for (int i = 0; i < na; ++i) {
                    const int s = src[i], d = dst[i];
                    if (s < m) y[s] += x[i];
                    if (d < m) y[d] -= x[i];
                    if (s < m) y[s] -= x[na + i];
                    if (d < m) y[d] += x[na + i];
                }
            } else {
                for (int i = 0; i < na; ++i) {
                    const int s = src[i], d = dst[i];
                    if (s < m) y[s] += x[i];
                    if (d < m) y[d] -= x[i];
                }
            }
            break;
        }
        case IDENTITY:
            for (int i = 0; i < M.n; ++i) put<ADD>(y[i], x[i]);
            break;
        case DIAGONAL: {
            const double* d = M.diag1;
            for (int i = 0; i < M.n; ++i) put<ADD>(y[i], d[i] * x[i]);
            break;
        }
        case IDTY_IDTY:
            for (int i = 0; i < m; ++i) {
                double acc = ADD ? y[i] : 0.0;
                acc += x[i];
                acc += x[m + i];
                y[i] = acc;
            }
            break;
        case DIAG_DIAG: {
            const double* d1 = M.diag1;
            const double* d2 = M.diag2;
            for (int i = 0; i < m; ++i) {
                double acc = ADD ? y[i] : 0.0;
                acc += d1[i] * x[i];
                acc += d2[i] * x[m + i];
                y[i] = acc;
            }
            break;
        }
        case GEN_SYM_UPTR: {
            if (!M.is_rowwise) QUORVEX_THROW(ERR_NOT_FOR_MATRIX_TYPE, "MatrixQuorvex");
            const int* start = M.inirowa;
            const int* col = M.icola;
            const double* val = M.a;
            clear<ADD>(y, m);
            for (int i = 0; i < m; ++i) {
                const double xi = x[i];
                for (int k = start[i]; k < start[i + 1]; ++k) {
                    const int j = col[k];
                    y[i] += val[k] * x[j];
                    if (j != i) y[j] += val[k] * xi;
                }
            }
            break;
        }
        case SPLITTING: {
            const int k = M.num_blocks;
            const int s = M.split_size;
            const double* xs = x + M.first_split_var;
            // Tested first: a link of one block has no rows at all.
            if (k <= 1 || block < 0 || block >= k) {
                clear<ADD>(y, m);
                break;
            }
            if (block == 0) {
                for (int t = 0; t < s; ++t) put<ADD>(y[t], xs[t]);
                clear<ADD>(y + s, m - s);
            } else if (block == k - 1) {
                const int lo = (k - 2) * s;
                clear<ADD>(y, lo);
                for (int t = 0; t < s; ++t) put<ADD>(y[lo + t], -xs[t]);
            } else {
                const int lo = (block - 1) * s;
                const int hi = block * s;
                clear<ADD>(y, lo);
                for (int t = 0; t < s; ++t) put<ADD>(y[lo + t], -xs[t]);
                for (int t = 0; t < s; ++t) put<ADD>(y[hi + t], xs[t]);
                clear<ADD>(y + hi + s, m - hi - s);
            }
            break;
        }
        case TRIDIAG_SHIFTED: {
            const int sh = M.shift;
            const double* dg = M.tridiag_diag;
            const double* off = M.tridiag_offdiag;
            for (int i = 0; i < m; ++i) put<ADD>(y[i], dg[i] * x[i]);
            for (int i = 0; i < m - sh; ++i) {
                y[i] += off[i] * x[i + sh];
                y[i + sh] += off[i] * x[i];
            }
            break;
        }
        case DENSE_DIAG_DIAG: {
            const int c = M.num_dense_cols;
            clear<ADD>(y, m);
            for (int j = 0; j < c; ++j) {
                const double* col = M.dense + static_cast<ptrdiff_t>(j) * m;
                const double xj = x[j];
                for (int r = 0; r < m; ++r) y[r] += col[r] * xj;
            }
            if (!M.has_diag1) break;
            const double* x1 = x + c;
            if (M.diag1_scalar != 0.0) {
                const double d = M.diag1_scalar;
                for (int r = 0; r < m; ++r) y[r] += d * x1[r];
            } else {
                const double* d = M.diag1_vec;
                for (int r = 0; r < m; ++r) y[r] += d[r] * x1[r];
            }
            if (!M.has_diag2) break;
            const double* x2 = x + c + m;
            if (M.diag2_scalar != 0.0) {
                const double d = M.diag2_scalar;
                for (int r = 0; r < m; ++r) y[r] += d * x2[r];
            } else {
                const double* d = M.diag2_vec;
                for (int r = 0; r < m; ++r) y[r] += d[r] * x2[r];
            }
            break;
        }
        default: QUORVEX_THROW(ERR_NOT_FOR_MATRIX_TYPE, "MatrixQuorvex");
    }
}

// ---------------- y (+)= M' x ----------------

template <bool ADD>
void product_Mtv(MatrixQuorvex& M, double* y, const double* x, int block, int ncols) {
    const int m = M.m;
    switch (M.type) {
        case GENERAL:
            need_packed_general(M);
            if (M.is_rowwise) {
                const int* start = M.inirowa;
                const int* col = M.icola;
                const double* val = M.a;
                clear<ADD>(y, M.n);
                for (int i = 0; i < m; ++i) {
                    const double xi = x[i];
                    for (int k = start[i]; k < start[i + 1]; ++k) y[col[k]] += val[k] * xi;
                }
            } else {
                const int* start = M.inicola;
                const int* row = M.irowa;
                const double* val = M.a;
                for (int j = 0; j < M.n; ++j) {
                    double acc = ADD ? y[j] : 0.0;
                    for (int k = start[j]; k < start[j + 1]; ++k) acc += val[k] * x[row[k]];
                    y[j] = acc;
                }
            }
            break;
        case NETWORK: {
            const int na = M.num_arcs;
            const int* src = M.src_node;
            const int* dst = M.dst_node;
            // The last node (row m) contributes 0.
            for (int i = 0; i < na; ++i) {
                const double xs = src[i] < m ? x[src[i]] : 0.0;
                const double xd = dst[i] < m ? x[dst[i]] : 0.0;
                put<ADD>(y[i], xs - xd);
            }
            if (M.orientation == NONORIENTED) {
                for (int i = 0; i < na; ++i) {
                    const double xs = src[i] < m ? x[src[i]] : 0.0;
                    const double xd = dst[i] < m ? x[dst[i]] : 0.0;
                    put<ADD>(y[na + i], -(xs - xd));
                }
            }
            break;
        }
        case IDTY_IDTY:
            for (int i = 0; i < m; ++i) put<ADD>(y[i], x[i]);
            for (int i = 0; i < m; ++i) put<ADD>(y[m + i], x[i]);
            break;
        case DIAG_DIAG: {
            const double* d1 = M.diag1;
            const double* d2 = M.diag2;
            for (int i = 0; i < m; ++i) put<ADD>(y[i], d1[i] * x[i]);
            for (int i = 0; i < m; ++i) put<ADD>(y[m + i], d2[i] * x[i]);
            break;
        }
        case IDENTITY:
        case DIAGONAL:
        case GEN_SYM_UPTR:
        case TRIDIAG_SHIFTED:
            product_Mv<ADD>(M, y, x, block);  // symmetric
            break;
        case SPLITTING: {
            const int k = M.num_blocks;
            const int s = M.split_size;
            const int first = M.first_split_var;
            // Tested first: a link of one block has no rows at all.
            if (k <= 1 || block < 0 || block >= k) {
                clear<ADD>(y, ncols);
                break;
            }
            clear<ADD>(y, first);
            double* ys = y + first;
            if (block == 0) {
                for (int t = 0; t < s; ++t) put<ADD>(ys[t], x[t]);
            } else if (block == k - 1) {
                const double* xl = x + (k - 2) * s;
                for (int t = 0; t < s; ++t) put<ADD>(ys[t], -xl[t]);
            } else {
                const double* xl = x + (block - 1) * s;
                const double* xh = x + block * s;
                for (int t = 0; t < s; ++t) put<ADD>(ys[t], xh[t] - xl[t]);
            }
            clear<ADD>(y + first + s, ncols - first - s);
            break;
        }
        case DENSE_DIAG_DIAG: {
            const int c = M.num_dense_cols;
            for (int j = 0; j < c; ++j) {
                const double* col = M.dense + static_cast<ptrdiff_t>(j) * m;
                double sum = 0.0;
                for (int r = 0; r < m; ++r) sum += col[r] * x[r];
                put<ADD>(y[j], sum);
            }
            if (!M.has_diag1) break;
            double* y1 = y + c;
            for (int r = 0; r < m; ++r)
                put<ADD>(y1[r], diag_entry(M.diag1_scalar, M.diag1_vec, r) * x[r]);
            if (!M.has_diag2) break;
            double* y2 = y + c + m;
            for (int r = 0; r < m; ++r)
                put<ADD>(y2[r], diag_entry(M.diag2_scalar, M.diag2_vec, r) * x[r]);
            break;
        }
        default: QUORVEX_THROW(ERR_NOT_FOR_MATRIX_TYPE, "MatrixQuorvex");
    }
}

}  // namespace

void MatrixQuorvex::mul_Mv(double* y, const double* x, int block) {
    product_Mv<false>(*this, y, x, block);
}

void MatrixQuorvex::mul_Mtv(double* y, const double* x, int block, int ncols) {
    product_Mtv<false>(*this, y, x, block, ncols);
}

void MatrixQuorvex::add_mul_Mv(double* y, const double* x, int block) {
    product_Mv<true>(*this, y, x, block);
}

void MatrixQuorvex::add_mul_Mtv(double* y, const double* x, int block, int ncols) {
    product_Mtv<true>(*this, y, x, block, ncols);
}
