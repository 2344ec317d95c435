// mmdnum: final numbering of the minimum degree ordering.
//
// On entry inv_perm(node) = -(number) for every representative that was
// numbered, and for a merged node (qsize 0) inv_perm(node) = -(node it was
// merged into). Every merged node, taken in increasing node order, is
// numbered right after the representative at the root of its merge tree
// (after the nodes already numbered there); the merge trees are shortened
// on the way. On exit perm(k) = node numbered k and inv_perm(node) = k.
#include "supernodal/supernodal.h"

namespace supernodal {

void mmdnum(const int& n_, int* perm, int* inv_perm, const int* qsize)
{
    const int n = n_;
    for (int node = 1; node <= n; ++node) {
        if (qsize[node - 1] <= 0)
            perm[node - 1] = inv_perm[node - 1];   // -(representative)
        else
            perm[node - 1] = -inv_perm[node - 1];  // its number
    }

    // Number each merged node after the root of its merge tree.
    for (int node = 1; node <= n; ++node) {
        if (perm[node - 1] > 0) continue;
        int father = node;
        while (perm[father - 1] <= 0) father = -perm[father - 1];
        const int root = father;
        const int num = perm[root - 1] + 1;
        inv_perm[node - 1] = -num;
        perm[root - 1] = num;

        // Shorten the merge tree.
        father = node;
        for (;;) {
            const int nextf = -perm[father - 1];
            if (nextf <= 0) break;
            perm[father - 1] = -root;
            father = nextf;
        }
    }

    // perm from inv_perm.
    for (int node = 1; node <= n; ++node) {
        const int num = -inv_perm[node - 1];
        inv_perm[node - 1] = num;
        perm[num - 1] = node;
    }
}

}  // namespace supernodal
