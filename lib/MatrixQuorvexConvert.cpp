// Form conversions and sorting of matrix blocks.
//
// Builds the packed row-wise general form for every storage type and moves
// a block between its three general forms (triplets, packed row-wise,
// packed column-wise). The forms share arrays: `a` holds the values of
// every form present, `icola` belongs to the triplets and the row-wise
// form, `irowa` to the triplets and the column-wise form. Triplets coexist
// with the row-wise form only when sorted by row; the two packed forms never
// coexist.
//
// native_to_general is the entry that guarantees the row-wise form; with
// `permanent` it also turns a special-type block into a GENERAL one for
// good, so that later edits reach the form the products and the
// factorization use. Special types keep their native data otherwise.
//
// Failures: ExceptionQuorvex (module "MatrixQuorvex") with code 1 for
// ija_to_rowwise without triplets, 2 for a GENERAL block (or a transposition)
// without the form it needs, 48 for a type with no general-form conversion.
// Allocation failures and sizes that do not fit in an int raise the standard
// allocation failure; every operation builds its new arrays before it
// releases the old ones, so a failed conversion leaves the block as it was.
// Workspace: a permutation (sorting) or a counter array (transpositions),
// released before returning. Every operation changes the block: none may
// run while other threads read it.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <exception>
#include <new>
#include <numeric>

#include "ArrayUtil.h"
#include "ExceptionQuorvex.h"
#include "MatrixQuorvex.h"

using quorvex::release;
using quorvex::checked_size;
using quorvex::allocate;

namespace {

// Owns arrays under construction until they are handed to the block.
template <class T>
struct Pending {
    T* p = nullptr;
    explicit Pending(long long len) : p(allocate<T>(len)) {}
    ~Pending() { delete[] p; }
    T* take() {
        T* q = p;
        p = nullptr;
        return q;
    }
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
};

}  // namespace

void MatrixQuorvex::drop_general_forms() {
    release(irowa);
    release(icola);
    release(inirowa);
    release(inicola);
    release(a);
    is_ija = is_rowwise = is_colwise = false;
}

void MatrixQuorvex::install_triplets(int* rows, int* cols, double* vals, int count) {
    drop_general_forms();
    irowa = rows;
    icola = cols;
    a = vals;
    nz = count;
    is_ija = true;
}

void MatrixQuorvex::native_to_general(bool permanent, int block, int ncols) {
    if (is_rowwise && type != SPLITTING) {
        // The row-wise form is there. A special type that carries it (built
        // for a file writer) must still become GENERAL when asked, otherwise
        // later edits would go into a form that products and factorizations
        // ignore. The symmetric kinds store their content in that form and
        // are never converted.
        if (permanent && type != GENERAL && type != GEN_SYM_UPTR && type != TRIDIAG_SHIFTED) {
            type = GENERAL;
            release(src_node);
            release(dst_node);
            release(diag1);
            release(diag2);
        }
        return;
    }
    switch (type) {
        case GENERAL:
            if (is_colwise)
                column_wise_to_row_wise_format();
            else if (is_ija)
                ija_to_rowwise();
            else
                QUORVEX_THROW(ERR_NOT_PACKED_NOR_IJA, "MatrixQuorvex");
            break;
        case NETWORK: network_to_general(); break;
        case IDENTITY:
            restore();
            identity_to_ija_format();
            ija_to_rowwise();
            break;
        case DIAGONAL:
            restore();
            diagonal_to_ija_format();
            ija_to_rowwise();
            break;
        case IDTY_IDTY:
            restore();
            idty_idty_to_ija_format();
            ija_to_rowwise();
            break;
        case DIAG_DIAG:
            restore();
            diag_diag_to_ija_format();
            ija_to_rowwise();
            break;
        case DENSE_DIAG_DIAG:
            restore();
            dense_diag_diag_to_ija_format();
            ija_to_rowwise();
            break;
        case SPLITTING: splitting_to_general(block, ncols); break;
        default: QUORVEX_THROW(ERR_NOT_FOR_MATRIX_TYPE, "MatrixQuorvex");
    }
    if (permanent) {
        type = GENERAL;
        release(src_node);
        release(dst_node);
        release(diag1);
        release(diag2);
    }
}

