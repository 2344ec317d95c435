// etordr: elimination tree of the permuted matrix and its postorder.
//
// Computes the tree for the order perm, renumbers it in postorder (children
// in increasing order, before their parents) and composes that postorder
// into perm and inv_perm. On exit parent holds the tree in the new numbering
// (0 for a root). Workspace: fson, brothr, invpos of n each.
#include "supernodal/supernodal.h"

namespace supernodal {

void etordr(const int& n, const int* pfa, const int* ipfa, int* perm,
            int* inv_perm, int* parent, int* fson, int* brothr, int* invpos)
{
    // invpos serves as the ancestor vector, perm as the postorder stack
    // (perm is rebuilt from inv_perm at the end).
    etree(n, pfa, ipfa, perm, inv_perm, parent, invpos);
    betree(n, parent, fson, brothr);
    etpost(n, fson, brothr, invpos, parent, perm);
    invinv(n, inv_perm, invpos, perm);
}

}  // namespace supernodal
