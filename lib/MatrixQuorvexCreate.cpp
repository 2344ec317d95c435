// Creation of matrix blocks. Each operation empties the block (full reset),
// fixes type and sizes, allocates the arrays of the type and hands them back
// for the caller to fill; the block keeps owning them. Arguments are not
// validated here (the problem object checks the block structure); a
// negative size fails at its allocation.
#include <cstddef>
#include <new>

#include "MatrixQuorvex.h"

namespace {

template <class T>
T* allocate(long long len) {
    if (len < 0) throw std::bad_array_new_length();
    return new T[static_cast<size_t>(len)];
}

}  // namespace

void MatrixQuorvex::create_general_matrix_format_ija(int m_, int n_, int nz_, int*& irowa_,
                                                     int*& icola_, double*& a_) {
    reset();
    type = GENERAL;
    m = m_;
    n = n_;
    nz = nz_;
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
    reset();
    type = GENERAL;
    m = m_;
    n = n_;
    nz = nz_;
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
    reset();
    type = GENERAL;
    m = m_;
    n = n_;
    nz = nz_;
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
        n = 2 * num_arcs;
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
    n = 2 * size;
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
    n = 2 * size;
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
    split_size = last - first + 1;
    m = (k - 1) * split_size;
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
    const long long size = static_cast<long long>(m) * c;
    if (size > 2147483647LL) throw std::bad_array_new_length();
    dense = allocate<double>(size);
    dense_size = static_cast<int>(size);
    dense_ = dense;
    n = c;
    // 3.-5. the diagonal parts; D2 counts only together with D1
    if (!has_diag1) return;
    n += m;
    if (diag1_scalar == 0.0) {
        diag1_vec = allocate<double>(m);
        diag1_vec_ = diag1_vec;
    }
    if (!has_diag2) return;
    n += m;
    if (diag2_scalar == 0.0) {
        diag2_vec = allocate<double>(m);
        diag2_vec_ = diag2_vec;
    }
}
