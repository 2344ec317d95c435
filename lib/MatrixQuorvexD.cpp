// MatrixQuorvexD: the linking normal block D = Theta0 + sum_b L_b Theta_b L_b'.
//
// Called on the solver's work block D, already reset and sized m = n = the
// number of linking rows, with its form chosen by the solver: DIAGONAL (every
// L_b is a diagonal kind), TRIDIAG_SHIFTED (a shared SPLITTING link) or
// GEN_SYM_UPTR (anything else; upper triangle by rows, diagonal first). An
// analysis builds, once per run, the pattern and the coefficient products
// l_ij*l_i'j; a compute fills the values for each new Theta in time
// proportional to the stored contributions. Deactivated rows become unit
// rows without couplings in every form.
//
// Failure: ERR_OUT_OF_MEMORY ("MatrixQuorvex") when a growable D list cannot
// be allocated, grown or shrunk; the list then keeps its previous array, and
// everything stays owned by the block (reset and the destructor free it).
// Arrays sized once (diag1, tridiag_*, d_rowptr, inirowa, icola, a) raise
// std::bad_alloc. ERR_NOT_FOR_MATRIX_TYPE for a link of a kind the chosen
// form cannot hold.
#include <algorithm>
#include <climits>
#include <exception>
#include <new>
#include <vector>

#include "ArrayUtil.h"
#include "ExceptionQuorvex.h"
#include "MatrixQuorvex.h"

using quorvex::release;

int MatrixQuorvex::d_list_step = 10000000;

namespace {

// Contributions the general analysis gathers before it sorts them into the
// lists (a larger chunk only when one row has more).
constexpr long long kChunkContribs = 1 << 20;

// A list of len entries, or nullptr when it cannot be had (the lists are
// indexed by int, so more than INT_MAX entries cannot be had either).
template <class T>
T* try_alloc(long long len) {
    if (len > INT_MAX) return nullptr;
    return new (std::nothrow) T[static_cast<size_t>(std::max(len, 1LL))];
}

// Moves the first `keep` entries of list into fresh, which replaces it.
template <class T>
void adopt(T*& list, T* fresh, long long keep) {
    if (keep > 0) std::copy(list, list + keep, fresh);
    delete[] list;
    list = fresh;
}

// Shrinks a list to its final length. Length 0 releases it (no entries, no
// allocation, no failure); otherwise the list keeps its array when the exact
// copy cannot be allocated and the caller raises.
template <class T>
bool shrink(T*& list, long long len, long long cap) {
    if (len == 0) {
        release(list);
        return true;
    }
    if (len == cap) return true;
    T* fresh = try_alloc<T>(len);
    if (fresh == nullptr) return false;
    adopt(list, fresh, len);
    return true;
}

bool is_diagonal_kind(TYPE_MATRIX t) {
    return t == IDENTITY || t == DIAGONAL || t == IDTY_IDTY || t == DIAG_DIAG;
}

// Sum of the values of the run of entries of column col[pos] that starts at
// pos (repeated (row, column) entries count as one summed entry); pos moves
// past the run.
inline double take_run(const int* col, const double* val, int& pos, int end) {
    const int c = col[pos];
    double sum = val[pos++];
    while (pos < end && col[pos] == c) sum += val[pos++];
    return sum;
}

// Column-wise index of the first nrows rows of a packed row-wise matrix
// with columns ascending in every row: for each column the rows holding it,
// ascending, each once with its summed value (a run of repeated entries
// summed as take_run does).
struct ColumnIndex {
    struct Entry {
        int row;
        double val;
    };
    std::vector<int> start;      // [ncols + 1]
    std::vector<Entry> entries;  // [runs]
    std::vector<int> cursor;     // [ncols]: first entry not yet taken

    void build(const MatrixQuorvex& L, int nrows) {
        const int ncols = std::max(L.n, 0);
        start.assign(ncols + 1, 0);
        for (int i = 0; i < nrows; i++)
            for (int e = L.inirowa[i]; e < L.inirowa[i + 1]; e++)
                if (e == L.inirowa[i] || L.icola[e] != L.icola[e - 1]) start[L.icola[e] + 1]++;
        for (int j = 0; j < ncols; j++) start[j + 1] += start[j];
        entries.assign(start[ncols], Entry{0, 0.0});
        cursor.assign(start.begin(), start.end() - 1);
        for (int i = 0; i < nrows; i++) {
            int e = L.inirowa[i];
            const int ee = L.inirowa[i + 1];
            while (e < ee) {
                const int j = L.icola[e];
                entries[cursor[j]++] = Entry{i, take_run(L.icola, L.a, e, ee)};
            }
        }
        std::copy(start.begin(), start.end() - 1, cursor.begin());
    }
};

bool columns_ascend(const MatrixQuorvex& L) {
    for (int i = 0; i < L.m; i++)
        for (int e = L.inirowa[i] + 1; e < L.inirowa[i + 1]; e++)
            if (L.icola[e] < L.icola[e - 1]) return false;
    return true;
}

}  // namespace

