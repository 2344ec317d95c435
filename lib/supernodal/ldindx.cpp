// ldindx: relative positions of a supernode's rows, from the bottom.
//
// indmap(rows(j)) <- len - j for j = 1..len (the last row gets 0).
#include "supernodal/supernodal.h"

namespace supernodal {

void ldindx(const int& len_, const int* rows, int* indmap)
{
    const int len = len_;
    for (int j = 1; j <= len; ++j) indmap[rows[j - 1] - 1] = len - j;
}

}  // namespace supernodal
