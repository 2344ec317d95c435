// Enumerations shared by the matrix blocks and their factor objects.
#ifndef QUORVEX_QUORVEXTYPES_H
#define QUORVEX_QUORVEXTYPES_H

// Storage type of a matrix block.
enum TYPE_MATRIX : int {
    GENERAL = 0,
    NETWORK = 1,
    IDENTITY = 2,
    DIAGONAL = 3,
    IDTY_IDTY = 4,
    DIAG_DIAG = 5,
    GEN_SYM_UPTR = 6,
    SPLITTING = 7,
    TRIDIAG_SHIFTED = 8,
    DENSE_DIAG_DIAG = 9
};

// Orientation of a network (node-arc incidence) block.
enum TYPE_ORIENTATION : int { ORIENTED = 0, NONORIENTED = 1 };

// Back end of the sparse factorizations. CHOLMOD is declared only: every
// sparse operation that would use it raises ERR_CHOLMOD_NOT_IMPLEMENTED.
enum CHOL_SOLVER : int { SPRSBLKLLT = 0, CHOLMOD = 1 };

// Who applies the fill-reducing permutation in a sparse solve.
enum WHO_PERMUTES : int { CHOL_PERMUTES = 0, CALLER_PERMUTES = 1 };

#endif
