// smxpy4: column update kernel y <- y - sum_k X_k(1) * X_k.
//
// For r = 1..m: y(r) <- y(r) - sum_{k=1..n} X_k(1)*X_k(r), with
// X_k(r) = a(apnt(k+1) - m + r - 1) (the last m stored values of source
// column k). The n mod 4 leading source columns go in one sweep, then
// groups of four; every target value receives its products in ascending
// order of k, each rounded on its own and subtracted at once. Nothing
// changes when m or n is below 1. y must not overlap the source values.
#include "SimdClones.h"
#include "supernodal/supernodal.h"

namespace supernodal {

namespace {

template <int D>
inline void col_sweep(int m, const double* const* src, double* __restrict y)
{
    const double* __restrict s0 = src[0];
    const double* __restrict s1 = D > 1 ? src[1] : src[0];
    const double* __restrict s2 = D > 2 ? src[2] : src[0];
    const double* __restrict s3 = D > 3 ? src[3] : src[0];
    const double a0 = s0[0];
    const double a1 = s1[0];
    const double a2 = s2[0];
    const double a3 = s3[0];
    for (int r = 0; r < m; ++r) {
        double u = y[r];
        u = u - s0[r] * a0;
        if (D > 1) u = u - s1[r] * a1;
        if (D > 2) u = u - s2[r] * a2;
        if (D > 3) u = u - s3[r] * a3;
        y[r] = u;
    }
}

}  // namespace

QUORVEX_WIDE_SIMD void smxpy4(const int& m_, const int& n_, double* y, const int* apnt,
            const double* a)
{
    const int m = m_;
    const int n = n_;
    if (m < 1 || n < 1) return;
    const double* src[4];

    // Leading n mod 4 source columns.
    const int rest = n % 4;
    for (int d = 0; d < rest; ++d) src[d] = a + (apnt[d + 1] - m - 1);
    if (rest == 3) col_sweep<3>(m, src, y);
    else if (rest == 2) col_sweep<2>(m, src, y);
    else if (rest == 1) col_sweep<1>(m, src, y);

    // Groups of four.
    for (int k = rest; k < n; k += 4) {
        for (int d = 0; d < 4; ++d) src[d] = a + (apnt[k + d + 1] - m - 1);
        col_sweep<4>(m, src, y);
    }
}

}  // namespace supernodal
