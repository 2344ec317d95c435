// mmpyi: update of a target supernode by a one-column source.
//
// x(1..m) are the source column's entries in rows rows(1..m); the first q
// of those rows are columns of the target. For k = 1..q, column c = rows(k)
// and i = k..m: lnz(lnz_start(c+1) - 1 - indmap(rows(i))) -= x(k)*x(i),
// where indmap gives each target row's distance from the bottom of the
// target columns (ldindx).
#include "supernodal/supernodal.h"

namespace supernodal {

void mmpyi(const int& m_, const int& q_, const int* rows, const double* x,
           const int* lnz_start, double* lnz, const int* indmap)
{
    const int m = m_;
    const int q = q_;
    for (int k = 1; k <= q; ++k) {
        const int col = rows[k - 1];
        const int ylast = lnz_start[col] - 1;  // last position of column col
        const double a = x[k - 1];
        for (int i = k; i <= m; ++i) {
            const int pos = ylast - indmap[rows[i - 1] - 1];
            lnz[pos - 1] = lnz[pos - 1] - a * x[i - 1];
        }
    }
}

}  // namespace supernodal
