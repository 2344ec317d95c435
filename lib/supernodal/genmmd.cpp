// genmmd: multiple minimum degree ordering (quotient-graph formulation).
//
// Orders the n nodes of the graph (pfa, ipfa) to reduce fill: isolated nodes
// first (highest node number first), then passes that eliminate every node
// of the current minimum degree not reached by an earlier node of the same
// pass, each followed by a degree update. Degree lists are last-in
// first-out, which fixes the tie-breaks. ipfa holds the quotient graph
// during the elimination and is destroyed. Results: perm (position -> node),
// inv_perm (node -> position), nofsub (sum over eliminated representatives
// of degree + supernode size - 2). During the elimination inv_perm and perm
// are the forward and backward links of the degree lists.
// Does nothing when n <= 0.
#include "supernodal/supernodal.h"

namespace supernodal {

void genmmd(const int& n_, const int* pfa, int* ipfa, int* inv_perm, int* perm,
            const int& delta_, int* dhead, int* qsize, int* llist, int* marker,
            const int& maxint_, int& nofsub)
{
    const int n = n_;
    const int delta = delta_;
    const int maxint = maxint_;
    if (n <= 0) return;

    // Degree lists.
    nofsub = 0;
    mmdint(n, pfa, ipfa, dhead, inv_perm, perm, qsize, llist, marker);
    int num = 1;  // numbered nodes plus one

    // Isolated nodes (degree 1), in list order.
    int nextmd = dhead[0];
    while (nextmd > 0) {
        const int mdnode = nextmd;
        nextmd = inv_perm[mdnode - 1];
        marker[mdnode - 1] = maxint;
        inv_perm[mdnode - 1] = -num;
        ++num;
    }

    if (num <= n) {
        int tag = 1;
        dhead[0] = 0;
        int mdeg = 2;
        for (;;) {
            // Smallest degree with a non-empty list.
            while (mdeg <= n && dhead[mdeg - 1] <= 0) ++mdeg;
            if (mdeg > n) break;  // no node left in the lists
            const int mdlmt = mdeg + delta;
            int ehead = 0;  // nodes eliminated in this pass

            // Multiple elimination.
            bool finished = false;
            for (;;) {
                const int mdnode = dhead[mdeg - 1];
                if (mdnode <= 0) {
                    ++mdeg;
                    if (mdeg > mdlmt) break;
                    continue;
                }
                // Take mdnode out of its list and number it.
                nextmd = inv_perm[mdnode - 1];
                dhead[mdeg - 1] = nextmd;
                if (nextmd > 0) perm[nextmd - 1] = -mdeg;
                inv_perm[mdnode - 1] = -num;
                nofsub += mdeg + qsize[mdnode - 1] - 2;
                if (num + qsize[mdnode - 1] > n) {
                    finished = true;
                    break;
                }
                // Fresh tag; reset the markers when tags run out.
                ++tag;
                if (tag >= maxint) {
                    tag = 1;
                    for (int i = 0; i < n; ++i)
                        if (marker[i] < maxint) marker[i] = 0;
                }
                mmdelm(mdnode, pfa, ipfa, dhead, inv_perm, perm, qsize, llist,
                       marker, maxint, tag);
                num += qsize[mdnode - 1];
                llist[mdnode - 1] = ehead;
                ehead = mdnode;
                if (delta < 0) break;
            }
            if (finished || num > n) break;

            // Degree update of the nodes reached in this pass.
            mmdupd(ehead, n, pfa, ipfa, delta, mdeg, dhead, inv_perm, perm,
                   qsize, llist, marker, maxint, tag);
        }
    }

    // Final numbering.
    mmdnum(n, perm, inv_perm, qsize);
}

}  // namespace supernodal
