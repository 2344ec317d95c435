// mydpotf2: unblocked dense Cholesky with pivot replacement, in the form of
// the reference LAPACK dpotf2 (see mydpotf2.h). Column j: its pivot from a
// BLAS ddot over the part already factored, the rest of the column updated
// by one BLAS dgemv and scaled by the package's own dscal.
#include "mydpotf2.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "supernodal.h"

extern "C" {
// BLAS and LAPACK, reference Fortran interface (trailing hidden string
// lengths; LOGICAL results as int).
int lsame_(const char* ca, const char* cb, std::size_t ca_len, std::size_t cb_len);
void xerbla_(const char* srname, const int* info, std::size_t srname_len);
double ddot_(const int* n, const double* x, const int* incx, const double* y,
             const int* incy);
void dgemv_(const char* trans, const int* m, const int* n, const double* alpha,
            const double* a, const int* lda, const double* x, const int* incx,
            const double* beta, double* y, const int* incy, std::size_t trans_len);
int disnan_(const double* din);
}

namespace supernodal {

namespace {
// Stored in place of a pivot <= 0 or NaN; the rest of its column is scaled
// by its inverse.
constexpr double PIVOT_REPLACEMENT = 1e64;
}  // namespace

void mydpotf2(const char* uplo, const int& n, double* a, const int& lda, int& info) {
    // Check the arguments.
    info = 0;
    const bool upper = lsame_(uplo, "U", 1, 1) != 0;
    if (!upper && lsame_(uplo, "L", 1, 1) == 0)
        info = -1;
    else if (n < 0)
        info = -2;
    else if (lda < std::max(1, n))
        info = -4;
    if (info != 0) {
        const int arg = -info;
        xerbla_("DPOTF2", &arg, 6);
        return;
    }
    if (n == 0) return;

    const int one = 1;
    const double minus_one = -1.0, plus_one = 1.0;
    const std::size_t ld = static_cast<std::size_t>(lda);
    auto A = [a, ld](int i, int j) -> double& { return a[i + ld * j]; };  // 0-based
    int replaced = 0;
    for (int j = 0; j < n; ++j) {
        // Pivot: A(j,j) minus the squares of the factored part of row (column) j.
        double ajj = upper ? A(j, j) - ddot_(&j, &A(0, j), &one, &A(0, j), &one)
                           : A(j, j) - ddot_(&j, &A(j, 0), &lda, &A(j, 0), &lda);
        if (ajj <= 0.0 || disnan_(&ajj)) {
            ++replaced;
            ajj = PIVOT_REPLACEMENT;
        } else {
            ajj = std::sqrt(ajj);
        }
        A(j, j) = ajj;
        if (j == n - 1) break;

        // Update the rest of column (row) j by the factored part, then scale.
        const int rest = n - j - 1;
        const double scale = 1.0 / ajj;
        if (upper) {
            dgemv_("Transpose", &j, &rest, &minus_one, &A(0, j + 1), &lda, &A(0, j), &one,
                   &plus_one, &A(j, j + 1), &lda, 9);
            for (int k = j + 1; k < n; ++k) A(j, k) *= scale;  // row: stride lda
        } else {
            dgemv_("No transpose", &rest, &j, &minus_one, &A(j + 1, 0), &lda, &A(j, 0), &lda,
                   &plus_one, &A(j + 1, j), &one, 12);
            dscal(rest, scale, &A(j + 1, j));
        }
    }
    info = replaced;
}

}  // namespace supernodal
