// SparseCholSprsblkllt: the supernodal sparse path of the factor object for
// GENERAL blocks (M*Theta*M') and for the symmetric GEN_SYM_UPTR matrix M.
//
// Symbolic step, once per structure: the pattern of the upper triangle of
// M*M' by rows with, for every entry (i, j), the list of products
// a_ik*a_jk (M path: the stored upper triangle is the pattern); its
// adjacency graph, ordered by multiple minimum degree (dense nodes kept out
// of it and numbered last); the supernodal
// symbolic factorization and cache-block partition; the slot position of
// every pattern entry (ilnz) and fill entry (ifillin); per-slot scratch.
// Numeric step, per slot: gather sum_k a_ik*a_jk*theta_k into the slot,
// then the left-looking supernodal factorization (blkfct), which replaces
// nonpositive pivots by 1e64 and counts them; a NaN pivot passes through.
//
// Input: 0-based packed rows. M*Theta*M': columns ascending in every row.
// GEN_SYM_UPTR: row i holds its diagonal first, then its columns j > i in
// ascending order (code 8 otherwise).
// Failures (module SparseCholSprsblkllt): 0 allocation, 5 ordmmd, 6 sfinit,
// 7 symfct, 8 inconsistent entry maps or input, 10 blkfct.
// Concurrency: numeric steps and solves only read the symbolic data and
// write their own slot and their own slot's scratch.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <vector>

#include "ExceptionQuorvex.h"
#include "SparseChol.h"
#include "supernodal/supernodal.h"
#include "ArrayUtil.h"

using quorvex::release;
using quorvex::renew;

namespace {

// Cache size given to the block partition, in KB.
constexpr int CACHE_KB = 64;

}  // namespace

// ---------------------------------------------------------------------------
// Symbolic entries.

void SparseChol::symbolic_fact_MMt_sprsblkllt_general(int ncols, int /*nz*/, int* icola,
                                                      int* inirowa, double* a) {
    // The pattern of M*M' is built from the columns of M, so every column
    // index must name one of them.
    for (int p = inirowa[0]; p < inirowa[n]; ++p)
        if (icola[p] < 0 || icola[p] >= ncols)
            QUORVEX_THROW(ERR_ILNZ_IFILLIN_GENERAL, "SparseCholSprsblkllt");
    get_indices_a_general(icola, inirowa, a);
    get_pfa_ipfa_general(pat_start, pat_col);
    symbolic_AThetaAt_A();
    for (int i = 0; i < n; ++i) {
        --perm[i];
        --inv_perm[i];
    }
    get_ilnz_ifillin_general(pat_start, pat_col);
    release(pat_start);
    release(pat_col);
}

void SparseChol::symbolic_fact_M_sprsblkllt_general(int nz, int* icola, int* inirowa) {
    // Every row must start with its own diagonal, followed by strictly
    // ascending columns right of it: the adjacency and the entry maps rely
    // on it.
    bool well_formed = inirowa[0] == 0 && inirowa[n] == nz;
    for (int i = 0; i < n && well_formed; ++i) {
        const int b = inirowa[i], e = inirowa[i + 1];
        if (e <= b || icola[b] != i) {
            well_formed = false;
            break;
        }
        for (int p = b + 1; p < e; ++p)
            if (icola[p] <= icola[p - 1] || icola[p] >= n) {
                well_formed = false;
                break;
            }
    }
    if (!well_formed) QUORVEX_THROW(ERR_ILNZ_IFILLIN_GENERAL, "SparseCholSprsblkllt");

    nnz = nz;
    num_slots = 1;
    get_pfa_ipfa_general(inirowa, icola);
    symbolic_AThetaAt_A();
    for (int i = 0; i < n; ++i) {
        --perm[i];
        --inv_perm[i];
    }
    get_ilnz_ifillin_general(inirowa, icola);
}

