// The assembled constraint matrix of a block-angular problem and the row
// queries on a linking matrix.
//
// compute_full_matrix builds, in the packed row-wise form of this block,
//     A = [ blockdiag(N_0 .. N_{k-1})  0 ; L_0 .. L_{k-1}  I ]
// (block rows, then linking rows, each linking row ending with its slack).
// Source blocks that lack the packed row-wise form get one for the
// assembly; a special-type block loses it again afterwards. The row queries
// scatter one linking row (or the sum of all rows of a SPLITTING link) of
// one block's part into a dense vector over that block's columns.
// Failures: ERR_NOT_FOR_MATRIX_TYPE for storage types a query does not
// support; allocation failures propagate after temporaries are released.
#include <climits>
#include <exception>
#include <new>
#include <vector>

#include "ExceptionQuorvex.h"
#include "MatrixQuorvex.h"

namespace {

// Entries that block M contributes to the rows it covers.
long long row_entries(const MatrixQuorvex& M) {
    if (M.type == IDENTITY) return M.m;
    return M.inirowa[M.m] - M.inirowa[0];
}

// Entries of row r of M (in its packed row-wise form unless IDENTITY).
int row_length(const MatrixQuorvex& M, int r) {
    if (M.type == IDENTITY) return 1;
    return M.inirowa[r + 1] - M.inirowa[r];
}

// Appends row r of M with columns shifted by offset at position pos.
void append_row(const MatrixQuorvex& M, int r, int offset, int* icol, double* val, int& pos) {
    if (M.type == IDENTITY) {
        icol[pos] = offset + r;
        val[pos] = 1.0;
        ++pos;
        return;
    }
    for (int p = M.inirowa[r]; p < M.inirowa[r + 1]; ++p) {
        icol[pos] = offset + M.icola[p];
        val[pos] = M.a[p];
        ++pos;
    }
}

int checked_int(long long v) {
    if (v > INT_MAX) throw std::bad_array_new_length();
    return static_cast<int>(v);
}

}  // namespace

void MatrixQuorvex::compute_full_matrix(int numBlocks, bool sameN, MatrixQuorvex* N, bool sameL,
                                        MatrixQuorvex* L, int* varOffset, int nrows,
                                        int* rows) {
    reset();
    const int k = numBlocks;
    const bool splitting = L != nullptr && L[0].type == SPLITTING;
    const bool general_link = L != nullptr && !splitting;

    std::vector<MatrixQuorvex*> sources;    // N_0 .. N_{k-1}, then L_0 .. L_{k-1}
    std::vector<MatrixQuorvex*> converted;  // blocks given a row-wise form here
    try {
        // 1. source blocks; each gets its packed row-wise form (a shared block
        //    once: after its conversion it holds the form)
        sources.reserve(2 * static_cast<size_t>(k > 0 ? k : 0));
        for (int b = 0; b < k; ++b) sources.push_back(sameN ? &N[0] : &N[b]);
        if (general_link)
            for (int b = 0; b < k; ++b) sources.push_back(sameL ? &L[0] : &L[b]);
        for (MatrixQuorvex* M : sources) {
            if (M->type == IDENTITY || M->is_rowwise) continue;  // identity: no form needed
            M->native_to_general(false, -1, -1);
            converted.push_back(M);
        }

        // 2. sizes: block rows and columns, then one row and one slack per
        //    linking row; entries counted exactly from the rows assembled
        long long nrow = 0, ncol = 0, nent = 0;
        for (int b = 0; b < k; ++b) {
            const MatrixQuorvex& Nb = *sources[b];
            nrow += Nb.m;
            ncol += Nb.n;
            nent += row_entries(Nb);
        }
        int nlink = 0;
        if (splitting) {
            nlink = L[0].m;
            nent += 3LL * nlink;
        } else if (general_link) {
            nlink = (rows != nullptr) ? nrows : L[0].m;
            for (int l = 0; l < nlink; ++l) {
                const int r = (rows != nullptr) ? rows[l] : l;
                for (int b = 0; b < k; ++b) nent += row_length(*sources[k + b], r);
                nent += 1;  // slack
            }
        }
        nrow += nlink;
        ncol += nlink;
        const int mm = checked_int(nrow), nn = checked_int(ncol), nzz = checked_int(nent);

        // 3. storage of the packed row-wise form
        inirowa = new int[static_cast<size_t>(mm) + 1];
        icola = new int[static_cast<size_t>(nzz)];
        a = new double[static_cast<size_t>(nzz)];

        // 4. block rows, block b's columns shifted by o_b
        int pos = 0, row = 0, offset = 0;
        inirowa[0] = 0;
        for (int b = 0; b < k; ++b) {
            const MatrixQuorvex& Nb = *sources[b];
            for (int r = 0; r < Nb.m; ++r) {
                append_row(Nb, r, offset, icola, a, pos);
                inirowa[++row] = pos;
            }
            offset += Nb.n;
        }

        // 5. linking rows
        if (splitting) {
            // row g*s + t ties column first + t of block g to that of block g + 1
            const int s = L[0].split_size, first = L[0].first_split_var;
            for (int r = 0; r < nlink; ++r) {
                const int g = r / s, t = r % s;
                icola[pos] = varOffset[g] + first + t;
                a[pos++] = 1.0;
                icola[pos] = varOffset[g + 1] + first + t;
                a[pos++] = -1.0;
                icola[pos] = varOffset[k] + r;
                a[pos++] = 1.0;
                inirowa[++row] = pos;
            }
        } else if (general_link) {
            for (int l = 0; l < nlink; ++l) {
                const int r = (rows != nullptr) ? rows[l] : l;
                int c = 0;  // c_b: first column of block b
                for (int b = 0; b < k; ++b) {
                    const MatrixQuorvex& Lb = *sources[k + b];
                    append_row(Lb, r, c, icola, a, pos);
                    c += Lb.n;
                }
                icola[pos] = c + l;  // slack of this row, after all block columns
                a[pos++] = 1.0;
                inirowa[++row] = pos;
            }
        }

        m = mm;
        n = nn;
        nz = pos;
        is_rowwise = true;

        // 6. special-type sources are left as they were
        for (MatrixQuorvex* M : converted)
            if (M->type != GENERAL) M->restore();
    } catch (const std::exception&) {
        for (MatrixQuorvex* M : converted)
            if (M->type != GENERAL) M->restore();
        reset();
        throw;
    }
}

