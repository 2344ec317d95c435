// blkslv: triangular solves with the supernodal factor.
//
// Solves L*L' x = rhs in place, rhs in the new (factor) order. Forward:
// column by column, x(j) = rhs(j)/L(j,j), then rhs(i) -= x(j)*L(i,j) over
// the column's rows. Backward: columns from last to first,
// x(j) = (rhs(j) - sum_i L(i,j)*x(i)) / L(j,j). Rows come from the
// supernode's compressed subscripts. Nothing is done for num_super <= 0.
#include "supernodal/supernodal.h"

namespace supernodal {

void blkslv(const int& num_super_, const int* super_start, const int* sub_start,
            const int* subscripts, const int* lnz_start, const double* lnz,
            double* rhs)
{
    const int num_super = num_super_;
    if (num_super <= 0) return;

    // Forward solve with L.
    for (int jsup = 1; jsup <= num_super; ++jsup) {
        const int fjcol = super_start[jsup - 1];
        const int ljcol = super_start[jsup] - 1;
        // Rows of column jcol start at subscripts(jpnt).
        int jpnt = sub_start[jsup - 1];
        for (int jcol = fjcol; jcol <= ljcol; ++jcol, ++jpnt) {
            const int ixstrt = lnz_start[jcol - 1];
            const int ixstop = lnz_start[jcol] - 1;
            const double t = rhs[jcol - 1] / lnz[ixstrt - 1];
            rhs[jcol - 1] = t;
            const int* rows = subscripts + jpnt;          // rows below the diagonal
            const double* vals = lnz + ixstrt;            // their values
            const int cnt = ixstop - ixstrt;
            for (int k = 0; k < cnt; ++k) {
                const int i = rows[k];
                rhs[i - 1] = rhs[i - 1] - t * vals[k];
            }
        }
    }

    // Backward solve with L'.
    for (int jsup = num_super; jsup >= 1; --jsup) {
        const int fjcol = super_start[jsup - 1];
        const int ljcol = super_start[jsup] - 1;
        int jpnt = sub_start[jsup - 1] + (ljcol - fjcol);
        for (int jcol = ljcol; jcol >= fjcol; --jcol, --jpnt) {
            const int ixstrt = lnz_start[jcol - 1];
            const int ixstop = lnz_start[jcol] - 1;
            const int* rows = subscripts + jpnt;
            const double* vals = lnz + ixstrt;
            const int cnt = ixstop - ixstrt;
            double t = rhs[jcol - 1];
            for (int k = 0; k < cnt; ++k) t = t - vals[k] * rhs[rows[k] - 1];
            rhs[jcol - 1] = t / lnz[ixstrt - 1];
        }
    }
}

}  // namespace supernodal