// ---------------------------------------------------------------------------
// Pattern and product lists of M*M'.
//
// Row i of the pattern lists the rows j >= i that share a column with row i,
// in ascending j (so its diagonal first); entry (i, j) carries the products
// (k, a_ik*a_jk) of the shared columns k in ascending k. An empty row gets
// the diagonal entry alone, with no products. The rows j of column k are
// found through a column-wise copy of the structure, so the work is
// proportional to the number of products, and the lists are sized exactly
// by a counting pass before they are filled.

void SparseChol::get_indices_a_general(int* icola, int* inirowa, double* a) {
    try {
        // Column-wise structure of M: rows of each column ascending, with the
        // position of the entry in the row-wise arrays.
        int ncols = 0;
        for (int p = inirowa[0]; p < inirowa[n]; ++p) ncols = std::max(ncols, icola[p] + 1);
        std::vector<int> col_start(ncols + 1, 0), col_row(inirowa[n]), col_pos(inirowa[n]);
        for (int p = inirowa[0]; p < inirowa[n]; ++p) ++col_start[icola[p] + 1];
        for (int k = 0; k < ncols; ++k) col_start[k + 1] += col_start[k];
        std::vector<int> next(col_start.begin(), col_start.end() - 1);
        for (int i = 0; i < n; ++i)
            for (int p = inirowa[i]; p < inirowa[i + 1]; ++p) {
                col_row[next[icola[p]]] = i;
                col_pos[next[icola[p]]++] = p;
            }

        // first[k]: first entry of column k whose row is not below the current
        // row; count[j], touched: products per row j of the current row.
        std::vector<int> first(col_start.begin(), col_start.end() - 1);
        std::vector<int> count(n, 0), touched;
        touched.reserve(n);
        auto gather_row = [&](int i) {
            touched.clear();
            for (int p = inirowa[i]; p < inirowa[i + 1]; ++p) {
                const int k = icola[p];
                while (col_row[first[k]] < i) ++first[k];
                for (int q = first[k]; q < col_start[k + 1]; ++q) {
                    const int j = col_row[q];
                    if (count[j]++ == 0) touched.push_back(j);
                }
            }
        };

        // Counting pass: entries and products.
        long long total_entries = 0, total_prods = 0;
        for (int i = 0; i < n; ++i) {
            gather_row(i);
            total_entries += touched.empty() ? 1 : static_cast<long long>(touched.size());
            for (int j : touched) {
                total_prods += count[j];
                count[j] = 0;
            }
        }

        renew(pat_start, n + 1LL);
        renew(pat_col, total_entries);
        renew(prod_start, total_entries + 1);
        renew(prod_col, total_prods);
        renew(prod_val, total_prods);

        // Filling pass: the entries of row i in ascending j, the products of
        // each entry in ascending k (the order of row i's columns).
        first.assign(col_start.begin(), col_start.end() - 1);
        std::vector<int> slot_of(n, 0);  // next product position of entry (i, j)
        int e = 0, np = 0;
        pat_start[0] = 0;
        prod_start[0] = 0;
        for (int i = 0; i < n; ++i) {
            gather_row(i);
            if (touched.empty()) {  // a row without entries: its diagonal alone
                pat_col[e++] = i;
                prod_start[e] = np;
                pat_start[i + 1] = e;
                continue;
            }
            std::sort(touched.begin(), touched.end());
            for (int j : touched) {
                pat_col[e] = j;
                slot_of[j] = np;
                np += count[j];
                count[j] = 0;
                prod_start[++e] = np;
            }
            for (int p = inirowa[i]; p < inirowa[i + 1]; ++p) {
                const int k = icola[p];
                for (int q = first[k]; q < col_start[k + 1]; ++q) {
                    const int at = slot_of[col_row[q]]++;
                    prod_col[at] = k;
                    prod_val[at] = a[p] * a[col_pos[q]];
                }
            }
            pat_start[i + 1] = e;
        }
        nnz = e;
        num_prods = np;
    } catch (const std::bad_alloc&) {
        QUORVEX_THROW(ERR_OUT_OF_MEMORY, "SparseCholSprsblkllt");
    }
}

