// btree2: first-son / brother form with children ordered by column counts.
//
// Nodes are visited from n-1 down to 1. The first child found of a node
// becomes both its first and its last child; a later one whose column count
// is at least that of the current last child becomes the new first child,
// any other the new last child. Roots are chained as brothers of node n,
// from n downward. lson: work of n (last child of each node).
#include "supernodal/supernodal.h"

namespace supernodal {

void btree2(const int& n_, const int* parent, const int* colcnt, int* fson,
            int* brothr, int* lson)
{
    const int n = n_;
    for (int i = 0; i < n; ++i) {
        fson[i] = 0;
        brothr[i] = 0;
        lson[i] = 0;
    }
    if (n <= 1) return;
    int lroot = n;
    for (int node = n - 1; node >= 1; --node) {
        const int ndpar = parent[node - 1];
        if (ndpar <= 0 || ndpar == node) {
            brothr[lroot - 1] = node;
            lroot = node;
            continue;
        }
        const int ndlson = lson[ndpar - 1];
        if (ndlson == 0) {
            fson[ndpar - 1] = node;
            lson[ndpar - 1] = node;
        } else if (colcnt[node - 1] >= colcnt[ndlson - 1]) {
            brothr[node - 1] = fson[ndpar - 1];
            fson[ndpar - 1] = node;
        } else {
            brothr[ndlson - 1] = node;
            lson[ndpar - 1] = node;
        }
    }
    brothr[lroot - 1] = 0;
}

}  // namespace supernodal
