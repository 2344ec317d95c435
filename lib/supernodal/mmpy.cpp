// mmpy: supernode-by-supernode update, applied block by block.
//
// Applies the n source columns of a supernode to q target columns through
// the block kernel, one cache block of source columns at a time (widths
// from consecutive col_blocks entries, starting at the source's first
// column), so each target value still receives its products in ascending
// order of the source column. xpnt is positioned at the source's first
// column; x, y, m, q and ldy as for the block kernel.
#include "supernodal/supernodal.h"

namespace supernodal {

void mmpy(const int& m, const int& n_, const int& q, const int* col_blocks,
          const int* xpnt, const double* x, double* y, const int& ldy,
          MmpyKernel mmpyn)
{
    const int n = n_;
    int fstcol = 1;
    int blk = 0;
    while (fstcol <= n) {
        int nn = col_blocks[blk];
        ++blk;
        if (nn < 1 || nn > n - fstcol + 1) nn = n - fstcol + 1;  // malformed partition
        mmpyn(m, nn, q, xpnt + (fstcol - 1), x, y, ldy);
        fstcol += nn;
    }
}

}  // namespace supernodal
