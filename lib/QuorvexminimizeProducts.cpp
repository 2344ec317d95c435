// Products with the standard-form block-angular matrix
//
//     A = [ N_1            ]        C = [ N_1 Θ_1 L_1ᵀ ]
//         [      ...       ]            [     ...      ]
//         [           N_k  ]            [ N_k Θ_k L_kᵀ ]
//         [ L_1 ... L_k  I ]
//
// and with the coupling block C of the arrow-shaped normal matrix A Θ Aᵀ,
// which is never formed: Θ_b is applied between the two block products.
// min_schur_coupling applies Cᵀ B⁻¹ C (B = diag(N_b Θ_b N_bᵀ), factored)
// in one parallel region, the product of the conjugate gradient.
// Per-block work runs in OpenMP loops over the blocks, handed out
// dynamically; each block writes only its own slices, and every sum over
// blocks into the linking rows is formed serially, in block order, after the
// loop, so the results are bit-identical for any thread count. Short loops
// over the linking rows run serially. Inside a region the matrices are only
// read: a GENERAL block holding only triplets, which a product would convert,
// is converted to its row-wise form serially beforehand. Workspace:
// col_work1 and col_work2, over all block columns (block b uses the slice at
// varOffset[b]). The matrix products raise ERR_NOT_FOR_MATRIX_TYPE for an
// unknown storage type; an error inside a region is rethrown after it.
#include <omp.h>

#include "ErrorGuard.h"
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

// Runs body(b) for every block b in a parallel loop handed out dynamically;
// the first error is rethrown on the calling thread.
template <class Body>
void for_each_block(int k, Body body) {
    quorvex::ParallelErrors errors;
#pragma omp parallel for schedule(dynamic)
    for (int b = 0; b < k; ++b) {
        if (errors.failed()) continue;
        errors.run([&] { body(b); });
    }
    errors.rethrow();
}

}  // namespace

void Quorvex::min_Ax(double* yout, const double* xin) {
    prepare_blocks(*this);
    const int k = numBlocks;
    const int nL = numLinkCons;

    // block rows: y_b = N_b x_b
    for_each_block(k, [&](int b) {
        MatrixQuorvex& Nb = sameN ? N[0] : N[b];
        Nb.mul_Mv(yout + consOffset[b], xin + varOffset[b], 0);
    });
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
    for (int j = 0; j < nL; ++j) yL[j] += slack[j];

    for (int i = 0; i < num_inactive_lnk; ++i) yL[inactive_lnk_list[i]] = 0.0;
}

void Quorvex::min_Aty(double* yout, const double* xin) {
    prepare_blocks(*this);
    const int k = numBlocks;
    const int nL = numLinkCons;
    const double* xL = xin + numBlockCons;

    // block columns: y_b = N_bᵀ x_B(b) + L_bᵀ x_L
    for_each_block(k, [&](int b) {
        MatrixQuorvex& Nb = sameN ? N[0] : N[b];
        double* yb = yout + varOffset[b];
        Nb.mul_Mtv(yb, xin + consOffset[b], 0, 0);
        if (nL > 0) {
            MatrixQuorvex& Lb = sameL ? L[0] : L[b];
            Lb.add_mul_Mtv(yb, xL, b, varOffset[b + 1] - varOffset[b]);
        }
    });

    // slack columns
    double* ys = yout + numBlockVars;
    for (int j = 0; j < nL; ++j) ys[j] = xL[j];
}

