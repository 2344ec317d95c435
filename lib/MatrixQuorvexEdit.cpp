// Editing operations of matrix blocks, used by the conversion of a problem
// to the standard form and by the MPS writers: negate columns or rows,
// delete rows, append columns, read one column or its row pattern.
//
// An edit works on the general form the block holds, preferring the packed
// column-wise form, then the packed row-wise form, then the triplets. A
// block of a special type (NETWORK, IDENTITY, DIAGONAL, IDTY_IDTY,
// DIAG_DIAG, DENSE_DIAG_DIAG) is first turned into a GENERAL block for good
// (native_to_general), since the products and the factorization read the
// native data of a special type and would not see an edit of its general
// form. Every edit that changes the block resets its factor object, whose
// symbolic step keeps values and positions of the form it analysed.
// SPLITTING links and the symmetric kinds (GEN_SYM_UPTR, TRIDIAG_SHIFTED)
// cannot be edited. Repeated (row, column) entries count as their sum.
//
// Failures: ExceptionQuorvex (module "MatrixQuorvex"), raised before
// anything changes: 11 a column index out of range, 12 a row index out of
// range, 60 add_new_column on a DENSE_DIAG_DIAG block with a diagonal part
// and no column-wise form, 48 a type that cannot be edited or read by
// column, 2 a GENERAL block with no general form. Allocation failures raise
// the standard allocation failure; the new arrays are released and the
// block keeps its previous form (a conversion to GENERAL done before stays).
// Workspace: one flag or renumbering array over the rows or columns.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#include "ExceptionQuorvex.h"
#include "MatrixQuorvex.h"
#include "ArrayUtil.h"

using quorvex::release;
using quorvex::checked_size;

namespace {

template <class T>
std::unique_ptr<T[]> new_array(long long len) {
    return std::unique_ptr<T[]>(new T[static_cast<size_t>(checked_size(len))]);
}

// The block's array `slot` is freed and replaced by the finished new one.
template <class T>
void adopt(T*& slot, std::unique_ptr<T[]>& fresh) {
    delete[] slot;
    slot = fresh.release();
}

// Refuses the types whose entries cannot be edited as a general matrix.
void check_editable(const MatrixQuorvex& M) {
    switch (M.type) {
        case GENERAL:
        case NETWORK:
        case IDENTITY:
        case DIAGONAL:
        case IDTY_IDTY:
        case DIAG_DIAG:
        case DENSE_DIAG_DIAG:
            return;
        default:
            QUORVEX_THROW(ERR_NOT_FOR_MATRIX_TYPE, "MatrixQuorvex");
    }
}

// After check_editable: a special type becomes a GENERAL block holding the
// triplets and the row-wise form of its native data; a GENERAL block with no
// packed form gets its row-wise form when `need_packed` is set. A GENERAL
// block with no form at all raises code 2.
void make_general(MatrixQuorvex& M, bool need_packed) {
    if (M.type != GENERAL) {
        M.native_to_general(true, -1, -1);
        return;
    }
    if (M.is_colwise || M.is_rowwise) return;
    if (!M.is_ija) QUORVEX_THROW(ERR_NOT_PACKED_NOR_IJA, "MatrixQuorvex");
    if (need_packed) M.native_to_general(true, -1, -1);
}

// The symbolic analysis of the factor object describes the block as it was.
void forget_factor(MatrixQuorvex& M) { M.chol.reset(M.chol.solver, M.type, M.orientation); }

void check_rows(const MatrixQuorvex& M, int count, const int* rows) {
    for (int p = 0; p < count; ++p)
        if (rows[p] < 0 || rows[p] >= M.m) QUORVEX_THROW(ERR_ROWS_OUT_OF_RANGE, "MatrixQuorvex");
}

// Flags over 0 .. len-1 of the listed indices (all in range).
std::vector<char> flags_of(int len, int count, const int* list) {
    std::vector<char> flag(static_cast<size_t>(std::max(len, 0)), 0);
    for (int p = 0; p < count; ++p) flag[list[p]] = 1;
    return flag;
}

// Copies an entry list into new arrays owned by the caller (none when empty).
int hand_out(const std::vector<int>& r, const std::vector<double>& v, int*& rows,
             double*& vals) {
    const int count = static_cast<int>(r.size());
    if (count == 0) return 0;
    std::unique_ptr<int[]> out_rows = new_array<int>(count);
    std::unique_ptr<double[]> out_vals = new_array<double>(count);
    std::copy(r.begin(), r.end(), out_rows.get());
    std::copy(v.begin(), v.end(), out_vals.get());
    rows = out_rows.release();
    vals = out_vals.release();
    return count;
}

}  // namespace

