// etree: elimination tree of a symmetric matrix in the order perm.
//
// For each column i of the new order and each neighbour k of its node with
// new number below i, climbs from k along the ancestor links (compressing
// the path to i) to the root r of its current subtree and makes i the
// parent of r. parent(i) = 0 for a root. Workspace: ancstr of n.
#include "supernodal/supernodal.h"

namespace supernodal {

void etree(const int& n_, const int* pfa, const int* ipfa, const int* perm,
           const int* inv_perm, int* parent, int* ancstr)
{
    const int n = n_;
    for (int i = 1; i <= n; ++i) {
        parent[i - 1] = 0;
        ancstr[i - 1] = 0;
        const int node = perm[i - 1];
        const int jstrt = pfa[node - 1];
        const int jstop = pfa[node] - 1;
        for (int j = jstrt; j <= jstop; ++j) {
            int nbr = inv_perm[ipfa[j - 1] - 1];
            if (nbr >= i) continue;
            // Climb to the root of nbr's subtree, compressing the path.
            for (;;) {
                const int next = ancstr[nbr - 1];
                if (next == i) break;
                if (next > 0) {
                    ancstr[nbr - 1] = i;
                    nbr = next;
                } else {
                    parent[nbr - 1] = i;
                    ancstr[nbr - 1] = i;
                    break;
                }
            }
        }
    }
}

}  // namespace supernodal
