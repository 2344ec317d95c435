// Creation of matrix blocks. Each operation empties the block (full reset),
// fixes type and sizes, allocates the arrays of the type and hands them back
// for the caller to fill; the block keeps owning them. Arguments are not
// validated here (the problem object checks the block structure); a
// negative size fails at its allocation, and a size computed from the
// arguments (2*size, (k-1)*split_size, m*c, ...) that does not fit in an int
// raises the standard allocation failure instead of wrapping.
#include <climits>
#include <cstddef>
#include <new>

#include "ArrayUtil.h"
#include "MatrixQuorvex.h"

using quorvex::checked_size;
using quorvex::allocate;

namespace {

// A signed count computed in 64 bits; refused when it does not fit in an int.
int fits_int(long long v) {
    if (v < INT_MIN || v > INT_MAX) throw std::bad_array_new_length();
    return static_cast<int>(v);
}

// Empties M and makes it a GENERAL block of the given sizes, no form yet.
void start_general(MatrixQuorvex& M, int m, int n, int nz) {
    M.reset();
    M.type = GENERAL;
    M.m = m;
    M.n = n;
    M.nz = nz;
}

}  // namespace

void MatrixQuorvex::create_general_matrix_format_ija(int m_, int n_, int nz_, int*& irowa_,
                                                     int*& icola_, double*& a_) {
    start_general(*this, m_, n_, nz_);
    irowa = allocate<int>(nz);
    icola = allocate<int>(nz);
    a = allocate<double>(nz);
    is_ija = true;
    irowa_ = irowa;
    icola_ = icola;
    a_ = a;
}

void MatrixQuorvex::create_general_matrix_row_wise(int m_, int n_, int nz_, int*& inirowa_,
                                                   int*& icola_, double*& a_) {
    start_general(*this, m_, n_, nz_);
    inirowa = allocate<int>(1LL + m);
    icola = allocate<int>(nz);
    a = allocate<double>(nz);
    is_rowwise = true;
    inirowa_ = inirowa;
    icola_ = icola;
    a_ = a;
}

void MatrixQuorvex::create_general_matrix_column_wise(int m_, int n_, int nz_,
                                                      int*& inicola_, int*& irowa_,
                                                      double*& a_) {
    start_general(*this, m_, n_, nz_);
    inicola = allocate<int>(1LL + n);
    irowa = allocate<int>(nz);
    a = allocate<double>(nz);
    is_colwise = true;
    inicola_ = inicola;
    irowa_ = irowa;
    a_ = a;
}

void MatrixQuorvex::create_network_matrix(int num_arcs_, int num_nodes_, int*& src_node_,
                                          int*& dst_node_, bool oriented) {
    reset();
    type = NETWORK;
    num_arcs = num_arcs_;
    num_nodes = num_nodes_;
    m = num_nodes - 1;
    if (oriented) {
        n = num_arcs;
        orientation = ORIENTED;
    } else {
        n = fits_int(2LL * num_arcs);
        orientation = NONORIENTED;
    }
    src_node = allocate<int>(num_arcs);
    dst_node = allocate<int>(num_arcs);
    src_node_ = src_node;
    dst_node_ = dst_node;
}

void MatrixQuorvex::create_identity_matrix(int size) {
    reset();
    type = IDENTITY;
    m = n = size;
}

void MatrixQuorvex::create_idty_idty_matrix(int size) {
    reset();
    type = IDTY_IDTY;
    m = size;
    n = fits_int(2LL * size);
}

void MatrixQuorvex::create_diagonal_matrix(int size, double*& diag) {
    reset();
    type = DIAGONAL;
    m = n = size;
    diag1 = allocate<double>(size);
    diag = diag1;
}

void MatrixQuorvex::create_diag_diag_matrix(int size, double*& diag1_, double*& diag2_) {
    reset();
    type = DIAG_DIAG;
    m = size;
    n = fits_int(2LL * size);
    diag1 = allocate<double>(size);
    diag2 = allocate<double>(size);
    diag1_ = diag1;
    diag2_ = diag2;
}

void MatrixQuorvex::create_splitting_matrix(int k, int first, int last) {
    reset();
    type = SPLITTING;
    num_blocks = k;
    first_split_var = first;
    last_split_var = last;
    // The range is validated by the problem object; only a size that does
    // not fit in an int is refused here.
    split_size = fits_int(static_cast<long long>(last) - first + 1);
    m = fits_int((k - 1LL) * split_size);
    n = 0;
    cur_block = -1;
}

void MatrixQuorvex::create_dense_diag_diag_matrix(int m_, int c, double*& dense_,
                                                  bool has_diag1_, bool has_diag2_,
                                                  double*& diag1_vec_, double*& diag2_vec_,
                                                  double diag1_scalar_, double diag2_scalar_) {
    reset();
    // 1. type, sizes, flags and scalars; no diagonal vectors yet
    type = DENSE_DIAG_DIAG;
    m = m_;
    num_dense_cols = c;
    has_diag1 = has_diag1_;
    has_diag2 = has_diag2_;
    diag1_scalar = diag1_scalar_;
    diag2_scalar = diag2_scalar_;
    diag1_vec_ = nullptr;
    diag2_vec_ = nullptr;
    // 2. the dense part, sized in 64 bits so that m*c cannot wrap
    dense_size = checked_size(static_cast<long long>(m) * c);
    dense = allocate<double>(dense_size);
    dense_ = dense;
    n = c;
    // 3.-5. the diagonal parts; D2 counts only together with D1
    if (!has_diag1) return;
    n = fits_int(static_cast<long long>(n) + m);
    if (diag1_scalar == 0.0) {
        diag1_vec = allocate<double>(m);
        diag1_vec_ = diag1_vec;
    }
    if (!has_diag2) return;
    n = fits_int(static_cast<long long>(n) + m);
    if (diag2_scalar == 0.0) {
        diag2_vec = allocate<double>(m);
        diag2_vec_ = diag2_vec;
    }
}
