// SparseCholNetwork: the supernodal sparse path of the factor object for
// NETWORK blocks, M the node-arc incidence matrix of a directed network
// without the row of its last node.
//
// M*Theta*M' is the weighted graph Laplacian with the last node's row and
// column removed: the diagonal entry of node i is the sum of theta over the
// arcs touching i, the entry of nodes i != j minus the sum over the arcs
// joining them in either direction (a NONORIENTED block adds, for arc a, the
// theta of its reverse column num_arcs + a). Symbolic step, once per
// structure: the arcs grouped by source and by destination, the adjacency of
// the nodes other than the last ordered by multiple minimum degree, the
// shared supernodal symbolic chain (symbolic_AThetaAt_A), and for every slot
// position the list of arcs whose theta make up that entry. Numeric step,
// per slot: a sum of theta over each list, then the left-looking supernodal
// factorization (blkfct), which replaces nonpositive pivots by 1e64 and
// counts them (a node without arcs gives such a pivot).
//
// Input: num_arcs arcs with 0-based source and destination nodes in
// 0 .. num_nodes-1. A self-loop has a zero column in M and is left out.
// Failures (module SparseCholSprsblkllt): 0 allocation, 5 ordmmd, 6 sfinit,
// 7 symfct, 9 a node out of range or inconsistent entry lists, 10 blkfct.
// Workspace: int_work (7n + 3) during the ordering and the symbolic chain;
// afterwards the per-slot scratch that symbolic_AThetaAt_A allocates.
// Concurrency: numeric steps only read entry_arcs, arc_list and the symbolic
// data, and write their own slot and their own slot's scratch.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

#include "ExceptionQuorvex.h"
#include "SparseChol.h"
#include "supernodal/supernodal.h"
#include "ArrayUtil.h"

using quorvex::release;
using quorvex::renew;

namespace {

using Arc = SparseChol::SRC_DST_ARC;

// Groups the arcs by one end (the source when by_source, else the
// destination) in ascending node order, each group ascending in the other
// end: start[i] is the first position of node i's group (start[num_nodes]
// the number of arcs), other_end and arc_index the other end and the index
// of the arc at each position.
void group_arcs(std::vector<Arc>& arcs, bool by_source, int num_nodes, int* start,
                int* other_end, int* arc_index) {
    std::sort(arcs.begin(), arcs.end(),
              by_source ? SparseChol::comp_field1 : SparseChol::comp_field2);
    const int count = static_cast<int>(arcs.size());
    int g = 0;  // arcs g .. e-1 are the group of node i
    for (int i = 0; i < num_nodes; ++i) {
        start[i] = g;
        int e = g;
        while (e < count && (by_source ? arcs[e].src : arcs[e].dst) == i) ++e;
        std::sort(arcs.begin() + g, arcs.begin() + e,
                  by_source ? SparseChol::comp_field2 : SparseChol::comp_field1);
        g = e;
    }
    start[num_nodes] = count;
    for (int p = 0; p < count; ++p) {
        other_end[p] = by_source ? arcs[p].dst : arcs[p].src;
        arc_index[p] = arcs[p].arc;
    }
}

}  // namespace

bool SparseChol::comp_field1(const SRC_DST_ARC& x, const SRC_DST_ARC& y) { return x.src < y.src; }

bool SparseChol::comp_field2(const SRC_DST_ARC& x, const SRC_DST_ARC& y) { return x.dst < y.dst; }

// ---------------------------------------------------------------------------
// Symbolic entry (the dispatch has set num_nodes, num_arcs, num_slots and
// n = num_nodes - 1).

void SparseChol::symbolic_fact_MMt_sprsblkllt_network(int* src_node, int* dst_node) {
    // Every arc end must name a node: the arc lists are indexed by node.
    if (num_arcs < 0) QUORVEX_THROW(ERR_ILNZ_IFILLIN_NETWORK, "SparseCholSprsblkllt");
    for (int a = 0; a < num_arcs; ++a)
        if (src_node[a] < 0 || src_node[a] >= num_nodes || dst_node[a] < 0 ||
            dst_node[a] >= num_nodes)
            QUORVEX_THROW(ERR_ILNZ_IFILLIN_NETWORK, "SparseCholSprsblkllt");
    get_ipk_ipl_network(src_node, dst_node);
    get_pfa_ipfa_network();
    symbolic_AThetaAt_A();
    for (int i = 0; i < n; ++i) {
        --perm[i];
        --inv_perm[i];
    }
    get_ilnz_network();
    release(pfa);
    release(ipfa);
}

