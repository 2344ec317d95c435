// pcholposdef: column Cholesky of one block of a supernode, strict form.
//
// As pchol, but a pivot <= 0 (after its updates) sets iflag = -1 and
// returns at once, leaving that column and the rest of the block as they
// are. A NaN pivot is not caught: it passes through the square root.
#include <cmath>

#include "supernodal/supernodal.h"

namespace supernodal {

void pcholposdef(const int& m, const int& n_, const int* xpnt, double* x,
                 int& iflag, SmxpyKernel smxpy)
{
    const int n = n_;
    int mm = m;
    int jpnt = xpnt[0];
    for (int jcol = 1; jcol <= n; ++jcol) {
        if (jcol > 1) {
            const int nsrc = jcol - 1;
            smxpy(mm, nsrc, x + (jpnt - 1), xpnt, x);
        }
        const double diag = x[jpnt - 1];
        if (diag <= 0.0) {
            iflag = -1;
            return;
        }
        const double root = std::sqrt(diag);
        x[jpnt - 1] = root;
        const double scale = 1.0 / root;
        const int nbelow = mm - 1;
        dscal(nbelow, scale, x + jpnt);
        jpnt += mm;
        --mm;
    }
}

}  // namespace supernodal
