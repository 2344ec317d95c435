// fntsiz: size of the update buffer of the supernodal factorization.
//
// For each supernode s, last to first, with L_s subscripts below its own
// columns: while L_s(L_s+1)/2 exceeds the size found, its subscripts are
// walked grouped by the supernode t that owns them (w consecutive rows);
// when t has more subscripts than L_s (the update cannot go straight into
// t) the size becomes at least L_s*w - w(w-1)/2; then L_s shrinks by w.
#include "supernodal/supernodal.h"

namespace supernodal {

void fntsiz(const int& num_super, const int* super_start, const int* col_super,
            const int* sub_start, const int* subscripts, int& temp_size)
{
    long long tmpsiz = 0;
    for (int ksup = num_super; ksup >= 1; --ksup) {
        const int ncols = super_start[ksup] - super_start[ksup - 1];
        const int ibegin = sub_start[ksup - 1] + ncols;
        const int iend = sub_start[ksup] - 1;
        long long length = iend - ibegin + 1;
        long long bound = length * (length + 1) / 2;
        if (bound <= tmpsiz) continue;

        int cursup = col_super[subscripts[ibegin - 1] - 1];
        long long clen = sub_start[cursup] - sub_start[cursup - 1];
        long long width = 0;
        for (int i = ibegin; i <= iend; ++i) {
            const int nxtsup = col_super[subscripts[i - 1] - 1];
            if (nxtsup == cursup) {
                ++width;
                if (i == iend && clen > length) {
                    const long long tsize = length * width - (width - 1) * width / 2;
                    if (tsize > tmpsiz) tmpsiz = tsize;
                }
            } else {
                if (clen > length) {
                    const long long tsize = length * width - (width - 1) * width / 2;
                    if (tsize > tmpsiz) tmpsiz = tsize;
                }
                length -= width;
                bound = length * (length + 1) / 2;
                if (bound <= tmpsiz) break;
                width = 1;
                cursup = nxtsup;
                clen = sub_start[cursup] - sub_start[cursup - 1];
                if (i == iend && clen > length) {
                    const long long tsize = length * width - (width - 1) * width / 2;
                    if (tsize > tmpsiz) tmpsiz = tsize;
                }
            }
        }
    }
    temp_size = static_cast<int>(tmpsiz);
}

}  // namespace supernodal