// ---------------------------------------------------------------------------
// Adjacency structure and ordering.
//
// rows/cols: a pattern by rows, 0-based, each row starting with its diagonal
// and each off-diagonal entry stored once (in the row of its smaller index).
// Node i+1 lists first its lower neighbours r+1 (the rows r < i holding
// column i, ascending), then its upper neighbours (the columns after its
// diagonal, in stored order), all 1-based.

void SparseChol::get_pfa_ipfa_general(int* rows, int* cols) {
    try {
        const long long adj_len = 2LL * (nnz - n);
        renew(perm, n);
        renew(inv_perm, n);
        int_work_size = 7 * n + 3;
        renew(int_work, int_work_size);
        renew(pfa, n + 1LL);
        renew(ipfa, adj_len);

        // Lower neighbours of each node, counted through the transpose.
        std::vector<int> lower(n + 1, 0);
        for (int r = 0; r < n; ++r)
            for (int p = rows[r] + 1; p < rows[r + 1]; ++p) ++lower[cols[p]];
        pfa[0] = 1;
        for (int i = 0; i < n; ++i) pfa[i + 1] = pfa[i] + lower[i] + (rows[i + 1] - rows[i] - 1);

        // lower[i] becomes the next free 0-based position of node i's lower part.
        for (int i = 0; i < n; ++i) lower[i] = pfa[i] - 1;
        for (int r = 0; r < n; ++r)
            for (int p = rows[r] + 1; p < rows[r + 1]; ++p) ipfa[lower[cols[p]]++] = r + 1;
        for (int i = 0; i < n; ++i) {
            int at = lower[i];
            for (int p = rows[i] + 1; p < rows[i + 1]; ++p) ipfa[at++] = cols[p] + 1;
        }

        order_adjacency(adj_len);
    } catch (const std::bad_alloc&) {
        QUORVEX_THROW(ERR_OUT_OF_MEMORY, "SparseCholSprsblkllt");
    }
}

// Minimum-degree ordering of the adjacency structure pfa/ipfa (1-based,
// adj_len entries) into perm/inv_perm; the ordering destroys its graph, so
// it works on a copy.
//
// Dense nodes (more than max(16, 10 sqrt(n)) neighbours, such as the
// linking rows of an assembled block-angular matrix) are kept out of the
// minimum-degree ordering and numbered last, in ascending node order: every
// elimination would otherwise update their long lists again, which makes
// the ordering quadratic in n, and eliminated last they cost no extra fill
// among the other nodes. The rest is ordered as a graph of its own.
void SparseChol::order_adjacency(int adj_len) {
    const double limit = std::max(16.0, 10.0 * std::sqrt(static_cast<double>(n)));
    std::vector<int> sub_id(n, 0);  // 1-based number among the sparse nodes, 0 if dense
    int num_sparse = 0;
    for (int i = 0; i < n; ++i)
        if (pfa[i + 1] - pfa[i] <= limit) sub_id[i] = ++num_sparse;

    int nofsub = 0, iflag = 0;
    if (num_sparse == n) {
        std::vector<int> graph(ipfa, ipfa + adj_len);
        graph.push_back(0);  // never read; keeps data() valid for an empty graph
        supernodal::ordmmd(n, pfa, graph.data(), inv_perm, perm, int_work_size, int_work,
                           nofsub, iflag);
        if (iflag != 0) QUORVEX_THROW(ERR_ORDMMD, "SparseCholSprsblkllt");
        return;
    }

    // the graph induced by the sparse nodes, in their own 1-based numbering
    std::vector<int> node_of(num_sparse);  // 0-based node of each sparse number
    std::vector<int> sub_pfa(num_sparse + 1);
    std::vector<int> graph;
    graph.reserve(static_cast<std::size_t>(adj_len) + 1);
    sub_pfa[0] = 1;
    for (int i = 0; i < n; ++i) {
        if (sub_id[i] == 0) continue;
        node_of[sub_id[i] - 1] = i;
        for (int p = pfa[i] - 1; p < pfa[i + 1] - 1; ++p) {
            const int v = sub_id[ipfa[p] - 1];
            if (v != 0) graph.push_back(v);
        }
        sub_pfa[sub_id[i]] = static_cast<int>(graph.size()) + 1;
    }
    graph.push_back(0);
    std::vector<int> sub_perm(num_sparse + 1), sub_inv(num_sparse + 1);
    if (num_sparse > 0) {
        supernodal::ordmmd(num_sparse, sub_pfa.data(), graph.data(), sub_inv.data(),
                           sub_perm.data(), int_work_size, int_work, nofsub, iflag);
        if (iflag != 0) QUORVEX_THROW(ERR_ORDMMD, "SparseCholSprsblkllt");
    }
    int k = 0;
    for (; k < num_sparse; ++k) perm[k] = node_of[sub_perm[k] - 1] + 1;
    for (int i = 0; i < n; ++i)
        if (sub_id[i] == 0) perm[k++] = i + 1;
    for (int c = 0; c < n; ++c) inv_perm[perm[c] - 1] = c + 1;
}