// ---------------------------------------------------------------------------
// Arc lists by node: ipk/out_dst/out_arc the outgoing arcs of each node,
// destinations ascending; ipl/in_src/in_arc the incoming arcs, sources
// ascending. Parallel arcs keep no particular order among themselves.

void SparseChol::get_ipk_ipl_network(int* src_node, int* dst_node) {
    try {
        int kept = 0;  // arcs other than self-loops
        for (int a = 0; a < num_arcs; ++a) kept += src_node[a] != dst_node[a];
        renew(ipk, num_nodes + 1LL);
        renew(out_dst, kept);
        renew(out_arc, kept);
        renew(ipl, num_nodes + 1LL);
        renew(in_src, kept);
        renew(in_arc, kept);

        std::vector<SRC_DST_ARC> arcs;
        arcs.reserve(kept);
        for (int a = 0; a < num_arcs; ++a)
            if (src_node[a] != dst_node[a]) arcs.push_back({src_node[a], dst_node[a], a});
        std::vector<SRC_DST_ARC> arcs_by_dst(arcs);
        group_arcs(arcs, true, num_nodes, ipk, out_dst, out_arc);
        group_arcs(arcs_by_dst, false, num_nodes, ipl, in_src, in_arc);
    } catch (const std::bad_alloc&) {
        QUORVEX_THROW(ERR_OUT_OF_MEMORY, "SparseCholSprsblkllt");
    }
}

// ---------------------------------------------------------------------------
// Adjacency structure and ordering. Node i+1 (1-based, i < n) lists its
// neighbours other than the last node, ascending and without repeats: the
// union of the destinations of its outgoing and the sources of its incoming
// arcs, one merge of two sorted lists.

void SparseChol::get_pfa_ipfa_network() {
    try {
        renew(perm, n);
        renew(inv_perm, n);
        int_work_size = 7 * n + 3;
        renew(int_work, int_work_size);
        renew(pfa, n + 1LL);
        const int kept = ipk[num_nodes];
        renew(ipfa, 2LL * kept);

        int len = 0;  // neighbours stored so far
        pfa[0] = 1;
        for (int i = 0; i < n; ++i) {
            int p = ipk[i], q = ipl[i];
            const int p_end = ipk[i + 1], q_end = ipl[i + 1];
            int previous = -1;
            while (p < p_end || q < q_end) {
                const int v = (q >= q_end || (p < p_end && out_dst[p] <= in_src[q])) ? out_dst[p++]
                                                                                      : in_src[q++];
                if (v >= n) break;  // the last node, greatest in both lists
                if (v != previous) ipfa[len++] = v + 1;
                previous = v;
            }
            pfa[i + 1] = len + 1;
        }
        // Each joined pair is listed at both of its nodes.
        nnz = n + len / 2;
        if (len < 2 * kept) {
            int* exact = new int[len];
            std::copy(ipfa, ipfa + len, exact);
            release(ipfa);
            ipfa = exact;
        }

        order_adjacency(len);
    } catch (const std::bad_alloc&) {
        QUORVEX_THROW(ERR_OUT_OF_MEMORY, "SparseCholSprsblkllt");
    }
}

// ---------------------------------------------------------------------------
// Entry arc lists (perm and inv_perm 0-based here). Slot position p holds
// the entry whose arcs are arc_list[|entry_arcs[p]| .. |entry_arcs[p+1]|-1];
// entry_arcs[p] <= 0 marks a diagonal entry. Column c of the factor belongs
// to node v = perm[c]: its diagonal takes every arc touching v (also those
// to and from the last node), the entry of row u = perm[subscript] the arcs
// from v to u and from u to v; an entry without arcs is fill. Each arc
// between two nodes other than the last is listed in both diagonals and in
// one off-diagonal entry, an arc touching the last node once: arc_list is
// sized exactly from that.

