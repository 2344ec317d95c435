// Factorization entries of a matrix block: the solver's only way into the
// factor object `chol`.
//
// numeric_fact_MMt factors M*Theta*M' of the block into a slot (theta is the
// block's part of Theta, one value per column), numeric_fact_M factors the
// block itself (the solver's symmetric work matrices D and Theta0); the
// solves use the factor made last in the slot. The first factorization of a
// kind makes the symbolic step for all num_sharing slots. A block with no
// rows is skipped. A storage type without the operation raises code 48.
//
// Concurrency: when several blocks share this matrix, symbolic_fact_MMt
// must run once before their factorizations run in parallel; afterwards
// numeric_fact_MMt and numeric_solve_MMt of different slots may run at the
// same time.
#include "ExceptionQuorvex.h"
#include "MatrixQuorvex.h"

void MatrixQuorvex::symbolic_fact_MMt(CHOL_SOLVER solver) {
    if (m < 1 || chol.sym_MMt_done) return;
    // A failed earlier attempt, or a symbolic step of M, may have left arrays
    // in the factor object: reset frees them.
    chol.reset(solver, type, orientation);
    switch (type) {
        case GENERAL:
            if (!is_rowwise) native_to_general(false, -1, -1);
            chol.symbolic_fact_MMt_general(m, n, nz, icola, inirowa, a, num_sharing);
            break;
        case NETWORK:
            chol.symbolic_fact_MMt_network(num_nodes, num_arcs, src_node, dst_node,
                                           num_sharing);
            break;
        case IDENTITY:
        case IDTY_IDTY:
            chol.symbolic_fact_MMt(m, num_sharing);
            break;
        case DIAGONAL:
            chol.symbolic_fact_MMt(m, diag1, num_sharing);
            break;
        case DIAG_DIAG:
            chol.symbolic_fact_MMt(m, diag1, diag2, num_sharing);
            break;
        case DENSE_DIAG_DIAG:
            chol.symbolic_fact_MMt(m, num_dense_cols, num_sharing, dense, has_diag1, has_diag2,
                                   diag1_vec, diag2_vec, diag1_scalar, diag2_scalar);
            break;
        default:
            QUORVEX_THROW(ERR_NOT_FOR_MATRIX_TYPE, "MatrixQuorvex");
    }
    chol.sym_MMt_done = true;
}

void MatrixQuorvex::numeric_fact_MMt(CHOL_SOLVER solver, double* theta, int slot) {
    if (m < 1) return;
    if (!chol.sym_MMt_done) symbolic_fact_MMt(solver);
    chol.numeric_fact_MMt(theta, slot);
}

void MatrixQuorvex::numeric_solve_MMt(double* x, int slot) {
    if (m < 1) return;
    chol.numeric_solve_MMt(x, slot);
}

void MatrixQuorvex::numeric_fact_M(CHOL_SOLVER solver) {
    if (m < 1) return;
    if (!chol.sym_M_done) {
        chol.reset(solver, type, orientation);  // frees what an earlier step left
        switch (type) {
            case IDENTITY:
                break;
            case DIAGONAL:
                chol.symbolic_fact_M(m);
                break;
            case GEN_SYM_UPTR:
                // No conversion builds this form: native_to_general refuses
                // the type with code 48.
                if (!is_rowwise) native_to_general(false, -1, -1);
                if (!is_rowwise) QUORVEX_THROW(ERR_NOT_FOR_MATRIX_TYPE, "MatrixQuorvex");
                chol.symbolic_fact_M_general(m, nz, icola, inirowa);
                break;
            case TRIDIAG_SHIFTED:
                chol.symbolic_fact_M(m, shift);
                break;
            default:
                QUORVEX_THROW(ERR_NOT_FOR_MATRIX_TYPE, "MatrixQuorvex");
        }
        chol.sym_M_done = true;
    }
    switch (type) {
        case IDENTITY:
            break;
        case DIAGONAL:
            chol.numeric_fact_M(diag1, nullptr);
            break;
        case GEN_SYM_UPTR:
            chol.numeric_fact_M(a, nullptr);
            break;
        case TRIDIAG_SHIFTED:
            chol.numeric_fact_M(tridiag_diag, tridiag_offdiag);
            break;
        default:
            QUORVEX_THROW(ERR_NOT_FOR_MATRIX_TYPE, "MatrixQuorvex");
    }
}

void MatrixQuorvex::numeric_solve_M(double* x) {
    if (m < 1) return;
    chol.numeric_solve_M(x);
}