// ---------------------------------------------------------------- DIAGONAL

void MatrixQuorvex::analyze_D_diagonal(int k, bool sameL, MatrixQuorvex* L) {
    const int nL = sameL ? 1 : k;
    for (int b = 0; b < nL; b++)
        if (!is_diagonal_kind(L[b].type)) QUORVEX_THROW(ERR_NOT_FOR_MATRIX_TYPE, "MatrixQuorvex");

    release(diag1);
    diag1 = new double[std::max(m, 1)];
    release(d_contrib_coef);
    d_contrib_coef_len = 0;

    // Squared coefficients, block after block (a shared identity kind needs
    // none: its coefficients are 1).
    long long len = 0;
    for (int b = 0; b < nL; b++)
        if (!sameL || L[b].type == DIAGONAL || L[b].type == DIAG_DIAG) len += L[b].n;
    if (len == 0) return;
    d_contrib_coef = try_alloc<double>(len);
    if (d_contrib_coef == nullptr) QUORVEX_THROW(ERR_OUT_OF_MEMORY, "MatrixQuorvex");
    d_contrib_coef_len = static_cast<int>(len);

    double* c = d_contrib_coef;
    for (int b = 0; b < nL; b++) {
        const MatrixQuorvex& Lb = L[b];
        const int mb = Lb.m;
        switch (Lb.type) {
            case IDENTITY: std::fill(c, c + mb, 1.0); break;
            case IDTY_IDTY: std::fill(c, c + 2 * mb, 1.0); break;
            case DIAGONAL:
                for (int j = 0; j < mb; j++) c[j] = Lb.diag1[j] * Lb.diag1[j];
                break;
            case DIAG_DIAG:
                for (int j = 0; j < mb; j++) c[j] = Lb.diag1[j] * Lb.diag1[j];
                for (int j = 0; j < mb; j++) c[mb + j] = Lb.diag2[j] * Lb.diag2[j];
                break;
            default: break;
        }
        if (!sameL || Lb.type == DIAGONAL || Lb.type == DIAG_DIAG) c += Lb.n;
    }
}

void MatrixQuorvex::compute_D_diagonal(int k, bool sameL, MatrixQuorvex* L, bool* active_lnk,
                                       int* varOffset, double* Theta) {
    const double* theta_slack = Theta + varOffset[k];
    for (int j = 0; j < m; j++) diag1[j] = active_lnk[j] ? theta_slack[j] : 1.0;

    // A zero coefficient adds nothing, even against an infinite Theta.
    const double* coef = d_contrib_coef;
    int o_coef = 0;  // start of block b's coefficients (unshared links)
    for (int b = 0; b < k; b++) {
        const MatrixQuorvex& Lb = sameL ? L[0] : L[b];
        const double* th = Theta + varOffset[b];
        const double* cb = sameL ? coef : coef + o_coef;
        const bool unit = sameL && (Lb.type == IDENTITY || Lb.type == IDTY_IDTY);
        const bool two = Lb.type == IDTY_IDTY || Lb.type == DIAG_DIAG;
        for (int j = 0; j < m; j++) {
            if (!active_lnk[j]) continue;
            double d = diag1[j];
            if (unit) {
                d += th[j];
                if (two) d += th[m + j];
            } else {
                if (cb[j] != 0.0) d += cb[j] * th[j];
                if (two && cb[m + j] != 0.0) d += cb[m + j] * th[m + j];
            }
            diag1[j] = d;
        }
        if (!sameL) o_coef += Lb.n;
    }
}

// --------------------------------------------------------- TRIDIAG_SHIFTED

void MatrixQuorvex::analyze_D_tridiag_shifted(int k, bool sameL, MatrixQuorvex* L) {
    (void)k;
    (void)sameL;
    const MatrixQuorvex& S = L[0];
    if (S.type != SPLITTING) QUORVEX_THROW(ERR_NOT_FOR_MATRIX_TYPE, "MatrixQuorvex");
    shift = S.split_size;
    num_blocks = S.num_blocks;
    first_split_var = S.first_split_var;
    last_split_var = S.last_split_var;
    release(tridiag_diag);
    release(tridiag_offdiag);
    tridiag_diag = new double[std::max(n, 1)];
    tridiag_offdiag = new double[std::max(n - shift, 1)];
}