namespace {

// w_b = Θ_b L_bᵀ v over block b's columns; with a shared linking matrix
// (not SPLITTING) Lᵀ v was formed once into shared_Ltv.
inline void scaled_Ltv(Quorvex& p, bool shared, const double* shared_Ltv, const double* v,
                       int b, double* wb) {
    const int ncols = p.varOffset[b + 1] - p.varOffset[b];
    const double* theta = p.Theta + p.varOffset[b];
    if (shared) {
        for (int j = 0; j < ncols; ++j) wb[j] = theta[j] * shared_Ltv[j];
    } else {
        MatrixQuorvex& Lb = p.sameL ? p.L[0] : p.L[b];
        Lb.mul_Mtv(wb, v, b, ncols);
        for (int j = 0; j < ncols; ++j) wb[j] *= theta[j];
    }
}

// w_b = Θ_b N_bᵀ v_b over block b's columns, v_b over its rows.
inline void scaled_Ntv(Quorvex& p, const double* vb, int b, double* wb) {
    MatrixQuorvex& Nb = p.sameN ? p.N[0] : p.N[b];
    const int ncols = p.varOffset[b + 1] - p.varOffset[b];
    const double* theta = p.Theta + p.varOffset[b];
    Nb.mul_Mtv(wb, vb, 0, 0);
    for (int j = 0; j < ncols; ++j) wb[j] *= theta[j];
}

// out = sum_b L_b w_b over all linking rows, in block order (w_b the slice
// of w at varOffset[b]); deactivated linking rows are zeroed.
void sum_linking_rows(Quorvex& p, const double* w, double* out) {
    for (int j = 0; j < p.numLinkCons; ++j) out[j] = 0.0;
    for (int b = 0; b < p.numBlocks; ++b) {
        MatrixQuorvex& Lb = p.sameL ? p.L[0] : p.L[b];
        Lb.add_mul_Mv(out, w + p.varOffset[b], b);
    }
    for (int i = 0; i < p.num_inactive_lnk; ++i) out[p.inactive_lnk_list[i]] = 0.0;
}

// out_b = N_b w_b with w_b = Θ_b L_bᵀ v left in col_work1's slice of block
// b: block b's part of C v.
inline void block_Cv(Quorvex& p, bool shared, const double* v, int b, double* out_b) {
    double* wb = p.col_work1 + p.varOffset[b];
    scaled_Ltv(p, shared, p.col_work2, v, b, wb);
    (p.sameN ? p.N[0] : p.N[b]).mul_Mv(out_b, wb, 0);
}

// A shared linking matrix (not SPLITTING, whose part differs per block) is
// multiplied once for all blocks: col_work2 = L_0ᵀ v. Returns whether it was.
bool shared_Ltv(Quorvex& p, const double* v) {
    const bool shared = p.sameL && p.L[0].type != SPLITTING;
    if (shared) p.L[0].mul_Mtv(p.col_work2, v, 0, p.varOffset[1] - p.varOffset[0]);
    return shared;
}

}  // namespace

void Quorvex::min_Cv(double* v, double* out) {
    const int k = numBlocks;
    if (L == nullptr) {  // no linking rows: C is zero
        for (int i = 0; i < numBlockCons; ++i) out[i] = 0.0;
        return;
    }
    prepare_blocks(*this);
    const bool shared = shared_Ltv(*this, v);
    for_each_block(k, [&](int b) { block_Cv(*this, shared, v, b, out + consOffset[b]); });
}

void Quorvex::min_Ctv(double* v, double* out) {
    const int k = numBlocks;
    const int nL = numLinkCons;
    if (L == nullptr) {
        for (int j = 0; j < nL; ++j) out[j] = 0.0;
        return;
    }
    prepare_blocks(*this);
    for_each_block(k, [&](int b) {
        scaled_Ntv(*this, v + consOffset[b], b, col_work1 + varOffset[b]);
    });
    sum_linking_rows(*this, col_work1, out);
}

void Quorvex::min_schur_coupling(const double* v, double* out, double* rows) {
    const int k = numBlocks;
    if (L == nullptr) {
        for (int j = 0; j < numLinkCons; ++j) out[j] = 0.0;
        return;
    }
    prepare_blocks(*this);
    const bool shared = shared_Ltv(*this, v);
    // per block: t_b = (N_b Θ_b N_bᵀ)⁻¹ N_b Θ_b L_bᵀ v, then Θ_b N_bᵀ t_b
    for_each_block(k, [&](int b) {
        double* tb = rows + consOffset[b];
        block_Cv(*this, shared, v, b, tb);
        (sameN ? N[0] : N[b]).numeric_solve_MMt(tb, sameN ? b : 0);
        scaled_Ntv(*this, tb, b, col_work1 + varOffset[b]);
    });
    sum_linking_rows(*this, col_work1, out);
}