// Row-wise part of block b of a SPLITTING link: +I in group 0 for the first
// block, -I in group k-2 for the last, -I in group b-1 and +I in group b for
// a middle block; the other rows are empty. The arrays are reused when the
// part held before has the same entry count.
void MatrixQuorvex::splitting_to_general(int b, int ncols) {
    const int k = num_blocks;
    const int s = split_size;
    const int first = first_split_var;
    if (k <= 1) {
        // No rows: the empty row-wise form (n and cur_block unchanged).
        const int rows = std::max(m, 0);
        Pending<int> starts(1LL + rows);
        Pending<int> cols(0);
        Pending<double> vals(0);
        std::fill(starts.p, starts.p + rows + 1, 0);
        drop_general_forms();
        inirowa = starts.take();
        icola = cols.take();
        a = vals.take();
        nz = 0;
        is_rowwise = true;
        return;
    }
    if (b == cur_block && is_rowwise) return;
    if (b < 0 || b >= k) return;

    const bool end_block = (b == 0 || b == k - 1);
    const int count = checked_size((end_block ? 1LL : 2LL) * s);
    const bool reuse = is_rowwise && !is_ija && !is_colwise && cur_block >= 0 &&
                       cur_block < k && nz == count && inirowa && icola && a;
    if (!reuse) {
        Pending<int> starts(1LL + m);
        Pending<int> cols(count);
        Pending<double> vals(count);
        drop_general_forms();
        inirowa = starts.take();
        icola = cols.take();
        a = vals.take();
        nz = count;
    }
    // One entry per row from row `lo` on, `count` rows in a row.
    const int lo = (b == 0) ? 0 : (b == k - 1 ? (k - 2) * s : (b - 1) * s);
    for (int r = 0; r <= m; ++r) inirowa[r] = std::min(std::max(r - lo, 0), count);
    if (b == 0) {
        for (int t = 0; t < s; ++t) icola[t] = first + t, a[t] = 1.0;
    } else if (b == k - 1) {
        for (int t = 0; t < s; ++t) icola[t] = first + t, a[t] = -1.0;
    } else {
        for (int t = 0; t < s; ++t) {
            icola[t] = first + t, a[t] = -1.0;
            icola[s + t] = first + t, a[s + t] = 1.0;
        }
    }
    is_rowwise = true;
    is_ija = is_colwise = false;
    cur_block = b;
    n = ncols;
}

void MatrixQuorvex::ija_to_rowwise() {
    if (!is_ija) QUORVEX_THROW(ERR_NO_IJA_FORMAT, "MatrixQuorvex");
    Pending<int> perm(nz);
    std::iota(perm.p, perm.p + nz, 0);
    std::sort(perm.p, perm.p + nz, Order_ija{irowa, icola});
    Pending<int> rows(nz);
    Pending<int> cols(nz);
    Pending<double> vals(nz);
    Pending<int> starts(1LL + m);
    for (int p = 0; p < nz; ++p) {
        const int q = perm.p[p];
        rows.p[p] = irowa[q];
        cols.p[p] = icola[q];
        vals.p[p] = a[q];
    }
    // starts[i] = entries whose row is below i; rows >= m lie past starts[m].
    int p = 0;
    for (int i = 0; i <= m; ++i) {
        while (p < nz && rows.p[p] < i) ++p;
        starts.p[i] = p;
    }
    install_triplets(rows.take(), cols.take(), vals.take(), nz);
    inirowa = starts.take();
    is_rowwise = true;
}