void MatrixQuorvex::compute_D_tridiag_shifted(int k, bool sameL, MatrixQuorvex* L,
                                              bool* active_lnk, int* varOffset,
                                              double* Theta) {
    (void)sameL;
    (void)L;
    const int s = shift;
    const int f = first_split_var;
    const double* theta_slack = Theta + varOffset[k];
    for (int i = 0; i < n; i++) tridiag_diag[i] = theta_slack[i];

    // Row g*s + t ties variable f + t of blocks g and g + 1.
    for (int g = 0; g + 1 < k; g++) {
        const double* th0 = Theta + varOffset[g] + f;
        const double* th1 = Theta + varOffset[g + 1] + f;
        double* d = tridiag_diag + g * s;
        for (int t = 0; t < s; t++) d[t] += th0[t] + th1[t];
    }
    // Rows of groups g and g + 1 share block g + 1's copy.
    for (int g = 0; g + 2 < k; g++) {
        const double* th1 = Theta + varOffset[g + 1] + f;
        double* e = tridiag_offdiag + g * s;
        for (int t = 0; t < s; t++) e[t] = -th1[t];
    }
    // A deactivated row is a unit row without couplings, as in the other
    // forms of D: the conjugate gradient must keep its dy at 0.
    if (!active_lnk) return;
    for (int i = 0; i < n; i++) {
        if (active_lnk[i]) continue;
        tridiag_diag[i] = 1.0;
        if (i + s < n) tridiag_offdiag[i] = 0.0;
        if (i >= s) tridiag_offdiag[i - s] = 0.0;
    }
}

// ------------------------------------------------------------ GEN_SYM_UPTR

