// inpnv: scatter of a symmetric matrix into the supernodal factor storage.
//
// The matrix is given by its full adjacency structure (both triangles and
// the diagonal, unpermuted numbering): the entries of column p are rows
// row_index(col_start(p) .. col_start(p+1)-1) with their values. For each
// supernode s, every column j of s is zeroed and then receives the entries
// (i, j) of the permuted matrix with i >= j, i = inv_perm(row), at the
// position of row i in j's stored rows; entries above the diagonal in the
// new order are skipped. A value is stored, not added: of two entries for
// one position the later stays. A column without a stored diagonal keeps a
// zero diagonal. The structure must be that of the same matrix; an entry
// whose row is not among the stored rows of its column is left out (never
// written elsewhere). Workspace: work [n], the relative position of each
// row of the current supernode counted from the bottom. No failure.
#include "variants/variants.h"

namespace supernodal {

void inpnv(const int& /*n: not used*/, const int* col_start,
           const int* row_index, const double* values, const int* perm,
           const int* inv_perm, const int& num_super_, const int* super_start,
           const int* sub_start, const int* subscripts, const int* lnz_start,
           double* lnz, int* work)
{
    const int num_super = num_super_;
    for (int s = 1; s <= num_super; ++s) {
        // Rows of s, positions from the bottom: the first gets len-1, the
        // last 0.
        const int first_sub = sub_start[s - 1];
        const int end_sub = sub_start[s];
        int len = end_sub - first_sub;
        for (int p = first_sub; p < end_sub; ++p) {
            --len;
            work[subscripts[p - 1] - 1] = len;
        }

        // Columns of s: zero, then store the entries on or below the diagonal.
        const int fcol = super_start[s - 1];
        for (int j = fcol; j < super_start[s]; ++j) {
            const int first = lnz_start[j - 1];  // diagonal of column j
            const int last = lnz_start[j] - 1;   // its last stored row
            for (int pos = first; pos <= last; ++pos) lnz[pos - 1] = 0.0;

            // Stored row of position pos is subscripts(jsub + pos - first).
            const int jsub = first_sub + (j - fcol);
            const int p = perm[j - 1];
            for (int e = col_start[p - 1]; e < col_start[p]; ++e) {
                const int i = inv_perm[row_index[e - 1] - 1];
                if (i < j) continue;  // upper triangle in the new order
                const long long pos = static_cast<long long>(last) - work[i - 1];
                // A row outside the structure of column j has a stale
                // position: leave the entry out rather than overwrite
                // another one.
                if (pos < first || pos > last || subscripts[jsub + (pos - first) - 1] != i)
                    continue;
                lnz[pos - 1] = values[e - 1];
            }
        }
    }
}

}  // namespace supernodal
