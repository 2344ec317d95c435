// fnsplt: cache-block partition of the supernodes.
//
// Capacity in doubles: cache_kb*1024*0.125*0.9 in single precision,
// truncated (7372 for 64 KB), or 2,000,000,000 when cache_kb <= 0. Each
// supernode of height h is cut into consecutive blocks: a block starts with
// two columns when two remain (4h-1 doubles used, h -= 2), else one (3h,
// h -= 1), and takes one more column (used += h, h -= 1) while
// used + h < capacity. The widths are written to col_blocks from the
// supernode's first column on, one entry per block; all other entries 0.
#include "supernodal/supernodal.h"

namespace supernodal {

void fnsplt(const int& n_, const int& num_super, const int* super_start,
            const int* sub_start, const int& cache_kb, int* col_blocks)
{
    const int n = n_;
    long long cache;
    if (cache_kb <= 0) {
        cache = 2000000000LL;
    } else {
        const float capacity =
            static_cast<float>(cache_kb) * 1024.0f * 0.125f * 0.9f;
        cache = static_cast<long long>(capacity);
    }

    for (int k = 0; k < n; ++k) col_blocks[k] = 0;
    for (int ksup = 1; ksup <= num_super; ++ksup) {
        long long height = sub_start[ksup] - sub_start[ksup - 1];
        const int fstcol = super_start[ksup - 1];
        const int lstcol = super_start[ksup] - 1;
        int kcol = fstcol - 1;   // last column placed in a block
        int nxtblk = fstcol;     // entry of col_blocks for the next block
        while (kcol < lstcol) {
            // First column(s) of the block.
            int ncols;
            long long used;
            ++kcol;
            if (kcol < lstcol) {
                ++kcol;
                ncols = 2;
                used = 4 * height - 1;
                height -= 2;
            } else {
                ncols = 1;
                used = 3 * height;
                height -= 1;
            }
            // One more column while it fits.
            while (used + height < cache && kcol < lstcol) {
                ++kcol;
                ++ncols;
                used += height;
                --height;
            }
            col_blocks[nxtblk - 1] = ncols;
            ++nxtblk;
        }
    }
}

}  // namespace supernodal
