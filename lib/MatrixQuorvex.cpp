// Lifecycle of a matrix block: construction, deep copy, reset, restore and
// release of every owned array.
#include "ArrayUtil.h"
#include "MatrixQuorvex.h"

#include <algorithm>
#include <exception>

using quorvex::release;

namespace {

// Deep copy of an array that is present in the source; an absent array
// stays absent.
template <class T>
void clone(T*& dst, const T* src, long long len) {
    // dst is not written here, so callers must have set it to null beforehand.
    if (src == nullptr) return;
    // A negative length counts as zero, and a present but empty source still yields a non-null
    // array. The old dst is overwritten without being freed.
    dst = new T[static_cast<size_t>(std::max(0LL, len))];
    std::copy(src, src + std::max(0LL, len), dst);
}

}  // namespace

// Only overwrites the pointers, so whatever they own has to be released first. num_sharing and
// shift are left alone.
void MatrixQuorvex::set_empty() {
    type = GENERAL;
    m = n = 0;
    is_ija = is_rowwise = is_colwise = false;
    nz = 0;
    a = nullptr;
    inirowa = icola = inicola = irowa = nullptr;
    orientation = ORIENTED;
    num_arcs = num_nodes = 0;
    src_node = dst_node = nullptr;
    diag1 = diag2 = nullptr;
    num_blocks = first_split_var = last_split_var = split_size = 0;
    // Block numbers start at 0, so -1 is what marks that no part is built.
    cur_block = -1;
    tridiag_diag = tridiag_offdiag = nullptr;
    num_dense_cols = dense_size = 0;
    dense = nullptr;
    has_diag1 = has_diag2 = false;
    diag1_scalar = diag2_scalar = 0.0;
    diag1_vec = diag2_vec = nullptr;
    d_rowptr = d_colind = d_contrib_block = d_contrib_ptr = d_contrib_var = nullptr;
    d_contrib_coef = nullptr;
    d_colind_cap = d_contrib_cap = d_contrib_coef_len = 0;
    d_analyzed = false;
}

MatrixQuorvex::MatrixQuorvex(int num_sharing_) : shift(0), num_sharing(num_sharing_) {
    set_empty();
    chol.reset(SPRSBLKLLT, GENERAL, ORIENTED);
}

MatrixQuorvex::MatrixQuorvex(MatrixQuorvex* source) : shift(0), num_sharing(1) {
    set_empty();
    // The destructor does not run for an object whose constructor throws, so arrays cloned before
    // the failure are released here.
    try {
        copy_from(source);
    } catch (const std::exception&) {
        free_memory();
        throw;
    }
}

MatrixQuorvex::~MatrixQuorvex() { free_memory(); }

void MatrixQuorvex::free_memory() {
    release(a);
    release(inirowa);
    release(icola);
    release(inicola);
    release(irowa);
    release(src_node);
    release(dst_node);
    release(diag1);
    release(diag2);
    release(tridiag_diag);
    release(tridiag_offdiag);
    release(dense);
    release(diag1_vec);
    release(diag2_vec);
    release_d_lists();
}

void MatrixQuorvex::release_d_lists() {
    release(d_rowptr);
    release(d_colind);
    release(d_contrib_block);
    release(d_contrib_ptr);
    release(d_contrib_var);
    release(d_contrib_coef);
    d_colind_cap = d_contrib_cap = d_contrib_coef_len = 0;
}

void MatrixQuorvex::reset() {
    chol.reset(SPRSBLKLLT, GENERAL, ORIENTED);
    // Must come before set_empty, which would null the pointers and leak their arrays.
    free_memory();
    set_empty();  // keeps num_sharing and shift
}

void MatrixQuorvex::restore() {
    // The general forms are the only data of a GENERAL block; dropping them would lose the matrix.
    if (type == GENERAL) return;
    // Conversions rely on this: the triplet builders return at once while is_ija is set, so old
    // triplets would otherwise be kept.
    drop_general_forms();
    d_analyzed = false;
    if (type == SPLITTING) cur_block = -1;  // no block part is held any more
}

void MatrixQuorvex::copy(MatrixQuorvex* source) {
    // Copying onto itself would release the arrays that are about to be read.
    if (source == this) return;
    free_memory();  // a non-empty target must not leak its old arrays
    try {
        copy_from(source);
    } catch (const std::exception&) {
        free_memory();
        throw;
    }
}

// The scalars go first because the array lengths below are taken from this block's own nz, m, n,
// num_arcs, shift and dense_size.
void MatrixQuorvex::copy_from(MatrixQuorvex* s) {
    type = s->type;
    m = s->m;
    n = s->n;
    nz = s->nz;
    is_ija = s->is_ija;
    is_rowwise = s->is_rowwise;
    is_colwise = s->is_colwise;
    orientation = s->orientation;
    num_arcs = s->num_arcs;
    num_nodes = s->num_nodes;
    num_sharing = s->num_sharing;
    num_blocks = s->num_blocks;
    first_split_var = s->first_split_var;
    last_split_var = s->last_split_var;
    split_size = s->split_size;
    cur_block = s->cur_block;
    shift = s->shift;
    num_dense_cols = s->num_dense_cols;
    dense_size = s->dense_size;
    has_diag1 = s->has_diag1;
    has_diag2 = s->has_diag2;
    diag1_scalar = s->diag1_scalar;
    diag2_scalar = s->diag2_scalar;

    // The structure of D is never copied.
    d_rowptr = d_colind = d_contrib_block = d_contrib_ptr = d_contrib_var = nullptr;
    d_contrib_coef = nullptr;
    d_colind_cap = d_contrib_cap = d_contrib_coef_len = 0;
    // With no lists copied, the target must not count as analyzed even if the source does.
    d_analyzed = false;

    clone(irowa, s->irowa, nz);
    clone(icola, s->icola, nz);
    // Row starts need one more element than there are rows; the long long sum cannot overflow for
    // a large m.
    clone(inirowa, s->inirowa, 1LL + m);
    clone(a, s->a, nz);
    clone(inicola, s->inicola, 1LL + n);
    clone(diag1, s->diag1, m);
    clone(src_node, s->src_node, num_arcs);
    clone(dst_node, s->dst_node, num_arcs);
    clone(diag2, s->diag2, m);
    clone(tridiag_diag, s->tridiag_diag, n);
    // With n = 5 and shift = 2 this copies 3 elements; a shift of n or more gives an empty array.
    clone(tridiag_offdiag, s->tridiag_offdiag, static_cast<long long>(n) - shift);
    clone(dense, s->dense, dense_size);
    clone(diag1_vec, s->diag1_vec, m);
    clone(diag2_vec, s->diag2_vec, m);
}
