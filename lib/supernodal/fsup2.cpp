// fsup2: first column of every supernode from the column -> supernode map.
//
// super_start(s) = first column of supernode s, super_start(num_super+1) =
// n + 1. Expects col_super nondecreasing, from 1 to num_super.
#include "supernodal/supernodal.h"

namespace supernodal {

void fsup2(const int& n_, const int& num_super, const int* /*etpar*/,
           const int* col_super, int* super_start)
{
    const int n = n_;
    int lstsup = num_super + 1;
    for (int kcol = n; kcol >= 1; --kcol) {
        const int ksup = col_super[kcol - 1];
        if (ksup != lstsup) super_start[lstsup - 1] = kcol + 1;
        lstsup = ksup;
    }
    super_start[0] = 1;
}

}  // namespace supernodal
