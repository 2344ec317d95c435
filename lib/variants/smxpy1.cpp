// smxpy1: column update kernel y <- y - sum_k X_k(1) * X_k, one source
// column per sweep.
//
// For r = 1..m: y(r) <- y(r) - sum_{k=1..n} X_k(1)*X_k(r), with
// X_k(r) = a(apnt(k+1) - m + r - 1) (the last m stored values of source
// column k). Source columns are applied one at a time in ascending order,
// each product rounded on its own and subtracted at once, so the result
// equals smxpy4's bit for bit. Nothing changes when m or n is below 1.
// y must not overlap the source values.
#include "variants/variants.h"

namespace supernodal {

void smxpy1(const int& m_, const int& n_, double* y, const int* apnt,
            const double* a)
{
    const int m = m_;
    const int n = n_;
    if (m < 1 || n < 1) return;
    double* __restrict yy = y;
    for (int k = 0; k < n; ++k) {
        const double* __restrict src = a + (apnt[k + 1] - m - 1);  // src[r] = X_k(r+1)
        const double mult = src[0];
        for (int r = 0; r < m; ++r) yy[r] = yy[r] - src[r] * mult;
    }
}

}  // namespace supernodal
