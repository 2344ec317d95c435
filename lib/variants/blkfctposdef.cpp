// blkfctposdef: supernodal numeric Cholesky factorization, strict form.
//
// Overwrites the slot lnz, which holds the lower triangle of the permuted
// matrix in the layout of the symbolic factorization (fill positions 0),
// with its factor L by the left-looking supernodal block method, exactly as
// blkfct does, but stops at the first pivot that is zero or negative after
// its updates instead of replacing it: the columns before it are factored,
// that column and everything after it are left as the updates so far made
// them. A NaN pivot is not caught. iflag: 0 success; -1 a nonpositive
// pivot; -2 an update larger than temp; -3 int_work_size < 2n + 2*num_super
// (nothing is done). Never positive. Workspace: int_work carved into link
// and length (num_super each), indmap and relind (n each); temp of
// temp_size doubles. No allocation.
#include "variants/variants.h"

namespace supernodal {

void blkfctposdef(const int& n, const int& num_super, const int* super_start,
                  const int* col_super, const int* col_blocks,
                  const int* sub_start, const int* subscripts,
                  const int* lnz_start, double* lnz, const int& int_work_size,
                  int* int_work, const int& temp_size, double* temp, int& iflag,
                  MmpyKernel mmpyn, SmxpyKernel smxpy)
{
    iflag = 0;
    if (int_work_size < 2 * n + 2 * num_super) {
        iflag = -3;
        return;
    }
    int* link = int_work;                        // [num_super]
    int* length = int_work + num_super;          // [num_super]
    int* indmap = int_work + 2 * num_super;      // [n]
    int* relind = int_work + 2 * num_super + n;  // [n]
    const int pivot_mode = 1;                    // stop at a nonpositive pivot
    blkfc2(num_super, super_start, col_super, col_blocks, sub_start,
           subscripts, lnz_start, lnz, link, length, indmap, relind,
           temp_size, temp, iflag, mmpyn, smxpy, pivot_mode);
}

}  // namespace supernodal