void SparseChol::get_ilnz_network() {
    nfill = nnz_L - nnz;
    if (nfill < 0 || lnz_start[n] - 1 != nnz_L)
        QUORVEX_THROW(ERR_ILNZ_IFILLIN_NETWORK, "SparseCholSprsblkllt");
    try {
        long long total = 0;
        for (int i = 0; i < n; ++i) {
            total += (ipk[i + 1] - ipk[i]) + (ipl[i + 1] - ipl[i]);
            for (int q = ipk[i]; q < ipk[i + 1]; ++q) total += out_dst[q] < n;
        }
        renew(entry_arcs, nnz_L + 1LL);
        renew(arc_list, total);
        arc_list_cap = static_cast<int>(total);
    } catch (const std::bad_alloc&) {
        QUORVEX_THROW(ERR_OUT_OF_MEMORY, "SparseCholSprsblkllt");
    }

    int d = 0;  // arcs stored so far
    int p = 0;  // slot position
    int f = 0;  // fill entries
    auto append = [&](int q) {
        if (d >= arc_list_cap) QUORVEX_THROW(ERR_ILNZ_IFILLIN_NETWORK, "SparseCholSprsblkllt");
        arc_list[d++] = q;
    };
    // The arcs from node `from` to node `to`: a run of from's outgoing group.
    auto append_arcs = [&](int from, int to) {
        const int* group_begin = out_dst + ipk[from];
        const int* group_end = out_dst + ipk[from + 1];
        for (const int* x = std::lower_bound(group_begin, group_end, to);
             x != group_end && *x == to; ++x)
            append(out_arc[x - out_dst]);
    };

    for (int c = 0; c < n; ++c) {
        const int v = perm[c];
        const int s = col_super[c] - 1;  // 0-based supernode of column c
        // 0-based subscripts of column c: [k, k_end), the first is c itself.
        int k = sub_start[s] - 1 + (c + 1 - super_start[s]);
        const int k_end = sub_start[s + 1] - 1;
        if (p != lnz_start[c] - 1 || lnz_start[c + 1] - lnz_start[c] != k_end - k)
            QUORVEX_THROW(ERR_ILNZ_IFILLIN_NETWORK, "SparseCholSprsblkllt");

        entry_arcs[p++] = -d;  // the diagonal
        for (int q = ipk[v]; q < ipk[v + 1]; ++q) append(out_arc[q]);
        for (int q = ipl[v]; q < ipl[v + 1]; ++q) append(in_arc[q]);

        for (++k; k < k_end; ++k) {
            const int u = perm[subscripts[k] - 1];
            const int before = d;
            entry_arcs[p++] = d;
            append_arcs(v, u);
            append_arcs(u, v);
            f += d == before;
        }
    }
    entry_arcs[nnz_L] = d;
    release(ipk);
    release(out_dst);
    release(out_arc);
    release(ipl);
    release(in_src);
    release(in_arc);
    if (p != nnz_L || f != nfill || d != arc_list_cap)
        QUORVEX_THROW(ERR_ILNZ_IFILLIN_NETWORK, "SparseCholSprsblkllt");
}

// ---------------------------------------------------------------------------
// Numeric factorization into slots[slot]: every position is written (a fill
// entry with +0), then factored with the slot's own scratch.

int SparseChol::numeric_fact_MMt_sprsblkllt_network(double* theta, int slot) {
    double* S = slots[slot];
    if (orientation == NONORIENTED) {
        const double* reverse = theta + num_arcs;  // theta of the reverse columns
        for (int p = 0; p < nnz_L; ++p) {
            const int s = entry_arcs[p], e = std::abs(entry_arcs[p + 1]);
            double sum = 0.0;
            for (int q = std::abs(s); q < e; ++q) sum += theta[arc_list[q]] + reverse[arc_list[q]];
            S[p] = s <= 0 ? sum : 0.0 - sum;
        }
    } else {
        for (int p = 0; p < nnz_L; ++p) {
            const int s = entry_arcs[p], e = std::abs(entry_arcs[p + 1]);
            double sum = 0.0;
            for (int q = std::abs(s); q < e; ++q) sum += theta[arc_list[q]];
            S[p] = s <= 0 ? sum : 0.0 - sum;
        }
    }
    return factor_slot(S, slot);
}