int MatrixQuorvex::get_unpacked_row(int i, double* out) {
    switch (type) {
        case GENERAL:
        case IDENTITY:
        case DIAGONAL:
        case IDTY_IDTY:
        case DIAG_DIAG:
            for (int j = 0; j < n; ++j) out[j] = 0.0;
            return add_unpacked_row(i, out);
        default:
            QUORVEX_THROW(ERR_NOT_FOR_MATRIX_TYPE, "MatrixQuorvex");
    }
}

int MatrixQuorvex::add_unpacked_row(int i, double* out) {
    switch (type) {
        case GENERAL: {
            if (!is_rowwise) native_to_general(false, -1, -1);
            // repeated (row, column) pairs add up, as in the products
            for (int p = inirowa[i]; p < inirowa[i + 1]; ++p) out[icola[p]] += a[p];
            return inirowa[i + 1] - inirowa[i];
        }
        case IDENTITY:
            out[i] += 1.0;
            return 1;
        case DIAGONAL:
            out[i] += diag1[i];
            return 1;
        case IDTY_IDTY:
            out[i] += 1.0;
            out[m + i] += 1.0;
            return 2;
        case DIAG_DIAG:
            out[i] += diag1[i];
            out[m + i] += diag2[i];
            return 2;
        default:
            QUORVEX_THROW(ERR_NOT_FOR_MATRIX_TYPE, "MatrixQuorvex");
    }
}

int MatrixQuorvex::get_unpacked_row_Theta_norm(int i, double* out, const double* theta,
                                               double& norm, int ncols, int block) {
    switch (type) {
        case GENERAL:
        case IDENTITY:
        case DIAGONAL:
        case IDTY_IDTY:
        case DIAG_DIAG:
        case SPLITTING:
            break;
        default:
            QUORVEX_THROW(ERR_NOT_FOR_MATRIX_TYPE, "MatrixQuorvex");
    }
    if (type == GENERAL && !is_rowwise) native_to_general(false, -1, -1);
    const int len = (ncols == 0) ? n : ncols;
    for (int j = 0; j < len; ++j) out[j] = 0.0;

    switch (type) {
        case GENERAL: {
            // out = theta .* l_i, then norm = sum_j out_j * l_ij; the second
            // pass keeps the norm right when a column appears twice in the row
            for (int p = inirowa[i]; p < inirowa[i + 1]; ++p) out[icola[p]] += theta[icola[p]] * a[p];
            norm = 0.0;
            for (int p = inirowa[i]; p < inirowa[i + 1]; ++p) norm += out[icola[p]] * a[p];
            return inirowa[i + 1] - inirowa[i];
        }
        case IDENTITY:
            out[i] = theta[i];
            norm = theta[i];
            return 1;
        case DIAGONAL:
            out[i] = diag1[i] * theta[i];
            norm = diag1[i] * out[i];
            return 1;
        case IDTY_IDTY:
            out[i] = theta[i];
            out[m + i] = theta[m + i];
            norm = theta[m + i] + theta[i];
            return 2;
        case DIAG_DIAG:
            out[i] = diag1[i] * theta[i];
            out[m + i] = diag2[i] * theta[m + i];
            norm = diag1[i] * out[i] + out[m + i] * diag2[i];
            return 2;
        default: {  // SPLITTING: row g*s + t is +1 in block g, -1 in block g + 1
            const int g = i / split_size, j = first_split_var + i % split_size;
            norm = 0.0;
            if (g == block) {
                out[j] = theta[j];
            } else if (g == block - 1) {
                out[j] = -theta[j];
            } else {
                return 0;
            }
            norm = theta[j];
            return 1;
        }
    }
}

int MatrixQuorvex::compute_sum_of_rows(double* out, int ncols, int block) {
    if (type != SPLITTING) QUORVEX_THROW(ERR_NOT_FOR_MATRIX_TYPE, "MatrixQuorvex");
    const int len = (ncols == 0) ? n : ncols;
    for (int j = 0; j < len; ++j) out[j] = 0.0;
    // A link with no rows (one block) sums to zero. The first block is +I
    // over the split range, the last -I, a middle block's groups cancel.
    if (num_blocks < 2) return 0;
    double sign;
    if (block == 0) {
        sign = 1.0;
    } else if (block == num_blocks - 1) {
        sign = -1.0;
    } else {
        return 0;
    }
    for (int j = first_split_var; j <= last_split_var; ++j) out[j] = sign;
    return split_size;
}
