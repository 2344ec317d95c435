// fsup1: fundamental supernodes of the postordered elimination tree.
//
// Column k (k >= 2) belongs to the supernode of column k-1 when
// parent(k-1) = k and colcnt(k-1) = colcnt(k) + 1; otherwise it starts a
// new supernode. num_subscripts sums the count of each supernode's first
// column. Nothing is written for n <= 0.
#include "supernodal/supernodal.h"

namespace supernodal {

void fsup1(const int& n_, const int* etpar, const int* colcnt,
           int& num_subscripts, int& num_super, int* col_super)
{
    const int n = n_;
    if (n <= 0) return;
    num_super = 1;
    col_super[0] = 1;
    num_subscripts = colcnt[0];
    for (int k = 2; k <= n; ++k) {
        if (etpar[k - 2] == k && colcnt[k - 2] == colcnt[k - 1] + 1) {
            col_super[k - 1] = num_super;
        } else {
            ++num_super;
            col_super[k - 1] = num_super;
            num_subscripts += colcnt[k - 1];
        }
    }
}

}  // namespace supernodal
