// invinv: composes a renumbering into a permutation pair.
//
// inv_perm(i) <- invp2(inv_perm(i)) for every node i, then perm is rebuilt
// as the inverse of inv_perm.
#include "supernodal/supernodal.h"

namespace supernodal {

void invinv(const int& n_, int* inv_perm, const int* invp2, int* perm)
{
    const int n = n_;
    for (int i = 0; i < n; ++i) inv_perm[i] = invp2[inv_perm[i] - 1];
    for (int i = 1; i <= n; ++i) perm[inv_perm[i - 1] - 1] = i;
}

}  // namespace supernodal
