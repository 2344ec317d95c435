// betree: first-son / brother form of an elimination tree.
//
// Nodes are visited from n-1 down to 1 and each becomes the first son of
// its parent, so the sons of a node are chained in increasing order. Roots
// (parent 0) are chained as brothers of node n (itself a root), from n
// downward. Does nothing beyond clearing when n <= 1.
#include "supernodal/supernodal.h"

namespace supernodal {

void betree(const int& n_, const int* parent, int* fson, int* brothr)
{
    const int n = n_;
    for (int i = 0; i < n; ++i) {
        fson[i] = 0;
        brothr[i] = 0;
    }
    if (n <= 1) return;
    int lroot = n;
    for (int node = n - 1; node >= 1; --node) {
        const int ndpar = parent[node - 1];
        if (ndpar <= 0 || ndpar == node) {
            brothr[lroot - 1] = node;
            lroot = node;
        } else {
            brothr[node - 1] = fson[ndpar - 1];
            fson[ndpar - 1] = node;
        }
    }
    brothr[lroot - 1] = 0;
}

}  // namespace supernodal
