// mydsyrkth: symmetric rank-k update with a diagonal weight,
//   C := alpha*A*diag(theta)*A' + beta*C   (trans "N", A is n x k), or
//   C := alpha*A'*diag(theta)*A + beta*C   (trans "T" or "C", A is k x n),
// the BLAS DSYRK with the weight theta(1..k) added. Only the triangle of C
// named by uplo ("U" or "L", either case), diagonal included, is read and
// written. Matrices are column-major with leading dimensions lda and ldc.
// Bad arguments are reported through the BLAS error handler xerbla with the
// routine name "DSYRK " and the argument number (1 uplo, 2 trans, 3 n,
// 4 k, 7 lda, 10 ldc, the first failing one), and nothing else is done.
// The comparisons of alpha and beta with 0 and 1 are exact; theta is not
// read when k is 0. No workspace.
#include <algorithm>
#include <cstddef>

#include "variants/variants.h"

extern "C" {
// BLAS, reference Fortran interface (trailing hidden string lengths;
// LOGICAL result as int).
int lsame_(const char* ca, const char* cb, std::size_t ca_len, std::size_t cb_len);
void xerbla_(const char* srname, const int* info, std::size_t srname_len);
}

namespace supernodal {

void mydsyrkth(const char* uplo, const char* trans, const int& n, const int& k,
               const double& alpha, const double* a, const int& lda,
               const double& beta, double* c, const int& ldc, const double* theta)
{
    // Check the arguments.
    const bool notrans = lsame_(trans, "N", 1, 1) != 0;
    const int nrowa = notrans ? n : k;
    const bool upper = lsame_(uplo, "U", 1, 1) != 0;
    int info = 0;
    if (!upper && lsame_(uplo, "L", 1, 1) == 0)
        info = 1;
    else if (!notrans && lsame_(trans, "T", 1, 1) == 0 && lsame_(trans, "C", 1, 1) == 0)
        info = 2;
    else if (n < 0)
        info = 3;
    else if (k < 0)
        info = 4;
    else if (lda < std::max(1, nrowa))
        info = 7;
    else if (ldc < std::max(1, n))
        info = 10;
    if (info != 0) {
        xerbla_("DSYRK ", &info, 6);
        return;
    }

    // Quick return.
    if (n == 0 || ((alpha == 0.0 || k == 0) && beta == 1.0)) return;

    const std::size_t ldA = static_cast<std::size_t>(lda);
    const std::size_t ldC = static_cast<std::size_t>(ldc);
    // Column j of C's triangle: rows lo(j) .. hi(j), 0-based.
    auto lo = [upper](int j) { return upper ? 0 : j; };
    auto hi = [upper, n](int j) { return upper ? j : n - 1; };

    // alpha = 0: only the scaling by beta.
    if (alpha == 0.0) {
        for (int j = 0; j < n; ++j) {
            double* cj = c + ldC * j;
            if (beta == 0.0)
                for (int i = lo(j); i <= hi(j); ++i) cj[i] = 0.0;
            else
                for (int i = lo(j); i <= hi(j); ++i) cj[i] = beta * cj[i];
        }
        return;
    }

    if (notrans) {
        // C := alpha*A*diag(theta)*A' + beta*C, one column of C at a time.
        for (int j = 0; j < n; ++j) {
            double* cj = c + ldC * j;
            if (beta == 0.0) {
                for (int i = lo(j); i <= hi(j); ++i) cj[i] = 0.0;
            } else if (beta != 1.0) {
                for (int i = lo(j); i <= hi(j); ++i) cj[i] = beta * cj[i];
            }
            for (int l = 0; l < k; ++l) {
                const double* al = a + ldA * l;
                if (al[j] != 0.0) {
                    const double temp = (alpha * al[j]) * theta[l];
                    for (int i = lo(j); i <= hi(j); ++i) cj[i] += temp * al[i];
                }
            }
        }
    } else {
        // C := alpha*A'*diag(theta)*A + beta*C, one inner product per entry.
        for (int j = 0; j < n; ++j) {
            double* cj = c + ldC * j;
            const double* aj = a + ldA * j;
            for (int i = lo(j); i <= hi(j); ++i) {
                const double* ai = a + ldA * i;
                double temp = 0.0;
                for (int l = 0; l < k; ++l) temp += (ai[l] * aj[l]) * theta[l];
                cj[i] = beta == 0.0 ? alpha * temp : alpha * temp + beta * cj[i];
            }
        }
    }
}

}  // namespace supernodal
