// assmb: assembles a buffered update into a target supernode.
//
// y holds q lower-trapezoidal columns of lengths m, m-1, ... one after
// another; relind(r) is the distance from the bottom of the target of the
// r-th updated row. Buffer column i goes to target column len - relind(i)
// (counted from the target's first column, to which lnz_start points), its
// entry for row r to lnz(lnz_start(column+1) - 1 - relind(r)). Every
// buffer entry used is added into the factor and set back to 0.
#include "supernodal/supernodal.h"

namespace supernodal {

void assmb(const int& m_, const int& q_, double* y, const int* relind,
           const int* lnz_start, double* lnz, const int& len_)
{
    const int m = m_;
    const int q = q_;
    const int len = len_;
    int iy = 0;
    for (int icol = 1; icol <= q; ++icol) {
        const int ycol = len - relind[icol - 1];
        const int lbot = lnz_start[ycol] - 1;  // last position of that column
        for (int ir = icol; ir <= m; ++ir) {
            const int pos = lbot - relind[ir - 1];
            lnz[pos - 1] = lnz[pos - 1] + y[iy];
            y[iy] = 0.0;
            ++iy;
        }
    }
}

}  // namespace supernodal
