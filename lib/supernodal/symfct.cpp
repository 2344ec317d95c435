// symfct: supernodal symbolic factorization.
//
// From the final order, the column counts and the supernode partition:
// lnz_start (slot position of every column), sub_start and the compressed
// row subscripts of every supernode. Failure: iflag = -1 when
// int_work_size < num_super + 2n + 1; -2 when the structure found does not
// match col_count. Workspace: merge links (num_super), a linked row list
// (n+1) and a marker (n).
#include "supernodal/supernodal.h"

namespace supernodal {

void symfct(const int& n, const int& adj_len, const int* pfa, const int* ipfa,
            const int* perm, const int* inv_perm, const int* col_count,
            const int& num_super, const int* super_start, const int* col_super,
            const int& num_subscripts, int* sub_start, int* subscripts,
            int* lnz_start, const int& int_work_size, int* int_work,
            int& iflag)
{
    iflag = 0;
    if (int_work_size < num_super + 2 * n + 1) {
        iflag = -1;
        return;
    }
    int* mrglnk = int_work;                  // [num_super]
    int* rchlnk = int_work + num_super;      // [0..n]
    int* marker = int_work + num_super + n + 1;  // [n]
    symfc2(n, adj_len, pfa, ipfa, perm, inv_perm, col_count, num_super,
           super_start, col_super, num_subscripts, sub_start, subscripts,
           lnz_start, mrglnk, rchlnk, marker, iflag);
}

}  // namespace supernodal
