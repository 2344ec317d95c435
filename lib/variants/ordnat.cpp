// ordnat: natural ordering, the trivial alternative to the minimum-degree
// ordering: perm and inv_perm become the identity 1, 2, ..., n (1-based
// values). Nothing is written when n < 1. No failure, no workspace.
#include "variants/variants.h"

namespace supernodal {

void ordnat(const int& n_, int* perm, int* inv_perm)
{
    const int n = n_;
    for (int i = 0; i < n; ++i) {
        perm[i] = i + 1;
        inv_perm[i] = i + 1;
    }
}

}  // namespace supernodal
