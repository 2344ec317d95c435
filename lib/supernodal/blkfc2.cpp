// blkfc2: left-looking supernodal Cholesky (worker of blkfct).
//
// For each supernode J in order: every earlier supernode K whose remaining
// rows start in J (kept on J's list in link, with length(K) rows left)
// updates J, directly in L when K's rows are J's rows or contiguous in J's
// structure, through the one-column kernel when K has one column, and
// otherwise through the buffer temp and an assembly; K then moves to the
// list of the supernode of its next row. J is then factored in its cache
// blocks (chlsup) and put on the list of the supernode of its first row
// below its columns. pivot_mode 0 replaces nonpositive pivots (iflag counts
// them); 1 stops at the first one with iflag = -1. iflag = -2: an update
// larger than temp_size. temp must be zero on entry to each update; it is
// cleared here once and kept clear by the assembly.
// Workspace: link, length [num_super]; indmap, relind [n].
#include "supernodal/supernodal.h"

namespace supernodal {

void blkfc2(const int& num_super_, const int* super_start, const int* col_super,
            const int* col_blocks, const int* sub_start, const int* subscripts,
            const int* lnz_start, double* lnz, int* link, int* length,
            int* indmap, int* relind, const int& temp_size_, double* temp,
            int& iflag, MmpyKernel mmpyn, SmxpyKernel smxpy,
            const int& pivot_mode)
{
    const int num_super = num_super_;
    const int temp_size = temp_size_;
    iflag = 0;
    for (int s = 0; s < num_super; ++s) link[s] = 0;
    for (int i = 0; i < temp_size; ++i) temp[i] = 0.0;

    for (int jsup = 1; jsup <= num_super; ++jsup) {
        // Supernode J: columns fjcol .. ljcol, column length jlen,
        // subscripts from jxpnt.
        const int fjcol = super_start[jsup - 1];
        const int ljcol = super_start[jsup] - 1;
        const int njcols = ljcol - fjcol + 1;
        const int jlen = lnz_start[fjcol] - lnz_start[fjcol - 1];
        const int jxpnt = sub_start[jsup - 1];

        // Map J's rows to their positions from the bottom.
        ldindx(jlen, subscripts + (jxpnt - 1), indmap);

        // Updates by the supernodes on J's list.
        int ksup = link[jsup - 1];
        while (ksup > 0) {
            const int nxksup = link[ksup - 1];
            // Supernode K: columns fkcol .., klen rows left, from kxpnt.
            const int fkcol = super_start[ksup - 1];
            const int nkcols = super_start[ksup] - fkcol;
            const int klen = length[ksup - 1];
            const int kxpnt = sub_start[ksup] - klen;
            const int* kblocks = col_blocks + (fkcol - 1);
            const int* kpnt = lnz_start + (fkcol - 1);

            int ncolup;  // rows of K that are columns of J
            if (klen == jlen) {
                // Same rows: straight into J.
                ncolup = njcols;
                mmpy(klen, nkcols, njcols, kblocks, kpnt, lnz,
                     lnz + (lnz_start[fjcol - 1] - 1), jlen, mmpyn);
            } else {
                ncolup = 0;
                for (int i = kxpnt; i < sub_start[ksup]; ++i) {
                    if (subscripts[i - 1] > ljcol) break;
                    ++ncolup;
                }
                const int* krows = subscripts + (kxpnt - 1);
                if (nkcols == 1) {
                    // One source column.
                    mmpyi(klen, ncolup, krows, lnz + (lnz_start[fkcol] - klen - 1),
                          lnz_start, lnz, indmap);
                } else {
                    const int fstrow = krows[0];
                    const int lstrow = krows[klen - 1];
                    if (indmap[fstrow - 1] - indmap[lstrow - 1] < klen) {
                        // K's rows contiguous in J: straight into column fstrow.
                        const int ilpnt = lnz_start[fstrow - 1];
                        const int ldy = lnz_start[fstrow] - ilpnt;
                        mmpy(klen, nkcols, ncolup, kblocks, kpnt, lnz,
                             lnz + (ilpnt - 1), ldy, mmpyn);
                    } else {
                        // General case: buffer, then assemble.
                        const long long need =
                            static_cast<long long>(klen) * ncolup -
                            static_cast<long long>(ncolup) * (ncolup - 1) / 2;
                        if (temp_size < need) {
                            iflag = -2;
                            return;
                        }
                        mmpy(klen, nkcols, ncolup, kblocks, kpnt, lnz, temp,
                             klen, mmpyn);
                        igathr(klen, krows, indmap, relind);
                        assmb(klen, ncolup, temp, relind,
                              lnz_start + (fjcol - 1), lnz, jlen);
                    }
                }
            }

            // Move K to the list of the supernode of its next row.
            if (ncolup < klen) {
                length[ksup - 1] = klen - ncolup;
                const int nxtcol = subscripts[kxpnt + ncolup - 1];
                const int nxtsup = col_super[nxtcol - 1];
                link[ksup - 1] = link[nxtsup - 1];
                link[nxtsup - 1] = ksup;
            } else {
                length[ksup - 1] = 0;
            }
            ksup = nxksup;
        }

        // Factor J.
        chlsup(jlen, njcols, col_blocks + (fjcol - 1), lnz_start + (fjcol - 1),
               lnz, iflag, mmpyn, smxpy, pivot_mode);
        if (iflag < 0) {
            iflag = -1;
            return;
        }

        // Put J on the list of the supernode of its first row below.
        if (jlen > njcols) {
            const int nxtcol = subscripts[jxpnt + njcols - 1];
            const int nxtsup = col_super[nxtcol - 1];
            link[jsup - 1] = link[nxtsup - 1];
            link[nxtsup - 1] = jsup;
            length[jsup - 1] = jlen - njcols;
        } else {
            length[jsup - 1] = 0;
        }
    }
}

}  // namespace supernodal
