// igathr: gathers the relative positions of a set of rows.
//
// relind(i) <- indmap(rows(i)) for i = 1..m.
#include "supernodal/supernodal.h"

namespace supernodal {

void igathr(const int& m_, const int* rows, const int* indmap, int* relind)
{
    const int m = m_;
    for (int i = 0; i < m; ++i) relind[i] = indmap[rows[i] - 1];
}

}  // namespace supernodal