void MatrixQuorvex::analyze_D_gen_sym_uptr(int k, bool sameL, MatrixQuorvex* L) {
    const int nL = sameL ? 1 : k;
    const long long step = std::max(d_list_step, 1);

    // Start the lists afresh (a repeated analysis must not leak).
    release_d_lists();

    try {
        // Packed row-wise forms with columns ascending in every row.
        for (int b = 0; b < nL; b++) {
            MatrixQuorvex& Lb = L[b];
            Lb.native_to_general(false, -1, -1);
            if (!Lb.is_rowwise) QUORVEX_THROW(ERR_NOT_FOR_MATRIX_TYPE, "MatrixQuorvex");
            if (!columns_ascend(Lb)) Lb.order_matrix();
        }

        // The rows holding each column of each link. Row i pairs with the
        // rows i' >= i of the columns it holds, one contribution for each
        // (link, column), so a column held by c rows gives c (c + 1) / 2
        // contributions: the sizes of the lists are known before they are
        // filled.
        std::vector<ColumnIndex> cols(nL);
        std::vector<int> rows_of(nL);
        std::vector<long long> row_contribs(std::max(m, 0), 0);
        for (int b = 0; b < nL; b++) {
            rows_of[b] = std::min(L[b].m, m);
            ColumnIndex& ci = cols[b];
            ci.build(L[b], rows_of[b]);
            for (int j = 0; j + 1 < static_cast<int>(ci.start.size()); j++)
                for (int q = ci.start[j]; q < ci.start[j + 1]; q++)
                    row_contribs[ci.entries[q].row] += ci.start[j + 1] - q;
        }
        long long need_contribs = 0, need_entries = 0, row_max = 0;
        for (int i = 0; i < m; i++) {
            // a row empty in every link keeps its diagonal (one zero product)
            const long long c = std::max(row_contribs[i], 1LL);
            need_contribs += c;
            need_entries += std::min(c, static_cast<long long>(m - i));
            row_max = std::max(row_max, c);
        }

        // The lists are indexed by int: more cannot be had.
        if (need_contribs > INT_MAX || need_entries >= INT_MAX)
            QUORVEX_THROW(ERR_OUT_OF_MEMORY, "MatrixQuorvex");
        // The lists start with what the problem needs, up to one growth step.
        const long long contrib_cap = std::max(std::min(need_contribs, step), 1LL);
        const long long colind_cap = std::max(std::min(need_entries, step), 1LL);
        long long ptr_cap = std::max(std::min(need_entries + 1, step), 1LL);
        d_rowptr = new int[m + 1];
        d_colind = try_alloc<int>(colind_cap);
        d_contrib_ptr = try_alloc<int>(ptr_cap);
        d_contrib_var = try_alloc<int>(contrib_cap);
        d_contrib_coef = try_alloc<double>(contrib_cap);
        if (!sameL) d_contrib_block = try_alloc<int>(contrib_cap);
        if (d_colind == nullptr || d_contrib_ptr == nullptr || d_contrib_var == nullptr ||
            d_contrib_coef == nullptr || (!sameL && d_contrib_block == nullptr))
            QUORVEX_THROW(ERR_OUT_OF_MEMORY, "MatrixQuorvex");
        d_colind_cap = static_cast<int>(colind_cap);
        d_contrib_cap = static_cast<int>(contrib_cap);

        long long entries = 0;   // pattern entries so far
        long long contribs = 0;  // contributions so far
        d_rowptr[0] = 0;
        d_contrib_ptr[0] = 0;

        // Appends one contribution, growing the three lists together.
        auto add_contrib = [&](int block, double coef, int var) {
            if (contribs == d_contrib_cap) {
                const long long cap = d_contrib_cap + step;
                int* fb = sameL ? nullptr : try_alloc<int>(cap);
                int* fv = try_alloc<int>(cap);
                double* fc = try_alloc<double>(cap);
                if (fv == nullptr || fc == nullptr || (!sameL && fb == nullptr)) {
                    delete[] fb;
                    delete[] fv;
                    delete[] fc;
                    QUORVEX_THROW(ERR_OUT_OF_MEMORY, "MatrixQuorvex");
                }
                if (!sameL) adopt(d_contrib_block, fb, contribs);
                adopt(d_contrib_var, fv, contribs);
                adopt(d_contrib_coef, fc, contribs);
                d_contrib_cap = static_cast<int>(cap);
            }
            if (!sameL) d_contrib_block[contribs] = block;
            d_contrib_var[contribs] = var;
            d_contrib_coef[contribs] = coef;
            contribs++;
        };
        // Appends a pattern entry in column c and closes its contribution list.
        auto add_entry = [&](int c) {
            if (entries == d_colind_cap) {
                const long long cap = d_colind_cap + step;
                int* fresh = try_alloc<int>(cap);
                if (fresh == nullptr) QUORVEX_THROW(ERR_OUT_OF_MEMORY, "MatrixQuorvex");
                adopt(d_colind, fresh, entries);
                d_colind_cap = static_cast<int>(cap);
            }
            if (entries + 1 == ptr_cap) {
                const long long cap = ptr_cap + step;
                int* fresh = try_alloc<int>(cap);
                if (fresh == nullptr) QUORVEX_THROW(ERR_OUT_OF_MEMORY, "MatrixQuorvex");
                adopt(d_contrib_ptr, fresh, entries + 1);
                ptr_cap = cap;
            }
            d_colind[entries] = c;
            d_contrib_ptr[++entries] = static_cast<int>(contribs);
        };

        // The rows are taken in chunks of about kChunkContribs contributions
        // (at least one row, and at most about 8 chunks). A chunk's
        // contributions are found link after link and column after column,
        // which reads each link's column index in order, and are placed by
        // row at once (each row's count is known); each row is then ordered
        // by partner row i', stably: for each pair (i, i') its contributions
        // keep the order link, column.
        struct Contrib {
            int partner, block, var;
            double coef;
        };
        const long long chunk = std::max({row_max, kChunkContribs, need_contribs / 8});
        std::vector<Contrib> by_row(static_cast<size_t>(std::min(chunk, need_contribs)));
        std::vector<Contrib> by_pair(static_cast<size_t>(row_max));
        std::vector<size_t> row_next(static_cast<size_t>(std::max(m, 0)));
        std::vector<int> mark(std::max(m, 0), -1), count(std::max(m, 0), 0);
        std::vector<int> partners;
        partners.reserve(std::max(m, 0));

        for (int i0 = 0; i0 < m;) {
            int i1 = i0;
            size_t at = 0;
            for (; i1 < m && (i1 == i0 || at + row_contribs[i1] <= static_cast<size_t>(chunk));
                 i1++) {
                row_next[i1] = at;
                at += row_contribs[i1];
            }

            for (int b = 0; b < nL; b++) {
                ColumnIndex& ci = cols[b];
                const ColumnIndex::Entry* ent = ci.entries.data();
                const int ncols = static_cast<int>(ci.cursor.size());
                for (int j = 0; j < ncols; j++) {
                    const int end = ci.start[j + 1];
                    int q = ci.cursor[j];
                    // row ent[q].row of this chunk pairs with the rows after it
                    for (; q < end && ent[q].row < i1; q++) {
                        const int row = ent[q].row;
                        const double vp = ent[q].val;
                        Contrib* out = by_row.data() + row_next[row];
                        for (int q2 = q; q2 < end; q2++)
                            *out++ = Contrib{ent[q2].row, b, j, vp * ent[q2].val};
                        row_next[row] += end - q;
                    }
                    ci.cursor[j] = q;
                }
            }

            size_t row_begin = 0;
            for (int i = i0; i < i1; i++) {
                const size_t row_end = row_next[i];
                const Contrib* in = by_row.data() + row_begin;
                const int len = static_cast<int>(row_end - row_begin);
                row_begin = row_end;
                // by partner: count, order the partners, place
                partners.clear();
                for (int q = 0; q < len; q++) {
                    const int r = in[q].partner;
                    if (mark[r] != i) {
                        mark[r] = i;
                        count[r] = 0;
                        partners.push_back(r);
                    }
                    count[r]++;
                }
                std::sort(partners.begin(), partners.end());
                int start = 0;
                for (int r : partners) {
                    const int c = count[r];
                    count[r] = start;
                    start += c;
                }
                for (int q = 0; q < len; q++) by_pair[count[in[q].partner]++] = in[q];

                // i' = i comes first: the diagonal leads its row.
                int q = 0;
                for (int r : partners) {
                    for (; q < len && by_pair[q].partner == r; q++)
                        add_contrib(by_pair[q].block, by_pair[q].coef, by_pair[q].var);
                    add_entry(r);
                }
                // A row empty in every link keeps its diagonal (a zero product).
                if (partners.empty()) {
                    add_contrib(0, 0.0, i);
                    add_entry(i);
                }
                d_rowptr[i + 1] = static_cast<int>(entries);
            }
            i0 = i1;
        }

        // Drop the general forms built above for links of a special type.
        for (int b = 0; b < nL; b++)
            if (L[b].type != GENERAL) L[b].restore();

        // Shrink the lists to their final lengths.
        if (!shrink(d_colind, entries, d_colind_cap) ||
            !shrink(d_contrib_ptr, entries + 1, ptr_cap) ||
            !shrink(d_contrib_var, contribs, d_contrib_cap) ||
            !shrink(d_contrib_coef, contribs, d_contrib_cap) ||
            (!sameL && !shrink(d_contrib_block, contribs, d_contrib_cap)))
            QUORVEX_THROW(ERR_OUT_OF_MEMORY, "MatrixQuorvex");
        d_colind_cap = static_cast<int>(entries);
        d_contrib_cap = d_contrib_coef_len = static_cast<int>(contribs);

        // Storage of the values.
        nz = static_cast<int>(entries);
        release(inirowa);
        release(icola);
        release(a);
        inirowa = new int[m + 1];
        icola = new int[std::max(nz, 1)];
        a = new double[std::max(nz, 1)];
    } catch (const std::exception&) {
        for (int b = 0; b < nL; b++)
            if (L[b].type != GENERAL) L[b].restore();
        throw;
    }
}

