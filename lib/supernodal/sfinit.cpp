// sfinit: symbolic initialization of the supernodal Cholesky factorization.
//
// From the graph (pfa, ipfa, original numbering) and a fill-reducing order
// (perm, inv_perm): the elimination tree and its postorder, the column
// counts of L, a child reordering with a second postorder, and the
// fundamental supernodes. perm and inv_perm are updated to the final order.
// Failure: iflag = -1 when int_work_size < 7n+3 (nothing else is done).
// Workspace: int_work carved into the tree (n), three vectors of n and the
// counting vectors of n+1; super_start (n+1) and col_super (n) serve as
// scratch before they receive their results.
#include "supernodal/supernodal.h"

namespace supernodal {

void sfinit(const int& n_, const int& adj_len, const int* pfa, const int* ipfa,
            int* perm, int* inv_perm, int* col_count, int& nnz_L,
            int& num_subscripts, int& num_super, int* col_super,
            int* super_start, const int& int_work_size, int* int_work,
            int& iflag)
{
    const int n = n_;
    iflag = 0;
    if (int_work_size < 7 * n + 3) {
        iflag = -1;
        return;
    }
    if (n <= 0) {
        nnz_L = 0;
        num_subscripts = 0;
        num_super = 0;
        super_start[0] = 1;
        return;
    }

    // Workspace.
    int* parent = int_work;                // [n] elimination tree
    int* w1 = int_work + n;                // [n]
    int* w2 = int_work + 2 * n;            // [n]
    int* w3 = int_work + 3 * n;            // [n+1]
    int* w4 = int_work + 4 * n + 1;        // [n+1]
    int* w5 = int_work + 5 * n + 2;        // [n+1]
    int* w6 = int_work + 6 * n + 3;        // [n]

    // Elimination tree and postorder.
    etordr(n, pfa, ipfa, perm, inv_perm, parent, w1, w2, w3);

    // Column counts (row counts land in col_super as scratch).
    fcnthn(n, adj_len, pfa, ipfa, perm, inv_perm, parent, col_super, col_count,
           nnz_L, w1, w2, super_start, w3, w4, w5, w6);

    // Child reordering and second postorder.
    chordr(n, pfa, ipfa, perm, inv_perm, col_count, parent, w1, w2, w3);

    // Supernodes.
    fsup1(n, parent, col_count, num_subscripts, num_super, col_super);
    fsup2(n, num_super, parent, col_super, super_start);
}

}  // namespace supernodal
