// mydpotf2: unblocked dense Cholesky with replacement of bad pivots.
//
// Factors the symmetric n x n matrix A (column-major, leading dimension
// lda; only the triangle named by uplo, "L" or "U", is read and written) as
// L*L' ("L") or U'*U ("U"). A pivot that is <= 0 or NaN does not stop the
// factorization: it is stored as 1e64 and the rest of its column ("L") or
// row ("U") is scaled by 1e-64. info = the number of replaced pivots, or
// -k when argument k is wrong (then xerbla is called with "DPOTF2").
// Package convention: arguments by reference, no workspace, no state.
#ifndef QUORVEX_MYDPOTF2_H
#define QUORVEX_MYDPOTF2_H

namespace supernodal {

void mydpotf2(const char* uplo,  // in: "L" or "U" (first character, any case)
              const int& n,      // in: order of A
              double* a,         // in/out: A, overwritten by its factor
              const int& lda,    // in: leading dimension, >= max(1, n)
              int& info);        // out: replaced pivots, or -k for argument k

}  // namespace supernodal

#endif