void MatrixQuorvex::compute_D_gen_sym_uptr(int k, bool sameL, MatrixQuorvex* L,
                                           bool* active_lnk, int* varOffset, double* Theta) {
    (void)L;
    const double* theta_slack = Theta + varOffset[k];
    inirowa[0] = 0;
    for (int i = 0; i < m; i++) {
        const double base = active_lnk[i] ? theta_slack[i] : 1.0;
        const int row_start = d_rowptr[i];
        for (int e = row_start; e < d_rowptr[i + 1]; e++) {
            const int c = d_colind[e];
            double v = e == row_start ? base : 0.0;
            if (active_lnk[i] && active_lnk[c]) {
                for (int q = d_contrib_ptr[e]; q < d_contrib_ptr[e + 1]; q++) {
                    const double coef = d_contrib_coef[q];
                    if (coef == 0.0) continue;  // nothing, even against an infinite Theta
                    const int var = d_contrib_var[q];
                    if (sameL) {
                        double sum = 0.0;
                        for (int b = 0; b < k; b++) sum += Theta[varOffset[b] + var];
                        v += coef * sum;
                    } else {
                        v += coef * Theta[varOffset[d_contrib_block[q]] + var];
                    }
                }
            }
            icola[e] = c;
            a[e] = v;
        }
        inirowa[i + 1] = d_rowptr[i + 1];
    }
}
