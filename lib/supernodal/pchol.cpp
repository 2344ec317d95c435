// pchol: column Cholesky of one block of a supernode, replacing pivots.
//
// The block's n columns have m, m-1, ... entries, diagonal first; column c
// is first updated by the block's earlier columns (column kernel), then its
// pivot d is replaced by 1e64 when d <= 0 (iflag += 1, the entries below
// are scaled by 1e-64) or else becomes sqrt(d) (entries below divided by
// it, as a product with 1/sqrt(d)). A NaN pivot is not <= 0: it takes the
// square-root path and is not counted.
#include <cmath>

#include "supernodal/supernodal.h"

namespace supernodal {

void pchol(const int& m, const int& n_, const int* xpnt, double* x,
           int& iflag, SmxpyKernel smxpy)
{
    const int n = n_;
    int mm = m;            // entries of column jcol
    int jpnt = xpnt[0];    // position of its diagonal
    for (int jcol = 1; jcol <= n; ++jcol) {
        // Update by the earlier columns of the block.
        if (jcol > 1) {
            const int nsrc = jcol - 1;
            smxpy(mm, nsrc, x + (jpnt - 1), xpnt, x);
        }

        // Pivot.
        double scale;
        const double diag = x[jpnt - 1];
        if (diag <= 0.0) {
            ++iflag;
            x[jpnt - 1] = 1e64;
            scale = 1e-64;
        } else {
            const double root = std::sqrt(diag);
            x[jpnt - 1] = root;
            scale = 1.0 / root;
        }

        // Scale the entries below the diagonal.
        const int nbelow = mm - 1;
        dscal(nbelow, scale, x + jpnt);
        jpnt += mm;
        --mm;
    }
}

}  // namespace supernodal
