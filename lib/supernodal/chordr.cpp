// chordr: child reordering of the postordered elimination tree.
//
// Rebuilds the first-son / brother form with btree2 (children ordered by
// their column counts), postorders it again with epost2 (col_count and
// parent renumbered along) and composes the new order into perm and
// inv_perm. Workspace: fson, brothr, invpos of n each; perm serves as the
// postorder stack and is rebuilt from inv_perm.
#include "supernodal/supernodal.h"

namespace supernodal {

void chordr(const int& n, const int* /*pfa*/, const int* /*ipfa*/, int* perm,
            int* inv_perm, int* col_count, int* parent, int* fson,
            int* brothr, int* invpos)
{
    btree2(n, parent, col_count, fson, brothr, invpos);
    epost2(n, fson, brothr, invpos, parent, col_count, perm);
    invinv(n, inv_perm, invpos, perm);
}

}  // namespace supernodal
