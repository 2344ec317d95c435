// Products with the standard-form block-angular matrix
//
//     A = [ N_1            ]        C = [ N_1 Θ_1 L_1ᵀ ]
//         [      ...       ]            [     ...      ]
//         [           N_k  ]            [ N_k Θ_k L_kᵀ ]
//         [ L_1 ... L_k  I ]
//
// and with the coupling block C of the arrow-shaped normal matrix A Θ Aᵀ,
// which is never formed: Θ_b is applied between the two block products.
// Per-block work runs in OpenMP regions over the blocks, statically split
// into contiguous ranges; every sum over blocks into the linking rows is
// formed serially, in block order, after the region, so the results are
// bit-identical for any thread count. Inside a region the matrices are only
// read: a GENERAL block holding only triplets, which a product would convert,
// is converted to its row-wise form serially beforehand. Workspace:
// col_work1 and col_work2 (block b uses the slice at varOffset[b] when more
// than one thread may run, else the vectors from their start). The matrix
// products raise ERR_NOT_FOR_MATRIX_TYPE for an unknown storage type; an
// exception inside a parallel region ends the process.
#include <omp.h>

#include "Quorvex.h"

namespace {

// A GENERAL block whose only general form is its triplets.
bool triplets_only(const MatrixQuorvex& M) {
    return M.type == GENERAL && M.is_ija && !M.is_rowwise && !M.is_colwise;
}

}  // namespace

void Quorvex::min_static_range(int count, int& first, int& last) {
    const int T = omp_get_num_threads();
    const int t = omp_get_thread_num();
    const int q = count / T;
    const int extra = count % T;
    first = t * q + (t < extra ? t : extra);
    last = first + q + (t < extra ? 1 : 0);
}

namespace {

// Converts, serially, every block and linking matrix that a product would
// otherwise convert inside a parallel region.
void prepare_blocks(Quorvex& p) {
    const int nN = p.sameN ? 1 : p.numBlocks;
    for (int b = 0; b < nN; ++b)
        if (triplets_only(p.N[b])) p.N[b].ija_to_rowwise();
    if (p.L == nullptr) return;
    const int nL = p.sameL ? 1 : p.numBlocks;
    for (int b = 0; b < nL; ++b)
        if (triplets_only(p.L[b])) p.L[b].ija_to_rowwise();
}

// Block b's slice of a column work vector.
inline double* work_slice(double* work, const int* varOffset, bool sliced, int b) {
    return sliced ? work + varOffset[b] : work;
}

}  // namespace

void Quorvex::min_Ax(double* yout, const double* xin) {
    prepare_blocks(*this);
    const int k = numBlocks;
    const int nL = numLinkCons;

    // block rows: y_b = N_b x_b
#pragma omp parallel
    {
        int first, last;
        min_static_range(k, first, last);
        for (int b = first; b < last; ++b) {
            MatrixQuorvex& Nb = sameN ? N[0] : N[b];
            Nb.mul_Mv(yout + consOffset[b], xin + varOffset[b], 0);
        }
    }
    if (nL == 0) return;

    // linking rows: y_L = sum_b L_b x_b, in block order
    double* yL = yout + numBlockCons;
    L[0].mul_Mv(yL, xin + varOffset[0], 0);
    for (int b = 1; b < k; ++b) {
        MatrixQuorvex& Lb = sameL ? L[0] : L[b];
        Lb.add_mul_Mv(yL, xin + varOffset[b], b);
    }

    // slack columns
    const double* slack = xin + numBlockVars;
#pragma omp parallel
    {
        int first, last;
        min_static_range(nL, first, last);
        for (int j = first; j < last; ++j) yL[j] += slack[j];
    }

    for (int i = 0; i < num_inactive_lnk; ++i) yL[inactive_lnk_list[i]] = 0.0;
}