namespace {

// Transposes a packed form with `major` segments over `minor` indices
// (starts[major+1], index[nz], values[nz]) into the packed form by the
// other dimension; entries keep their order within each new segment.
void transpose_packed(int major, int minor, int nz, const int* starts, const int* index,
                      const double* values, Pending<int>& out_starts, Pending<int>& out_index,
                      Pending<double>& out_values) {
    Pending<int> next(minor);
    std::fill(next.p, next.p + minor, 0);
    for (int k = 0; k < nz; ++k) ++next.p[index[k]];
    out_starts.p[0] = 0;
    for (int i = 0; i < minor; ++i) {
        out_starts.p[i + 1] = out_starts.p[i] + next.p[i];
        next.p[i] = out_starts.p[i];
    }
    for (int j = 0; j < major; ++j) {
        for (int k = starts[j]; k < starts[j + 1]; ++k) {
            const int pos = next.p[index[k]]++;
            out_index.p[pos] = j;
            out_values.p[pos] = values[k];
        }
    }
}

}  // namespace

void MatrixQuorvex::column_wise_to_row_wise_format() {
    if (!is_colwise) {
        if (is_rowwise) return;
        QUORVEX_THROW(ERR_NOT_PACKED_NOR_IJA, "MatrixQuorvex");
    }
    Pending<int> starts(1LL + m);
    Pending<int> cols(nz);
    Pending<double> vals(nz);
    transpose_packed(n, m, nz, inicola, irowa, a, starts, cols, vals);
    drop_general_forms();
    inirowa = starts.take();
    icola = cols.take();
    a = vals.take();
    is_rowwise = true;
}

void MatrixQuorvex::row_wise_to_column_wise_format() {
    if (!is_rowwise) {
        if (is_colwise) return;
        QUORVEX_THROW(ERR_NOT_PACKED_NOR_IJA, "MatrixQuorvex");
    }
    Pending<int> starts(1LL + n);
    Pending<int> rows(nz);
    Pending<double> vals(nz);
    transpose_packed(m, n, nz, inirowa, icola, a, starts, rows, vals);
    // Sorted triplets may share icola and a with the row-wise form; their
    // own row array goes too, since the triplet form no longer exists.
    drop_general_forms();
    inicola = starts.take();
    irowa = rows.take();
    a = vals.take();
    is_colwise = true;
}

void MatrixQuorvex::network_to_general() {
    restore();
    network_to_ija_format();
    // The last node is an extra row; its entries sort to the end.
    ++m;
    try {
        ija_to_rowwise();
    } catch (const std::exception&) {
        --m;
        throw;
    }
    --m;
    const int keep = inirowa[m];
    Pending<int> starts(1LL + m);
    Pending<int> rows(keep);
    Pending<int> cols(keep);
    Pending<double> vals(keep);
    std::copy(inirowa, inirowa + m + 1, starts.p);
    std::copy(irowa, irowa + keep, rows.p);
    std::copy(icola, icola + keep, cols.p);
    std::copy(a, a + keep, vals.p);
    install_triplets(rows.take(), cols.take(), vals.take(), keep);
    inirowa = starts.take();
    is_rowwise = true;
}

// ---- triplets from the native data of each special type ----
// Each does nothing when triplets exist; otherwise any other general form
// is released first (the new triplets would not match it).

void MatrixQuorvex::network_to_ija_format() {
    if (is_ija) return;
    const int count = checked_size((orientation == NONORIENTED ? 4LL : 2LL) * num_arcs);
    Pending<int> rows(count);
    Pending<int> cols(count);
    Pending<double> vals(count);
    int p = 0;
    for (int i = 0; i < num_arcs; ++i) rows.p[p] = src_node[i], cols.p[p] = i, vals.p[p++] = 1.0;
    for (int i = 0; i < num_arcs; ++i) rows.p[p] = dst_node[i], cols.p[p] = i, vals.p[p++] = -1.0;
    if (orientation == NONORIENTED) {
        for (int i = 0; i < num_arcs; ++i)
            rows.p[p] = dst_node[i], cols.p[p] = num_arcs + i, vals.p[p++] = 1.0;
        for (int i = 0; i < num_arcs; ++i)
            rows.p[p] = src_node[i], cols.p[p] = num_arcs + i, vals.p[p++] = -1.0;
    }
    install_triplets(rows.take(), cols.take(), vals.take(), count);
}

void MatrixQuorvex::identity_to_ija_format() {
    if (is_ija) return;
    Pending<int> rows(m);
    Pending<int> cols(m);
    Pending<double> vals(m);
    for (int i = 0; i < m; ++i) rows.p[i] = i, cols.p[i] = i, vals.p[i] = 1.0;
    install_triplets(rows.take(), cols.take(), vals.take(), m);
}

