// ordmmd: entry of the multiple minimum degree ordering.
//
// Checks the work size and runs genmmd with delta = 0 (only nodes of exactly
// the minimum degree are eliminated in one pass) and maxint = 32767 (largest
// marker tag). Expects a symmetric adjacency structure without the diagonal;
// ipfa is destroyed. Failure: iflag = -1 when int_work_size < 4n, and then
// nothing else is written. Workspace: 4n integers (degree-list heads,
// supernode sizes, elimination list, markers).
#include "supernodal/supernodal.h"

namespace supernodal {

void ordmmd(const int& n, const int* pfa, int* ipfa, int* inv_perm, int* perm,
            const int& int_work_size, int* int_work, int& nofsub, int& iflag)
{
    iflag = 0;
    if (int_work_size < 4 * n) {
        iflag = -1;
        return;
    }
    const int delta = 0;
    const int maxint = 32767;
    int* dhead = int_work;
    int* qsize = int_work + n;
    int* llist = int_work + 2 * n;
    int* marker = int_work + 3 * n;
    genmmd(n, pfa, ipfa, inv_perm, perm, delta, dhead, qsize, llist, marker,
           maxint, nofsub);
}

}  // namespace supernodal