// ---------------------------------------------------------------------------
// Supernodal symbolic factorization, shared with the network path. Needs n,
// num_slots, perm/inv_perm (1-based) from the ordering, pfa/ipfa and
// int_work. Allocates the structure, the slots and the per-slot scratch;
// int_work is released at the end.

void SparseChol::symbolic_AThetaAt_A() {
    try {
        renew(col_count, n);
        renew(col_super, n);
        renew(super_start, n + 1LL);
        int iflag = 0;
        supernodal::sfinit(n, pfa[n], pfa, ipfa, perm, inv_perm, col_count, nnz_L,
                           num_subscripts, num_super, col_super, super_start, int_work_size,
                           int_work, iflag);
        if (iflag != 0) QUORVEX_THROW(ERR_SFINIT, "SparseCholSprsblkllt");

        renew(lnz_start, n + 1LL);
        renew(subscripts, num_subscripts);
        renew(sub_start, num_super + 1LL);
        supernodal::symfct(n, pfa[n], pfa, ipfa, perm, inv_perm, col_count, num_super,
                           super_start, col_super, num_subscripts, sub_start, subscripts,
                           lnz_start, int_work_size, int_work, iflag);
        if (iflag != 0) QUORVEX_THROW(ERR_SYMFCT, "SparseCholSprsblkllt");

        allocate_slots(nnz_L);

        renew(col_blocks, n);
        supernodal::bfinit(n, num_super, super_start, col_super, sub_start, subscripts,
                           CACHE_KB, temp_size, col_blocks);

        // Scratch of each slot: blkfct's integer work; the solve's
        // permutation buffer followed by the update buffer.
        slot_int_size = 2 * n + 2 * num_super;
        slot_work_size = n + temp_size;
        renew(slot_int_work, static_cast<long long>(slot_int_size) * num_slots);
        renew(slot_work, static_cast<long long>(slot_work_size) * num_slots);
        release(int_work);
    } catch (const std::bad_alloc&) {
        QUORVEX_THROW(ERR_OUT_OF_MEMORY, "SparseCholSprsblkllt");
    }
}

// ---------------------------------------------------------------------------
// Slot positions of the pattern entries (ilnz, in pattern order) and of the
// fill entries (ifillin), from the same pattern as the adjacency; perm and
// inv_perm are 0-based here. Column c of the factor belongs to node
// v = perm[c]; its rows below the diagonal are the subscripts of its
// supernode after c, matched in step with v's neighbours w > c (new
// numbers, ascending): a subscript without a neighbour is fill.

