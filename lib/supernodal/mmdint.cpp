// mmdint: initial degree lists of the minimum degree ordering.
//
// The degree of node i is its number of neighbours plus one; nodes are
// taken in increasing order and each is pushed at the head of its degree's
// list (dhead: heads, dforw: next, dbakw: previous, or minus the degree for
// the head). qsize = 1, llist = 0, marker = 0 for every node.
// Expects a graph without self-loops or duplicate edges (degree <= n).
#include "supernodal/supernodal.h"

namespace supernodal {

void mmdint(const int& n_, const int* pfa, const int* /*ipfa*/, int* dhead,
            int* dforw, int* dbakw, int* qsize, int* llist, int* marker)
{
    const int n = n_;
    for (int i = 0; i < n; ++i) {
        dhead[i] = 0;
        qsize[i] = 1;
        marker[i] = 0;
        llist[i] = 0;
    }
    for (int node = 1; node <= n; ++node) {
        const int ndeg = pfa[node] - pfa[node - 1] + 1;
        const int fnode = dhead[ndeg - 1];
        dforw[node - 1] = fnode;
        dhead[ndeg - 1] = node;
        if (fnode > 0) dbakw[fnode - 1] = node;
        dbakw[node - 1] = -ndeg;
    }
}

}  // namespace supernodal
