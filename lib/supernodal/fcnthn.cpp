// fcnthn: row and column counts of the Cholesky factor.
//
// Expects the elimination tree etpar in postorder (the order of perm). For
// every column, in order, and every neighbour of higher number, decides by
// first descendants whether the column is a leaf of that row's subtree;
// the least common ancestor of consecutive leaves comes from a disjoint-set
// forest with path halving. The weights so gathered, summed up the tree,
// give the column counts; the path lengths give the row counts. Nearly
// linear time; the structure of L is never formed.
// Workspace: set, prvlf, prvnbr of n; level, weight, fdesc, nchild indexed
// 0..n (element 0 stands for the virtual parent of the roots).
#include "supernodal/supernodal.h"

namespace supernodal {

void fcnthn(const int& n_, const int& /*adj_len*/, const int* pfa,
            const int* ipfa, const int* perm, const int* inv_perm,
            const int* etpar, int* rowcnt, int* colcnt, int& nlnz, int* set,
            int* prvlf, int* level, int* weight, int* fdesc, int* nchild,
            int* prvnbr)
{
    const int n = n_;

    // Levels, first descendants, numbers of children; initial weights are
    // 1 for the leaves of the tree and 0 for every other node.
    level[0] = 0;
    for (int k = n; k >= 1; --k) {
        rowcnt[k - 1] = 1;
        colcnt[k - 1] = 0;
        set[k - 1] = k;
        prvlf[k - 1] = 0;
        level[k] = level[etpar[k - 1]] + 1;
        weight[k] = 1;
        fdesc[k] = k;
        nchild[k] = 0;
        prvnbr[k - 1] = 0;
    }
    nchild[0] = 0;
    fdesc[0] = 0;
    for (int k = 1; k <= n; ++k) {
        const int parent = etpar[k - 1];
        weight[parent] = 0;
        ++nchild[parent];
        if (fdesc[k] < fdesc[parent]) fdesc[parent] = fdesc[k];
    }

    // Leaves of the row subtrees and their least common ancestors.
    for (int lownbr = 1; lownbr <= n; ++lownbr) {
        const int ifdesc = fdesc[lownbr];
        const int oldnbr = perm[lownbr - 1];
        const int jstrt = pfa[oldnbr - 1];
        const int jstop = pfa[oldnbr] - 1;
        for (int j = jstrt; j <= jstop; ++j) {
            const int hinbr = inv_perm[ipfa[j - 1] - 1];
            if (hinbr <= lownbr) continue;
            if (ifdesc > prvnbr[hinbr - 1]) {
                // lownbr is a leaf of the row subtree of hinbr.
                ++weight[lownbr];
                const int pleaf = prvlf[hinbr - 1];
                if (pleaf == 0) {
                    rowcnt[hinbr - 1] += level[lownbr] - level[hinbr];
                } else {
                    // lca of pleaf and lownbr: find with path halving.
                    int last1 = pleaf;
                    int last2 = set[last1 - 1];
                    int lca = set[last2 - 1];
                    while (lca != last2) {
                        set[last1 - 1] = lca;
                        last1 = lca;
                        last2 = set[last1 - 1];
                        lca = set[last2 - 1];
                    }
                    rowcnt[hinbr - 1] += level[lownbr] - level[lca];
                    --weight[lca];
                }
                prvlf[hinbr - 1] = lownbr;
            }
            prvnbr[hinbr - 1] = lownbr;
        }
        // lownbr joins the set of its parent.
        const int parent = etpar[lownbr - 1];
        --weight[parent];
        if (parent > 0) set[lownbr - 1] = parent;
    }

    // Column counts: weights summed over each subtree.
    nlnz = 0;
    for (int k = 1; k <= n; ++k) {
        const int temp = colcnt[k - 1] + weight[k];
        colcnt[k - 1] = temp;
        nlnz += temp;
        const int parent = etpar[k - 1];
        if (parent != 0) colcnt[parent - 1] += temp;
    }
}

}  // namespace supernodal
