// chlsup: dense Cholesky of one supernode in its cache blocks.
//
// The supernode's n columns (lengths m, m-1, ...) are factored block by
// block, the widths read from consecutive col_blocks entries: each block by
// the column kernel pchol (pivot_mode 0) or pcholposdef (1), then, when
// columns remain, all of them are updated by the block with the block
// kernel. Returns at once when the strict factorization reports iflag = -1.
// col_blocks and xpnt are positioned at the supernode's first column.
#include "supernodal/supernodal.h"

namespace supernodal {

void chlsup(const int& m, const int& n_, const int* col_blocks,
            const int* xpnt, double* x, int& iflag, MmpyKernel mmpyn,
            SmxpyKernel smxpy, const int& pivot_mode)
{
    const int n = n_;
    int mm = m;       // rows of the current block's first column
    int fstcol = 1;   // first column of the current block
    int jblk = 0;
    while (fstcol <= n) {
        int nn = col_blocks[jblk];
        ++jblk;
        if (nn < 1 || nn > n - fstcol + 1) nn = n - fstcol + 1;  // malformed partition

        // Factor the block.
        if (pivot_mode == 0)
            pchol(mm, nn, xpnt + (fstcol - 1), x, iflag, smxpy);
        else
            pcholposdef(mm, nn, xpnt + (fstcol - 1), x, iflag, smxpy);
        if (iflag == -1) return;

        // Update the remaining columns by the block.
        const int blkcol = fstcol;
        fstcol += nn;
        mm -= nn;
        if (fstcol <= n) {
            const int q = n - fstcol + 1;
            mmpyn(mm, nn, q, xpnt + (blkcol - 1), x, x + (xpnt[fstcol - 1] - 1), mm);
        }
    }
}

}  // namespace supernodal