void SparseChol::get_ilnz_ifillin_general(int* rows, int* cols) {
    nfill = nnz_L - nnz;
    if (nfill < 0) QUORVEX_THROW(ERR_ILNZ_IFILLIN_GENERAL, "SparseCholSprsblkllt");
    try {
        renew(ifillin, nfill);
        renew(ilnz, nnz);
    } catch (const std::bad_alloc&) {
        QUORVEX_THROW(ERR_OUT_OF_MEMORY, "SparseCholSprsblkllt");
    }

    // Adjacency in 0-based new numbers, each node's list ascending.
    for (int i = 0; i <= n; ++i) --pfa[i];
    for (int p = 0; p < pfa[n]; ++p) ipfa[p] = inv_perm[ipfa[p] - 1];
    for (int i = 0; i < n; ++i) std::sort(ipfa + pfa[i], ipfa + pfa[i + 1]);

    int count = 0;  // fill entries stored so far
    for (int c = 0; c < n; ++c) {
        const int v = perm[c];
        const int s = col_super[c] - 1;  // 0-based supernode of column c
        // 0-based subscripts of column c: [k, k_end), the first is c itself.
        int k = sub_start[s] - 1 + (c + 1 - super_start[s]);
        const int k_end = sub_start[s + 1] - 1;
        if (lnz_start[c + 1] - lnz_start[c] != k_end - k)
            QUORVEX_THROW(ERR_ILNZ_IFILLIN_GENERAL, "SparseCholSprsblkllt");

        ilnz[rows[v]] = lnz_start[c] - 1;  // the diagonal, first entry of row v
        int pos = lnz_start[c];            // 0-based slot position of subscript k+1
        ++k;

        const int* nb_begin = ipfa + pfa[v];
        const int* nb_end = ipfa + pfa[v + 1];
        for (const int* nb = std::upper_bound(nb_begin, nb_end, c); nb != nb_end; ++nb) {
            const int w = *nb;
            // Subscripts before row w are fill.
            for (;; ++k, ++pos) {
                if (k >= k_end || subscripts[k] - 1 > w)
                    QUORVEX_THROW(ERR_ILNZ_IFILLIN_GENERAL, "SparseCholSprsblkllt");
                if (subscripts[k] - 1 == w) break;
                if (count >= nfill) QUORVEX_THROW(ERR_ILNZ_IFILLIN_GENERAL, "SparseCholSprsblkllt");
                ifillin[count++] = pos;
            }
            // The pattern entry joining v and u = perm[w], in the row of the
            // smaller of the two.
            const int u = perm[w];
            const int r = std::min(v, u), col = std::max(v, u);
            const int* row_begin = cols + rows[r];
            const int* row_end = cols + rows[r + 1];
            const int* hit = std::lower_bound(row_begin, row_end, col);
            if (hit == row_end || *hit != col)
                QUORVEX_THROW(ERR_ILNZ_IFILLIN_GENERAL, "SparseCholSprsblkllt");
            ilnz[hit - cols] = pos;
            ++k;
            ++pos;
        }
        // The rest of the column is fill.
        for (; k < k_end; ++k, ++pos) {
            if (count >= nfill) QUORVEX_THROW(ERR_ILNZ_IFILLIN_GENERAL, "SparseCholSprsblkllt");
            ifillin[count++] = pos;
        }
    }
    if (count != nfill) QUORVEX_THROW(ERR_ILNZ_IFILLIN_GENERAL, "SparseCholSprsblkllt");
    release(pfa);
    release(ipfa);
}

// ---------------------------------------------------------------------------
// Numeric factorizations and solves.

// Factors the slot S in place with slot-private scratch; returns blkfct's
// flag (replaced pivots), raising code 10 on a negative one. Shared with the
// network path.
int SparseChol::factor_slot(double* S, int slot) {
    int iflag = 0;
    supernodal::blkfct(n, num_super, super_start, col_super, col_blocks, sub_start, subscripts,
                       lnz_start, S, slot_int_size,
                       slot_int_work + static_cast<std::size_t>(slot_int_size) * slot,
                       temp_size, slot_work + static_cast<std::size_t>(slot_work_size) * slot + n,
                       iflag, supernodal::mmpy4, supernodal::smxpy4);
    if (iflag < 0) QUORVEX_THROW(ERR_BLKFCT, "SparseCholSprsblkllt");
    count_zero_pivots(iflag);
    return iflag;
}

int SparseChol::numeric_fact_MMt_sprsblkllt_general(double* theta, int slot) {
    double* S = slots[slot];
    for (int k = 0; k < nfill; ++k) S[ifillin[k]] = 0.0;
    for (int e = 0; e < nnz; ++e) {
        double sum = 0.0;
        for (int p = prod_start[e]; p < prod_start[e + 1]; ++p) sum += prod_val[p] * theta[prod_col[p]];
        S[ilnz[e]] = sum;
    }
    return factor_slot(S, slot);
}