void Quorvex::min_Aty(double* yout, const double* xin) {
    prepare_blocks(*this);
    const int k = numBlocks;
    const int nL = numLinkCons;
    const double* xL = xin + numBlockCons;

    // block columns: y_b = N_bᵀ x_B(b) + L_bᵀ x_L
#pragma omp parallel
    {
        int first, last;
        min_static_range(k, first, last);
        for (int b = first; b < last; ++b) {
            MatrixQuorvex& Nb = sameN ? N[0] : N[b];
            double* yb = yout + varOffset[b];
            Nb.mul_Mtv(yb, xin + consOffset[b], 0, 0);
            if (nL > 0) {
                MatrixQuorvex& Lb = sameL ? L[0] : L[b];
                Lb.add_mul_Mtv(yb, xL, b, varOffset[b + 1] - varOffset[b]);
            }
        }
    }

    // slack columns
    double* ys = yout + numBlockVars;
#pragma omp parallel
    {
        int first, last;
        min_static_range(nL, first, last);
        for (int j = first; j < last; ++j) ys[j] = xL[j];
    }
}

void Quorvex::min_Cv(double* v, double* out) {
    const int k = numBlocks;
    if (L == nullptr) {  // no linking rows: C is zero
        for (int i = 0; i < numBlockCons; ++i) out[i] = 0.0;
        return;
    }
    prepare_blocks(*this);
    const bool sliced = omp_get_max_threads() != 1;

    // A shared linking matrix is multiplied once for all blocks; a SPLITTING
    // link has a different part per block.
    const bool shared = sameL && L[0].type != SPLITTING;
    if (shared) L[0].mul_Mtv(col_work2, v, 0, varOffset[1] - varOffset[0]);

#pragma omp parallel
    {
        int first, last;
        min_static_range(k, first, last);
        for (int b = first; b < last; ++b) {
            MatrixQuorvex& Nb = sameN ? N[0] : N[b];
            const int ncols = varOffset[b + 1] - varOffset[b];
            const double* theta = Theta + varOffset[b];
            double* wb = work_slice(col_work1, varOffset, sliced, b);
            if (shared) {
                for (int j = 0; j < ncols; ++j) wb[j] = theta[j] * col_work2[j];
            } else {
                MatrixQuorvex& Lb = sameL ? L[0] : L[b];
                Lb.mul_Mtv(wb, v, b, ncols);
                for (int j = 0; j < ncols; ++j) wb[j] *= theta[j];
            }
            Nb.mul_Mv(out + consOffset[b], wb, 0);
        }
    }
}

void Quorvex::min_Ctv(double* v, double* out) {
    const int k = numBlocks;
    const int nL = numLinkCons;
    for (int j = 0; j < nL; ++j) out[j] = 0.0;
    if (L == nullptr) return;
    prepare_blocks(*this);

    // w_b = Θ_b N_bᵀ v_B(b)
    auto scaled_Ntv = [this, v](int b, double* wb) {
        MatrixQuorvex& Nb = sameN ? N[0] : N[b];
        const int ncols = varOffset[b + 1] - varOffset[b];
        const double* theta = Theta + varOffset[b];
        Nb.mul_Mtv(wb, v + consOffset[b], 0, 0);
        for (int j = 0; j < ncols; ++j) wb[j] *= theta[j];
    };

    if (omp_get_max_threads() != 1) {
#pragma omp parallel
        {
            int first, last;
            min_static_range(k, first, last);
            for (int b = first; b < last; ++b) scaled_Ntv(b, col_work1 + varOffset[b]);
        }
        // out = sum_b L_b w_b, in block order
        for (int b = 0; b < k; ++b) {
            MatrixQuorvex& Lb = sameL ? L[0] : L[b];
            Lb.add_mul_Mv(out, col_work1 + varOffset[b], b);
        }
    } else {
        for (int b = 0; b < k; ++b) {
            scaled_Ntv(b, col_work1);
            MatrixQuorvex& Lb = sameL ? L[0] : L[b];
            Lb.add_mul_Mv(out, col_work1, b);
        }
    }

    for (int i = 0; i < num_inactive_lnk; ++i) out[inactive_lnk_list[i]] = 0.0;
}
