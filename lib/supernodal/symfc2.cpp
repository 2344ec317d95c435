// symfc2: worker of the supernodal symbolic factorization.
//
// For every supernode s in order, the rows of its first column are the
// union of the subscripts of the supernodes linked to s (those whose first
// row below their own columns lies in s), without their own columns, and of
// the rows of the first column of s in the permuted matrix at or below it;
// the union is kept as a sorted linked list (rchlnk, head 0, tail n+1).
// Stops with iflag = -2 when a supernode's row count differs from the column
// count of its first column. Nothing is done for n <= 0.
// Workspace: mrglnk [num_super], rchlnk [0..n], marker [n].
#include "supernodal/supernodal.h"

namespace supernodal {

void symfc2(const int& n_, const int& /*adj_len*/, const int* pfa,
            const int* ipfa, const int* perm, const int* inv_perm,
            const int* col_count, const int& num_super_,
            const int* super_start, const int* col_super,
            const int& /*num_subscripts*/, int* sub_start, int* subscripts,
            int* lnz_start, int* mrglnk, int* rchlnk, int* marker, int& iflag)
{
    const int n = n_;
    const int num_super = num_super_;
    iflag = 0;
    if (n <= 0) return;

    // Slot layout and subscript starts.
    const int head = 0;
    const int tail = n + 1;
    int point = 1;
    for (int i = 1; i <= n; ++i) {
        marker[i - 1] = 0;
        lnz_start[i - 1] = point;
        point += col_count[i - 1];
    }
    lnz_start[n] = point;
    point = 1;
    for (int s = 1; s <= num_super; ++s) {
        mrglnk[s - 1] = 0;
        sub_start[s - 1] = point;
        point += col_count[super_start[s - 1] - 1];
    }
    sub_start[num_super] = point;

    int nzend = 0;  // last subscript position filled
    for (int ksup = 1; ksup <= num_super; ++ksup) {
        const int fstcol = super_start[ksup - 1];
        const int lstcol = super_start[ksup] - 1;
        const int width = lstcol - fstcol + 1;
        const int length = col_count[fstcol - 1];
        int knz = 0;
        rchlnk[head] = tail;

        // Merge the subscripts of the linked supernodes.
        int jsup = mrglnk[ksup - 1];
        if (jsup > 0) {
            // The first one is copied as it is.
            int jwidth = super_start[jsup] - super_start[jsup - 1];
            int jnzbeg = sub_start[jsup - 1] + jwidth;
            int jnzend = sub_start[jsup] - 1;
            for (int jptr = jnzend; jptr >= jnzbeg; --jptr) {
                const int newi = subscripts[jptr - 1];
                ++knz;
                marker[newi - 1] = ksup;
                rchlnk[newi] = rchlnk[head];
                rchlnk[head] = newi;
            }
            // The others are merged in, until the list is complete.
            jsup = mrglnk[jsup - 1];
            while (jsup != 0 && knz < length) {
                jwidth = super_start[jsup] - super_start[jsup - 1];
                jnzbeg = sub_start[jsup - 1] + jwidth;
                jnzend = sub_start[jsup] - 1;
                int nexti = head;
                for (int jptr = jnzbeg; jptr <= jnzend; ++jptr) {
                    const int newi = subscripts[jptr - 1];
                    int i;
                    do {
                        i = nexti;
                        nexti = rchlnk[i];
                    } while (newi > nexti);
                    if (newi < nexti) {
                        ++knz;
                        rchlnk[i] = newi;
                        rchlnk[newi] = nexti;
                        marker[newi - 1] = ksup;
                        nexti = newi;
                    }
                }
                jsup = mrglnk[jsup - 1];
            }
        }

        // Rows of the first column of the permuted matrix.
        if (knz < length) {
            const int node = perm[fstcol - 1];
            const int kstrt = pfa[node - 1];
            const int kstop = pfa[node] - 1;
            for (int kptr = kstrt; kptr <= kstop; ++kptr) {
                const int newi = inv_perm[ipfa[kptr - 1] - 1];
                if (newi <= fstcol || marker[newi - 1] == ksup) continue;
                int nexti = head;
                int i;
                do {
                    i = nexti;
                    nexti = rchlnk[i];
                } while (newi > nexti);
                ++knz;
                rchlnk[i] = newi;
                rchlnk[newi] = nexti;
                marker[newi - 1] = ksup;
            }
        }

        // The supernode's own first column.
        if (rchlnk[head] != fstcol) {
            rchlnk[fstcol] = rchlnk[head];
            rchlnk[head] = fstcol;
            ++knz;
        }

        // Store the sorted rows.
        if (knz != length) {
            iflag = -2;
            return;
        }
        const int nzbeg = nzend + 1;
        nzend += knz;
        int i = head;
        for (int kptr = nzbeg; kptr <= nzend; ++kptr) {
            i = rchlnk[i];
            subscripts[kptr - 1] = i;
        }

        // Link ksup to the supernode of its first row below its columns.
        if (length > width) {
            const int pcol = subscripts[sub_start[ksup - 1] + width - 1];
            const int psup = col_super[pcol - 1];
            mrglnk[ksup - 1] = mrglnk[psup - 1];
            mrglnk[psup - 1] = ksup;
        }
    }
}

}  // namespace supernodal