void MatrixQuorvex::diagonal_to_ija_format() {
    if (is_ija) return;
    Pending<int> rows(m);
    Pending<int> cols(m);
    Pending<double> vals(m);
    for (int i = 0; i < m; ++i) rows.p[i] = i, cols.p[i] = i, vals.p[i] = diag1[i];
    install_triplets(rows.take(), cols.take(), vals.take(), m);
}

void MatrixQuorvex::idty_idty_to_ija_format() {
    if (is_ija) return;
    const int count = checked_size(2LL * m);
    Pending<int> rows(count);
    Pending<int> cols(count);
    Pending<double> vals(count);
    for (int i = 0; i < m; ++i) {
        rows.p[2 * i] = i, cols.p[2 * i] = i, vals.p[2 * i] = 1.0;
        rows.p[2 * i + 1] = i, cols.p[2 * i + 1] = m + i, vals.p[2 * i + 1] = 1.0;
    }
    install_triplets(rows.take(), cols.take(), vals.take(), count);
}

void MatrixQuorvex::diag_diag_to_ija_format() {
    if (is_ija) return;
    const int count = checked_size(2LL * m);
    Pending<int> rows(count);
    Pending<int> cols(count);
    Pending<double> vals(count);
    for (int i = 0; i < m; ++i) {
        rows.p[2 * i] = i, cols.p[2 * i] = i, vals.p[2 * i] = diag1[i];
        rows.p[2 * i + 1] = i, cols.p[2 * i + 1] = m + i, vals.p[2 * i + 1] = diag2[i];
    }
    install_triplets(rows.take(), cols.take(), vals.take(), count);
}

void MatrixQuorvex::dense_diag_diag_to_ija_format() {
    if (is_ija) return;
    const int c = num_dense_cols;
    const bool d1 = has_diag1;
    const bool d2 = has_diag1 && has_diag2;
    const int count = checked_size(static_cast<long long>(m) * c + (d1 ? m : 0) + (d2 ? m : 0));
    Pending<int> rows(count);
    Pending<int> cols(count);
    Pending<double> vals(count);
    int p = 0;
    for (int j = 0; j < c; ++j) {
        const double* col = dense + static_cast<ptrdiff_t>(j) * m;
        for (int r = 0; r < m; ++r) rows.p[p] = r, cols.p[p] = j, vals.p[p++] = col[r];
    }
    if (d1) {
        for (int r = 0; r < m; ++r) {
            rows.p[p] = r, cols.p[p] = c + r;
            vals.p[p++] = diag1_scalar != 0.0 ? diag1_scalar : diag1_vec[r];
        }
    }
    if (d2) {
        for (int r = 0; r < m; ++r) {
            rows.p[p] = r, cols.p[p] = c + m + r;
            vals.p[p++] = diag2_scalar != 0.0 ? diag2_scalar : diag2_vec[r];
        }
    }
    install_triplets(rows.take(), cols.take(), vals.take(), count);
}

// ---- sorting inside rows or columns ----

void MatrixQuorvex::order_packed_format(int nstarts, int count, int*& starts, int*& index,
                                        double*& values) {
    Pending<int> perm(count);
    std::iota(perm.p, perm.p + count, 0);
    const Order_vector by_index{index};
    for (int j = 0; j + 1 < nstarts; ++j)
        std::sort(perm.p + starts[j], perm.p + starts[j + 1], by_index);
    Pending<int> new_index(count);
    Pending<double> new_values(count);
    for (int p = 0; p < count; ++p) {
        new_index.p[p] = index[perm.p[p]];
        new_values.p[p] = values[perm.p[p]];
    }
    delete[] index;
    delete[] values;
    index = new_index.take();
    values = new_values.take();
}

void MatrixQuorvex::order_matrix() {
    if (is_rowwise)
        order_packed_format(m + 1, nz, inirowa, icola, a);
    else if (is_colwise)
        order_packed_format(n + 1, nz, inicola, irowa, a);
}
