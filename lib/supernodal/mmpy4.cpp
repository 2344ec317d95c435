// mmpy4: block update kernel Y <- Y - X*X' on a lower trapezoid.
//
// Source column k (k = 1..n) contributes its last m stored values,
// X_k(r) = x(xpnt(k+1) - m + r - 1); target column j (j = 1..min(m,q))
// starts at y(1 + sum_{c<j}(ldy - c + 1)) and holds rows j..m. Target
// columns are taken two at a time and source columns four at a time (the
// n mod 4 left over in one last sweep); an odd last target column goes to
// smxpy4. Every target value receives its products in ascending order of
// k, each rounded on its own and subtracted at once (no fused multiply-add),
// so the result does not depend on the grouping. Nothing changes when m,
// n or q is below 1. The source and target values must not overlap.
#include "SimdClones.h"
#include "supernodal/supernodal.h"

namespace supernodal {

namespace {

// One sweep of D source columns over the target pair (j, j+1), 0-based
// column j; y0 and y1 point at the diagonals of the two target columns.
template <int D>
inline void pair_sweep(int m, int j, const double* const* src,
                       double* __restrict y0, double* __restrict y1)
{
    double a[D], b[D];
    for (int d = 0; d < D; ++d) {
        a[d] = src[d][j];      // X_k(j)
        b[d] = src[d][j + 1];  // X_k(j+1)
    }
    // Diagonal of column j, row j+1 of column j, diagonal of column j+1.
    double d0 = y0[0], e0 = y0[1], d1 = y1[0];
    for (int d = 0; d < D; ++d) {
        d0 = d0 - a[d] * a[d];
        e0 = e0 - b[d] * a[d];
        d1 = d1 - b[d] * b[d];
    }
    y0[0] = d0;
    y0[1] = e0;
    y1[0] = d1;

    // Rows j+2 .. m-1 of both columns.
    const double* __restrict s0 = src[0];
    const double* __restrict s1 = D > 1 ? src[1] : src[0];
    const double* __restrict s2 = D > 2 ? src[2] : src[0];
    const double* __restrict s3 = D > 3 ? src[3] : src[0];
    double* __restrict t0 = y0 - j;      // t0[r] = row r of column j
    double* __restrict t1 = y1 - j - 1;  // t1[r] = row r of column j+1
    for (int r = j + 2; r < m; ++r) {
        double u = t0[r];
        double v = t1[r];
        const double x0 = s0[r];
        u = u - x0 * a[0];
        v = v - x0 * b[0];
        if (D > 1) {
            const double x1 = s1[r];
            u = u - x1 * a[1];
            v = v - x1 * b[1];
        }
        if (D > 2) {
            const double x2 = s2[r];
            u = u - x2 * a[2];
            v = v - x2 * b[2];
        }
        if (D > 3) {
            const double x3 = s3[r];
            u = u - x3 * a[3];
            v = v - x3 * b[3];
        }
        t0[r] = u;
        t1[r] = v;
    }
}

}  // namespace

QUORVEX_WIDE_SIMD void mmpy4(const int& m_, const int& n_, const int& q_, const int* xpnt,
           const double* x, double* y, const int& ldy_)
{
    const int m = m_;
    const int n = n_;
    const int q = q_;
    const int ldy = ldy_;
    if (m < 1 || n < 1 || q < 1) return;
    const int t = q < m ? q : m;  // target columns updated

    // Target pairs (j, j+1), 0-based; yoff = start of target column j.
    long long yoff = 0;
    int j = 0;
    for (; j + 1 < t; j += 2) {
        double* y0 = y + yoff;
        double* y1 = y0 + (ldy - j);
        const double* src[4];
        int k = 0;
        for (; k + 4 <= n; k += 4) {
            for (int d = 0; d < 4; ++d) src[d] = x + (xpnt[k + d + 1] - m - 1);
            pair_sweep<4>(m, j, src, y0, y1);
        }
        const int rest = n - k;
        for (int d = 0; d < rest; ++d) src[d] = x + (xpnt[k + d + 1] - m - 1);
        if (rest == 3) pair_sweep<3>(m, j, src, y0, y1);
        else if (rest == 2) pair_sweep<2>(m, j, src, y0, y1);
        else if (rest == 1) pair_sweep<1>(m, j, src, y0, y1);
        yoff += static_cast<long long>(ldy - j) + (ldy - j - 1);
    }

    // Odd last target column: rows j+1 .. m through the column kernel.
    if (j < t) {
        const int rows = m - j;
        smxpy4(rows, n, y + yoff, xpnt, x);
    }
}

}  // namespace supernodal
