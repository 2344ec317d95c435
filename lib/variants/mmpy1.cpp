// mmpy1: block update kernel Y <- Y - X*X' on a lower trapezoid, one source
// column per sweep.
//
// Source column k (k = 1..n) contributes its last m stored values,
// X_k(r) = x(xpnt(k+1) - m + r - 1); target column j (j = 1..min(m,q))
// starts at y(1 + sum_{c<j}(ldy - c + 1)) and holds rows j..m. For each
// target column in turn, each source column in turn subtracts
// X_k(j)*X_k(r) from rows r = j..m, so every target value receives its
// products in ascending order of k, each rounded on its own (no fused
// multiply-add): the result equals mmpy4's bit for bit. Nothing changes when
// m, n or q is below 1. Source and target values must not overlap.
#include "variants/variants.h"

namespace supernodal {

void mmpy1(const int& m_, const int& n_, const int& q_, const int* xpnt,
           const double* x, double* y, const int& ldy_)
{
    const int m = m_;
    const int n = n_;
    const int q = q_;
    const int ldy = ldy_;
    if (m < 1 || n < 1 || q < 1) return;
    const int t = q < m ? q : m;  // target columns updated

    // Target column j (0-based) starts at y + yoff and holds rows j .. m-1.
    long long yoff = 0;
    for (int j = 0; j < t; ++j) {
        double* __restrict col = y + yoff - j;  // col[r] = row r of column j
        for (int k = 0; k < n; ++k) {
            const double* __restrict src = x + (xpnt[k + 1] - m - 1);  // src[r] = X_k(r)
            const double a = src[j];
            for (int r = j; r < m; ++r) col[r] = col[r] - src[r] * a;
        }
        yoff += ldy - j;
    }
}

}  // namespace supernodal