void MatrixQuorvex::change_columns_sign(int count, int* cols) {
    if (count <= 0) return;
    check_editable(*this);
    for (int p = 0; p < count; ++p)
        if (cols[p] < 0 || cols[p] >= n) QUORVEX_THROW(ERR_COLUMN_OUT_OF_RANGE, "MatrixQuorvex");
    make_general(*this, false);

    if (is_colwise) {
        for (int p = 0; p < count; ++p)
            for (int k = inicola[cols[p]]; k < inicola[cols[p] + 1]; ++k) a[k] = -a[k];
    } else {
        // Row-wise form and triplets share icola and a: one scan edits both.
        const std::vector<char> negate = flags_of(n, count, cols);
        for (int k = 0; k < nz; ++k)
            if (negate[icola[k]]) a[k] = -a[k];
    }
    forget_factor(*this);
}

void MatrixQuorvex::delete_rows(int count, int* rows) {
    if (count <= 0) return;
    check_editable(*this);
    check_rows(*this, count, rows);
    make_general(*this, false);

    // new_row[i]: the number of row i after the deletion, -1 when deleted.
    std::vector<int> new_row(static_cast<size_t>(m), 0);
    for (int p = 0; p < count; ++p) new_row[rows[p]] = -1;
    int kept_rows = 0;
    for (int i = 0; i < m; ++i)
        if (new_row[i] >= 0) new_row[i] = kept_rows++;

    if (is_colwise) {
        // Entries of the kept rows, column by column in storage order.
        std::unique_ptr<int[]> starts = new_array<int>(1LL + n);
        starts[0] = 0;
        for (int j = 0; j < n; ++j) {
            int kept = 0;
            for (int k = inicola[j]; k < inicola[j + 1]; ++k) kept += new_row[irowa[k]] >= 0;
            starts[j + 1] = starts[j] + kept;
        }
        const int new_nz = starts[n];
        std::unique_ptr<int[]> new_rows = new_array<int>(new_nz);
        std::unique_ptr<double[]> new_vals = new_array<double>(new_nz);
        int q = 0;
        for (int k = 0; k < inicola[n]; ++k) {
            const int r = new_row[irowa[k]];
            if (r < 0) continue;
            new_rows[q] = r;
            new_vals[q++] = a[k];
        }
        adopt(inicola, starts);
        adopt(irowa, new_rows);
        adopt(a, new_vals);
        nz = new_nz;
    } else if (is_rowwise) {
        // Kept rows in order; sorted triplets that coexist follow them.
        int new_nz = 0;
        for (int i = 0; i < m; ++i)
            if (new_row[i] >= 0) new_nz += inirowa[i + 1] - inirowa[i];
        std::unique_ptr<int[]> starts = new_array<int>(1LL + kept_rows);
        std::unique_ptr<int[]> new_cols = new_array<int>(new_nz);
        std::unique_ptr<double[]> new_vals = new_array<double>(new_nz);
        std::unique_ptr<int[]> new_rows;
        if (is_ija) new_rows = new_array<int>(new_nz);
        int q = 0;
        starts[0] = 0;
        for (int i = 0; i < m; ++i) {
            const int r = new_row[i];
            if (r < 0) continue;
            for (int k = inirowa[i]; k < inirowa[i + 1]; ++k, ++q) {
                new_cols[q] = icola[k];
                new_vals[q] = a[k];
                if (new_rows) new_rows[q] = r;
            }
            starts[r + 1] = q;
        }
        adopt(inirowa, starts);
        adopt(icola, new_cols);
        adopt(a, new_vals);
        adopt(irowa, new_rows);  // none without triplets
        nz = new_nz;
    } else {
        // Triplets only: keep the entries of the kept rows, in their order.
        int new_nz = 0;
        for (int k = 0; k < nz; ++k) new_nz += new_row[irowa[k]] >= 0;
        std::unique_ptr<int[]> new_rows = new_array<int>(new_nz);
        std::unique_ptr<int[]> new_cols = new_array<int>(new_nz);
        std::unique_ptr<double[]> new_vals = new_array<double>(new_nz);
        int q = 0;
        for (int k = 0; k < nz; ++k) {
            const int r = new_row[irowa[k]];
            if (r < 0) continue;
            new_rows[q] = r;
            new_cols[q] = icola[k];
            new_vals[q++] = a[k];
        }
        adopt(irowa, new_rows);
        adopt(icola, new_cols);
        adopt(a, new_vals);
        nz = new_nz;
    }
    m = kept_rows;
    forget_factor(*this);
}

