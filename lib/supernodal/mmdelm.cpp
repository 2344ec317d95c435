// mmdelm: eliminates one node of minimum degree in the quotient graph.
//
// Forms the element of mdnode: its uneliminated neighbours and those of its
// adjacent elements (absorbed), stored in mdnode's list and, when that is
// full, in the storage of the absorbed elements (linked by negative
// entries, ended by 0 or by the end of the storage). Every node reached is
// taken out of the degree lists and its list purged of entries marked with
// the current tag; a node left with no other neighbour is merged into
// mdnode (mass elimination: qsize added, marker = maxint, dforw = -mdnode,
// dbakw = -maxint), any other gets mdnode appended and is flagged for the
// degree update (dforw = neighbours + 1, dbakw = 0).
#include "supernodal/supernodal.h"

namespace supernodal {

void mmdelm(const int& mdnode_, const int* pfa, int* ipfa, int* dhead,
            int* dforw, int* dbakw, int* qsize, int* llist, int* marker,
            const int& maxint_, const int& tag_)
{
    const int mdnode = mdnode_;
    const int maxint = maxint_;
    const int tag = tag_;

    // Reachable set: direct uneliminated neighbours compacted in place,
    // eliminated neighbours (elements) collected on a list.
    marker[mdnode - 1] = tag;
    const int istrt = pfa[mdnode - 1];
    const int istop = pfa[mdnode] - 1;
    int elmnt = 0;
    int rloc = istrt;  // next free position for a reachable node
    int rlmt = istop;  // last position of the storage in use
    for (int i = istrt; i <= istop; ++i) {
        const int nabor = ipfa[i - 1];
        if (nabor == 0) break;
        if (marker[nabor - 1] >= tag) continue;
        marker[nabor - 1] = tag;
        if (dforw[nabor - 1] < 0) {
            llist[nabor - 1] = elmnt;
            elmnt = nabor;
        } else {
            ipfa[rloc - 1] = nabor;
            ++rloc;
        }
    }

    // Absorb the elements: their uneliminated nodes join the reachable set.
    while (elmnt > 0) {
        ipfa[rlmt - 1] = -elmnt;
        int link = elmnt;
        bool jumped = true;
        while (jumped) {
            jumped = false;
            const int jstrt = pfa[link - 1];
            const int jstop = pfa[link] - 1;
            for (int j = jstrt; j <= jstop; ++j) {
                const int node = ipfa[j - 1];
                if (node < 0) {
                    link = -node;
                    jumped = true;
                    break;
                }
                if (node == 0) break;
                if (marker[node - 1] >= tag || dforw[node - 1] < 0) continue;
                marker[node - 1] = tag;
                // Move on to the storage of an absorbed element if needed.
                while (rloc >= rlmt) {
                    const int lk = -ipfa[rlmt - 1];
                    rloc = pfa[lk - 1];
                    rlmt = pfa[lk] - 1;
                }
                ipfa[rloc - 1] = node;
                ++rloc;
            }
        }
        elmnt = llist[elmnt - 1];
    }
    if (rloc <= rlmt) ipfa[rloc - 1] = 0;

    // Every reachable node: out of the degree lists, purge, merge or flag.
    int link = mdnode;
    for (;;) {
        const int rstrt = pfa[link - 1];
        const int rstop = pfa[link] - 1;
        bool jumped = false;
        for (int i = rstrt; i <= rstop; ++i) {
            const int rnode = ipfa[i - 1];
            if (rnode < 0) {
                link = -rnode;
                jumped = true;
                break;
            }
            if (rnode == 0) return;

            // Remove rnode from the degree lists when it is in them.
            const int pvnode = dbakw[rnode - 1];
            if (pvnode != 0 && pvnode != -maxint) {
                const int nxnode = dforw[rnode - 1];
                if (nxnode > 0) dbakw[nxnode - 1] = pvnode;
                if (pvnode > 0) dforw[pvnode - 1] = nxnode;
                if (pvnode < 0) dhead[-pvnode - 1] = nxnode;
            }

            // Purge the neighbours of rnode that belong to the new element.
            const int jstrt = pfa[rnode - 1];
            const int jstop = pfa[rnode] - 1;
            int xqnbr = jstrt;
            for (int j = jstrt; j <= jstop; ++j) {
                const int nabor = ipfa[j - 1];
                if (nabor == 0) break;
                if (marker[nabor - 1] >= tag) continue;
                ipfa[xqnbr - 1] = nabor;
                ++xqnbr;
            }

            const int nqnbrs = xqnbr - jstrt;
            if (nqnbrs <= 0) {
                // No neighbour outside the element: merge into mdnode.
                qsize[mdnode - 1] += qsize[rnode - 1];
                qsize[rnode - 1] = 0;
                marker[rnode - 1] = maxint;
                dforw[rnode - 1] = -mdnode;
                dbakw[rnode - 1] = -maxint;
            } else {
                // Flag for the degree update; mdnode becomes a neighbour.
                dforw[rnode - 1] = nqnbrs + 1;
                dbakw[rnode - 1] = 0;
                ipfa[xqnbr - 1] = mdnode;
                ++xqnbr;
                if (xqnbr <= jstop) ipfa[xqnbr - 1] = 0;
            }
        }
        if (!jumped) return;
    }
}

}  // namespace supernodal