int SparseChol::numeric_fact_M_sprsblkllt_general(double* values) {
    double* S = lnz;
    for (int k = 0; k < nfill; ++k) S[ifillin[k]] = 0.0;
    for (int e = 0; e < nnz; ++e) S[ilnz[e]] = values[e];
    return factor_slot(S, 0);
}

void SparseChol::numeric_solve_MMt_sprsblkllt(double* x, int slot, WHO_PERMUTES who) {
    const double* S = slots[slot];
    if (who == CALLER_PERMUTES) {
        supernodal::blkslv(num_super, super_start, sub_start, subscripts, lnz_start, S, x);
        return;
    }
    double* w = slot_work + static_cast<std::size_t>(slot_work_size) * slot;
    for (int c = 0; c < n; ++c) w[c] = x[perm[c]];
    supernodal::blkslv(num_super, super_start, sub_start, subscripts, lnz_start, S, w);
    for (int i = 0; i < n; ++i) x[i] = w[inv_perm[i]];
}

void SparseChol::numeric_forward_solve_MMt_sprsblkllt(double* X, int nrhs, int ld,
                                                      int slot) const {
    // Same column order as the forward half of blkslv, with the right-hand
    // sides innermost so that each factor entry updates a contiguous row.
    const double* S = slots[slot];
    for (int jsup = 1; jsup <= num_super; ++jsup) {
        const int fjcol = super_start[jsup - 1];
        const int ljcol = super_start[jsup] - 1;
        int jpnt = sub_start[jsup - 1];
        for (int jcol = fjcol; jcol <= ljcol; ++jcol, ++jpnt) {
            const int ixstrt = lnz_start[jcol - 1];
            const int cnt = lnz_start[jcol] - 1 - ixstrt;
            double* xj = X + static_cast<std::size_t>(jcol - 1) * ld;
            // a zero row (sparse right-hand sides) changes nothing below
            int nonzero = 0;
            for (int t = 0; t < nrhs; ++t) nonzero |= xj[t] != 0.0;
            if (!nonzero) continue;
            const double inv = 1.0 / S[ixstrt - 1];
            for (int t = 0; t < nrhs; ++t) xj[t] *= inv;
            const int* rows = subscripts + jpnt;
            const double* vals = S + ixstrt;
            for (int k = 0; k < cnt; ++k) {
                double* xi = X + static_cast<std::size_t>(rows[k] - 1) * ld;
                const double v = vals[k];
                for (int t = 0; t < nrhs; ++t) xi[t] -= v * xj[t];
            }
        }
    }
}

void SparseChol::numeric_backward_solve_MMt_sprsblkllt(double* X, int nrhs, int ld,
                                                       int slot) const {
    const double* S = slots[slot];
    for (int jsup = num_super; jsup >= 1; --jsup) {
        const int fjcol = super_start[jsup - 1];
        const int ljcol = super_start[jsup] - 1;
        int jpnt = sub_start[jsup - 1] + (ljcol - fjcol);
        for (int jcol = ljcol; jcol >= fjcol; --jcol, --jpnt) {
            const int ixstrt = lnz_start[jcol - 1];
            const int cnt = lnz_start[jcol] - 1 - ixstrt;
            double* xj = X + static_cast<std::size_t>(jcol - 1) * ld;
            const int* rows = subscripts + jpnt;
            const double* vals = S + ixstrt;
            for (int k = 0; k < cnt; ++k) {
                const double* xi = X + static_cast<std::size_t>(rows[k] - 1) * ld;
                const double v = vals[k];
                for (int t = 0; t < nrhs; ++t) xj[t] -= v * xi[t];
            }
            const double inv = 1.0 / S[ixstrt - 1];
            for (int t = 0; t < nrhs; ++t) xj[t] *= inv;
        }
    }
}

void SparseChol::numeric_solve_M_sprsblkllt_general(double* x, WHO_PERMUTES who) {
    numeric_solve_MMt_sprsblkllt(x, 0, who);
}