void MatrixQuorvex::add_new_columns(int count, int* nnz, int** rows, double** vals) {
    if (count <= 0) return;
    check_editable(*this);
    // Entries of the new columns; m grows to hold the largest new row. A
    // column with nnz <= 0 is empty and its arrays are not read.
    long long total = 0;
    int new_m = m;
    for (int j = 0; j < count; ++j) {
        for (int p = 0; p < nnz[j]; ++p) {
            if (rows[j][p] < 0) QUORVEX_THROW(ERR_ROWS_OUT_OF_RANGE, "MatrixQuorvex");
            new_m = std::max(new_m, rows[j][p] + 1);
        }
        total += std::max(nnz[j], 0);
    }
    checked_size(1LL + n + count);
    make_general(*this, true);
    const int new_nz = checked_size(nz + total);  // nz of the general form

    if (is_colwise) {
        std::unique_ptr<int[]> starts = new_array<int>(1LL + n + count);
        std::unique_ptr<int[]> new_rows = new_array<int>(new_nz);
        std::unique_ptr<double[]> new_vals = new_array<double>(new_nz);
        std::copy(inicola, inicola + n + 1, starts.get());
        std::copy(irowa, irowa + nz, new_rows.get());
        std::copy(a, a + nz, new_vals.get());
        int q = nz;
        for (int j = 0; j < count; ++j) {
            for (int p = 0; p < nnz[j]; ++p, ++q) {
                new_rows[q] = rows[j][p];
                new_vals[q] = vals[j][p];
            }
            starts[n + j + 1] = q;
        }
        adopt(inicola, starts);
        adopt(irowa, new_rows);
        adopt(a, new_vals);
    } else {
        // Row-wise merge: each row keeps its entries and receives, after
        // them, the entries of the new columns n, n+1, ... in this order.
        std::unique_ptr<int[]> starts = new_array<int>(1LL + new_m);
        std::unique_ptr<int[]> new_cols = new_array<int>(new_nz);
        std::unique_ptr<double[]> new_vals = new_array<double>(new_nz);
        std::fill(starts.get(), starts.get() + new_m + 1, 0);
        for (int i = 0; i < m; ++i) starts[i + 1] = inirowa[i + 1] - inirowa[i];
        for (int j = 0; j < count; ++j)
            for (int p = 0; p < nnz[j]; ++p) ++starts[rows[j][p] + 1];
        for (int i = 0; i < new_m; ++i) starts[i + 1] += starts[i];
        // next[i]: the next free position of row i.
        std::vector<int> next(starts.get(), starts.get() + new_m);
        for (int i = 0; i < m; ++i)
            for (int k = inirowa[i]; k < inirowa[i + 1]; ++k) {
                const int q = next[i]++;
                new_cols[q] = icola[k];
                new_vals[q] = a[k];
            }
        for (int j = 0; j < count; ++j)
            for (int p = 0; p < nnz[j]; ++p) {
                const int q = next[rows[j][p]]++;
                new_cols[q] = n + j;
                new_vals[q] = vals[j][p];
            }
        // The triplet form, if any, no longer matches the merged arrays.
        release(irowa);
        is_ija = false;
        adopt(inirowa, starts);
        adopt(icola, new_cols);
        adopt(a, new_vals);
    }
    n += count;
    m = new_m;
    nz = new_nz;
    forget_factor(*this);
}

