// bfinit: buffer size and cache-block partition for the numeric phase.
//
// temp_size (fntsiz): the largest update that must go through the buffer;
// col_blocks (fnsplt): every supernode cut into column blocks that fit,
// with their updates, in 90% of a cache of cache_kb kilobytes (cache_kb
// <= 0: unlimited). No failure.
#include "supernodal/supernodal.h"

namespace supernodal {

void bfinit(const int& n, const int& num_super, const int* super_start,
            const int* col_super, const int* sub_start, const int* subscripts,
            const int& cache_kb, int& temp_size, int* col_blocks)
{
    fntsiz(num_super, super_start, col_super, sub_start, subscripts, temp_size);
    fnsplt(n, num_super, super_start, sub_start, cache_kb, col_blocks);
}

}  // namespace supernodal