void MatrixQuorvex::add_new_column(int nnz_col, int* rows, double* vals) {
    // A column appended to [F D1 ...] would break the layout of the type.
    if (type == DENSE_DIAG_DIAG && has_diag1 && !is_colwise)
        QUORVEX_THROW(ERR_DENSE_DIAG_DIAG_COLUMN, "MatrixQuorvex");
    add_new_columns(1, &nnz_col, &rows, &vals);
}

void MatrixQuorvex::change_rows_sign(int count, int* rows) {
    if (count <= 0) return;
    check_editable(*this);
    check_rows(*this, count, rows);
    make_general(*this, true);

    const std::vector<char> negate = flags_of(m, count, rows);
    if (is_colwise) {
        for (int k = 0; k < nz; ++k)
            if (negate[irowa[k]]) a[k] = -a[k];
    } else {
        // Triplets that coexist share the values and stay valid.
        for (int i = 0; i < m; ++i)
            if (negate[i])
                for (int k = inirowa[i]; k < inirowa[i + 1]; ++k) a[k] = -a[k];
    }
    forget_factor(*this);
}

int MatrixQuorvex::get_column(int col, int*& rows, double*& vals, bool negate, int block) {
    rows = nullptr;
    vals = nullptr;
    const double sign = negate ? -1.0 : 1.0;
    std::vector<int> r;
    std::vector<double> v;

    if (is_colwise) {
        if (col < 0 || col >= n) return 0;
        for (int k = inicola[col]; k < inicola[col + 1]; ++k) {
            r.push_back(irowa[k]);
            v.push_back(sign * a[k]);
        }
        return hand_out(r, v, rows, vals);
    }

    if (type == SPLITTING) {
        // Column first+t of block b: +1 in group b, -1 in group b-1.
        const int k = num_blocks;
        const int s = split_size;
        if (k <= 1 || col < first_split_var || col > last_split_var || block < 0 || block >= k)
            return 0;
        const int t = col - first_split_var;
        if (block > 0) {
            r.push_back((block - 1) * s + t);
            v.push_back(-sign);
        }
        if (block < k - 1) {
            r.push_back(block * s + t);
            v.push_back(sign);
        }
        return hand_out(r, v, rows, vals);
    }

    if (type == GEN_SYM_UPTR || type == TRIDIAG_SHIFTED)
        QUORVEX_THROW(ERR_NOT_FOR_MATRIX_TYPE, "MatrixQuorvex");
    if (!is_rowwise) native_to_general(false, -1, -1);
    // One entry per row holding the column: the sum of its entries there.
    for (int i = 0; i < m; ++i) {
        bool found = false;
        double sum = 0.0;
        for (int k = inirowa[i]; k < inirowa[i + 1]; ++k)
            if (icola[k] == col) {
                sum += a[k];
                found = true;
            }
        if (found) {
            r.push_back(i);
            v.push_back(sign * sum);
        }
    }
    return hand_out(r, v, rows, vals);
}

void MatrixQuorvex::exist_var_in_row(int col, bool* present, double* values) {
    if (col < 0 || col >= n) QUORVEX_THROW(ERR_COLUMN_OUT_OF_RANGE, "MatrixQuorvex");
    if (type == GEN_SYM_UPTR || type == TRIDIAG_SHIFTED || type == SPLITTING)
        QUORVEX_THROW(ERR_NOT_FOR_MATRIX_TYPE, "MatrixQuorvex");
    if (!is_colwise && !is_rowwise) native_to_general(false, -1, -1);
    if (m > 0) std::fill(present, present + m, false);

    // values[i]: the sum of the entries of column col in row i.
    auto mark = [&](int i, double value) {
        values[i] = present[i] ? values[i] + value : value;
        present[i] = true;
    };
    if (is_colwise) {
        for (int k = inicola[col]; k < inicola[col + 1]; ++k) mark(irowa[k], a[k]);
    } else {
        for (int i = 0; i < m; ++i)
            for (int k = inirowa[i]; k < inirowa[i + 1]; ++k)
                if (icola[k] == col) mark(i, a[k]);
    }
}
