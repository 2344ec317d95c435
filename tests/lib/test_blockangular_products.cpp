// Products with the block-angular matrix A and its coupling block C,
// checked against A assembled densely in the test from the same entries,
// for shared and unshared blocks of several storage types and each kind of
// link, and checked to be bit-identical for 1, 2, 3 and 8 threads; the
// product Cᵀ B⁻¹ C v of the conjugate gradient against a dense solve.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numeric>
#include <ostream>
#include <random>
#include <vector>

#include "Quorvex.h"
#include "matrix_reference.h"

namespace {

using matref::Dense;
using matref::splitting_part;

// Entries are drawn row by row, and a value is taken from gen only where keep succeeds, so the
// data depend on the state of gen on entry. The builders of a Problem share one generator, so an
// added or removed draw changes every matrix made after it. A row can come out entirely zero,
// which dense_products allows for in its pivots.
Dense random_sparse(int m, int n, std::mt19937& gen) {
    std::uniform_real_distribution<double> val(-2.0, 2.0);
    std::bernoulli_distribution keep(0.5);
    Dense d(m, n);
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j)
            if (keep(gen)) d.at(i, j) = val(gen);
    return d;
}

enum class Form { TRIPLETS, ROWWISE, COLWISE };

// A GENERAL block holding the nonzeros of d in one general form; triplets
// are stored in a shuffled order.
void make_general(MatrixQuorvex& M, const Dense& d, Form form, std::mt19937& gen) {
    // The nonzeros are first gathered as three parallel lists in the order the chosen form needs,
    // then copied into the arrays handed out by the matrix.
    std::vector<int> ri, ci;
    std::vector<double> vals;
    // The column-wise form needs its entries grouped by column, because the starts computed below
    // only describe consecutive runs. Row order serves the other two forms.
    if (form == Form::COLWISE) {
        for (int j = 0; j < d.n; ++j)
            for (int i = 0; i < d.m; ++i)
                if (d.at(i, j) != 0.0) { ri.push_back(i); ci.push_back(j); vals.push_back(d.at(i, j)); }
    } else {
        for (int i = 0; i < d.m; ++i)
            for (int j = 0; j < d.n; ++j)
                if (d.at(i, j) != 0.0) { ri.push_back(i); ci.push_back(j); vals.push_back(d.at(i, j)); }
    }
    const int nz = static_cast<int>(vals.size());
    if (form == Form::TRIPLETS) {
        // One permutation is shuffled and applied to all three arrays, so each value keeps its own
        // row and column.
        std::vector<int> perm(nz);
        std::iota(perm.begin(), perm.end(), 0);
        std::shuffle(perm.begin(), perm.end(), gen);
        int *irowa, *icola;
        double* a;
        M.create_general_matrix_format_ija(d.m, d.n, nz, irowa, icola, a);
        for (int p = 0; p < nz; ++p) {
            irowa[p] = ri[perm[p]];
            icola[p] = ci[perm[p]];
            a[p] = vals[perm[p]];
        }
    } else if (form == Form::ROWWISE) {
        int *inirowa, *icola;
        double* a;
        M.create_general_matrix_row_wise(d.m, d.n, nz, inirowa, icola, a);
        // Row i is counted in inirowa[i + 1], so the running sum afterwards turns counts into
        // starts. Rows with 2, 0 and 3 entries give 0 2 0 3 and then 0 2 2 5; the last element is
        // nz.
        std::fill(inirowa, inirowa + d.m + 1, 0);
        for (int p = 0; p < nz; ++p) {
            ++inirowa[ri[p] + 1];
            icola[p] = ci[p];
            a[p] = vals[p];
        }
        for (int i = 0; i < d.m; ++i) inirowa[i + 1] += inirowa[i];
    } else {
        int *inicola, *irowa;
        double* a;
        M.create_general_matrix_column_wise(d.m, d.n, nz, inicola, irowa, a);
        // The same counting as in the row-wise form, here by column; it is right only because the
        // entries were gathered column by column.
        std::fill(inicola, inicola + d.n + 1, 0);
        for (int p = 0; p < nz; ++p) {
            ++inicola[ci[p] + 1];
            irowa[p] = ri[p];
            a[p] = vals[p];
        }
        for (int j = 0; j < d.n; ++j) inicola[j + 1] += inicola[j];
    }
}

// Node-arc incidence block on num_nodes nodes (last node's row left out).
Dense make_network(MatrixQuorvex& M, int num_arcs, int num_nodes, bool oriented,
                   std::mt19937& gen) {
    std::uniform_int_distribution<int> node(0, num_nodes - 1);
    int *src, *dst;
    M.create_network_matrix(num_arcs, num_nodes, src, dst, oriented);
    // An arc without orientation takes two columns, i and num_arcs + i, the second being the
    // negative of the first. With 3 arcs on 3 nodes the dense block is 2 x 6.
    Dense d(num_nodes - 1, oriented ? num_arcs : 2 * num_arcs);
    for (int i = 0; i < num_arcs; ++i) {
        src[i] = node(gen);
        // The head is redrawn until it differs from the tail, since +1 and -1 in the same row
        // would cancel to a zero column. The loop ends only if num_nodes is at least 2.
        do dst[i] = node(gen); while (dst[i] == src[i]);
        // The last node has index d.m and no row, so an arc touching it leaves a single entry in
        // its column; without these tests at() would be called past the last row.
        if (src[i] < d.m) d.at(src[i], i) += 1.0;
        if (dst[i] < d.m) d.at(dst[i], i) -= 1.0;
        if (!oriented) {
            if (dst[i] < d.m) d.at(dst[i], num_arcs + i) += 1.0;
            if (src[i] < d.m) d.at(src[i], num_arcs + i) -= 1.0;
        }
    }
    return d;
}

Dense make_diagonal(MatrixQuorvex& M, int size, std::mt19937& gen) {
    std::uniform_real_distribution<double> val(0.5, 3.0);
    double* diag;
    M.create_diagonal_matrix(size, diag);
    Dense d(size, size);
    // One draw goes to both the library's array and the dense copy. The range stays above zero, so
    // no row of this block is empty.
    for (int i = 0; i < size; ++i) d.at(i, i) = diag[i] = val(gen);
    return d;
}

Dense make_idty_idty(MatrixQuorvex& M, int size) {
    M.create_idty_idty_matrix(size);
    Dense d(size, 2 * size);
    for (int i = 0; i < size; ++i) d.at(i, i) = d.at(i, size + i) = 1.0;
    return d;
}

// The matrix is size x 2 size, so a caller that starts from a block width has to pass half of it,
// and that width must be even.
Dense make_diag_diag(MatrixQuorvex& M, int size, std::mt19937& gen) {
    std::uniform_real_distribution<double> val(-3.0, 3.0);
    double *d1, *d2;
    M.create_diag_diag_matrix(size, d1, d2);
    Dense d(size, 2 * size);
    for (int i = 0; i < size; ++i) {
        d.at(i, i) = d1[i] = val(gen);
        d.at(i, size + i) = d2[i] = val(gen);
    }
    return d;
}

// [F D1 D2] with D1 a vector and D2 = 2.5 I.
Dense make_dense_diag_diag(MatrixQuorvex& M, int m, int c, std::mt19937& gen) {
    std::uniform_real_distribution<double> val(-1.0, 1.0);
    double *F, *d1, *d2;
    // Only F and d1 are filled by the test. The second diagonal comes from the scalar 2.5 passed
    // here, which the dense copy below repeats and which must be changed in both places.
    M.create_dense_diag_diag_matrix(m, c, F, true, true, d1, d2, 0.0, 2.5);
    Dense d(m, c + 2 * m);
    for (int j = 0; j < c; ++j)
        for (int r = 0; r < m; ++r) d.at(r, j) = F[j * m + r] = val(gen);
    for (int r = 0; r < m; ++r) {
        d.at(r, c + r) = d1[r] = val(gen);
        d.at(r, c + m + r) = 2.5;
    }
    return d;
}

enum class Blocks { GENERAL_FORMS, SHARED_TRIPLETS, SPECIAL_TYPES, SAME_WIDTH_GENERAL };
// The numeric values of Blocks and Link enter the seed in Problem, so reordering the enumerators
// changes the random data of the cases.
enum class Link { NONE, GENERAL_EACH, GENERAL_SHARED, SPLITTING, DIAG_DIAG_SHARED };

// Not every pair of blocks and link fits. A shared general or diagonal link needs blocks of one
// width, even for the diagonal one, and the splitting link on columns 0 to 1 needs at least two
// columns in each block.
struct Case {
    const char* name;
    int k;
    Blocks blocks;
    Link link;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// One block-angular problem: the library objects and the dense A.
struct Problem {
    int k = 0, l = 0;
    // p is given raw pointers to these arrays. Members are destroyed in reverse order, so with N
    // and L declared before p the matrices outlive the solver object.
    std::unique_ptr<MatrixQuorvex[]> N, L;
    std::vector<Dense> Nd, Ld;  // per block N_b and L_b (l x n_b)
    Dense A;
    Quorvex p;

    explicit Problem(const Case& cs) : k(cs.k) {
        // The seed depends on the case alone, so a failure repeats. For k = 7 with GENERAL_FORMS
        // (0) and GENERAL_EACH (1) it is 1234 + 119 + 5 + 0 = 1358.
        std::mt19937 gen(1234 + cs.k * 17 + static_cast<int>(cs.link) * 5 +
                         static_cast<int>(cs.blocks));
        bool sameN = false;
        Nd.resize(k);
        switch (cs.blocks) {
            case Blocks::GENERAL_FORMS: {
                N.reset(new MatrixQuorvex[k]);
                const Form forms[] = {Form::TRIPLETS, Form::ROWWISE, Form::COLWISE};
                for (int b = 0; b < k; ++b) {
                    // Rows cycle through 2 to 4 and columns through 3 to 6, so offsets cannot be
                    // computed from a common block size. Block 6, for instance, is 2 x 5.
                    Nd[b] = random_sparse(2 + b % 3, 3 + b % 4, gen);
                    make_general(N[b], Nd[b], forms[b % 3], gen);
                }
                break;
            }
            case Blocks::SHARED_TRIPLETS: {
                sameN = true;
                N.reset(new MatrixQuorvex[1]);
                const Dense d = random_sparse(3, 5, gen);
                make_general(N[0], d, Form::TRIPLETS, gen);
                // The library gets one matrix, while the dense side keeps a copy per block, so the
                // assembly of A below needs no case for sharing.
                for (int b = 0; b < k; ++b) Nd[b] = d;
                break;
            }
            case Blocks::SPECIAL_TYPES: {
                N.reset(new MatrixQuorvex[k]);
                for (int b = 0; b < k; ++b) {
                    // With k = 7 each of the six kinds occurs, and block 6 starts the cycle again
                    // as a network with newly drawn arcs.
                    switch (b % 6) {
                        case 0: Nd[b] = make_network(N[b], 5, 4, true, gen); break;
                        case 1: Nd[b] = make_diagonal(N[b], 3, gen); break;
                        case 2: Nd[b] = make_idty_idty(N[b], 2); break;
                        case 3: Nd[b] = make_network(N[b], 3, 3, false, gen); break;
                        case 4: Nd[b] = make_dense_diag_diag(N[b], 2, 3, gen); break;
                        default:
                            Nd[b] = random_sparse(3, 4, gen);
                            make_general(N[b], Nd[b], Form::COLWISE, gen);
                    }
                }
                break;
            }
            case Blocks::SAME_WIDTH_GENERAL: {
                N.reset(new MatrixQuorvex[k]);
                for (int b = 0; b < k; ++b) {
                    // Row counts vary from 1 to 3 while the width stays 4, as the shared link of
                    // this case requires.
                    Nd[b] = random_sparse(1 + b % 3, 4, gen);
                    make_general(N[b], Nd[b], b % 2 ? Form::ROWWISE : Form::TRIPLETS, gen);
                }
                break;
            }
        }
        auto ncols = [&](int b) { return Nd[b].n; };

        bool sameL = false;
        Ld.resize(k);
        switch (cs.link) {
            case Link::NONE:
                l = 0;
                // Matrices with zero rows let the assembly loops run unchanged for l = 0. L stays
                // empty, so create_problem receives a null link.
                for (int b = 0; b < k; ++b) Ld[b] = Dense(0, ncols(b));
                break;
            case Link::GENERAL_EACH: {
                l = 4;
                L.reset(new MatrixQuorvex[k]);
                const Form forms[] = {Form::COLWISE, Form::TRIPLETS, Form::ROWWISE};
                for (int b = 0; b < k; ++b) {
                    Ld[b] = random_sparse(l, ncols(b), gen);
                    make_general(L[b], Ld[b], forms[b % 3], gen);
                }
                break;
            }
            case Link::GENERAL_SHARED: {
                sameL = true;
                l = 4;
                L.reset(new MatrixQuorvex[1]);
                // Sized by block 0 alone, which is enough because the blocks combined with this
                // link have equal widths.
                const Dense d = random_sparse(l, ncols(0), gen);
                make_general(L[0], d, Form::TRIPLETS, gen);
                for (int b = 0; b < k; ++b) Ld[b] = d;
                break;
            }
            case Link::SPLITTING: {
                sameL = true;
                const int first = 0, last = 1;
                L.reset(new MatrixQuorvex[1]);
                L[0].create_splitting_matrix(k, first, last);
                // The number of linking rows is read from the matrix just created, so the dense
                // parts and A follow the library's own count.
                l = L[0].m;
                for (int b = 0; b < k; ++b) Ld[b] = splitting_part(k, first, last, b, ncols(b));
                break;
            }
            case Link::DIAG_DIAG_SHARED: {
                sameL = true;
                L.reset(new MatrixQuorvex[1]);
                // Blocks 4 columns wide give a 2 x 4 link, hence l = 2.
                const Dense d = make_diag_diag(L[0], ncols(0) / 2, gen);
                l = d.m;
                for (int b = 0; b < k; ++b) Ld[b] = d;
                break;
            }
        }

        // dense A = [diag(N_b) 0; L_1 .. L_k I]
        int mB = 0, nB = 0;
        for (int b = 0; b < k; ++b) { mB += Nd[b].m; nB += Nd[b].n; }
        A = Dense(mB + l, nB + l);
        int r0 = 0, c0 = 0;
        for (int b = 0; b < k; ++b) {
            for (int i = 0; i < Nd[b].m; ++i)
                for (int j = 0; j < Nd[b].n; ++j) A.at(r0 + i, c0 + j) = Nd[b].at(i, j);
            for (int i = 0; i < l; ++i)
                for (int j = 0; j < Nd[b].n; ++j) A.at(mB + i, c0 + j) = Ld[b].at(i, j);
            r0 += Nd[b].m;
            c0 += Nd[b].n;
        }
        // The identity holds the slacks, one column per linking row, placed after the columns of
        // all blocks.
        for (int i = 0; i < l; ++i) A.at(mB + i, nB + i) = 1.0;

        double *c, *q, *u, *rhs;
        p.create_problem(Quorvex::LINEAR, c, q, nullptr, nullptr, u, rhs, k, sameN, N.get(),
                         sameL, L.get());
        // create_problem has pointed c, u and rhs at its own arrays, which are filled here. The
        // problem is linear, so q is left alone. The dense reference reads none of these values.
        for (int j = 0; j < p.numVars; ++j) { c[j] = 1.0; u[j] = 10.0; }
        for (int i = 0; i < p.numCons; ++i) rhs[i] = 1.0;
    }

    // Solver storage for T threads, with linking constraint 1 deactivated.
    void setup(int T) {
        omp_set_num_threads(T);
        p.threads = p.threads_used = T;
        p.min_initializations();
        p.min_preprocess();
        if (l > 1) {
            // Slot 1 is overwritten by the last active row, the list shrinks by one, and the sort
            // restores ascending order: 0 1 2 3 becomes 0 3 2 and then 0 2 3. This relies on the
            // list being 0, 1, 2, ... after the calls above, so it has to come after them. The
            // flag and both lists must agree.
            p.active_lnk[1] = false;
            p.active_lnk_list[1] = p.active_lnk_list[--p.num_active_lnk];
            std::sort(p.active_lnk_list, p.active_lnk_list + p.num_active_lnk);
            p.inactive_lnk_list[p.num_inactive_lnk++] = 1;
        }
    }
};

struct Results {
    std::vector<double> Ax, Aty, Cv, Ctv, Schur;  // Schur: Cᵀ B⁻¹ C v
};

struct Inputs {
    std::vector<double> x, y, vL, vB, theta;
};

Inputs random_inputs(const Problem& pr) {
    // A fixed seed gives each run the same vectors. theta is drawn from 0.1 to 5; positive weights
    // keep the matrix A_B Θ A_Bᵀ positive semidefinite, as its Cholesky factorization needs.
    std::mt19937 gen(99);
    std::uniform_real_distribution<double> val(-1.0, 1.0), pos(0.1, 5.0);
    const Quorvex& p = pr.p;
    Inputs in;
    for (int j = 0; j < p.numVars; ++j) in.x.push_back(val(gen));
    for (int i = 0; i < p.numCons; ++i) in.y.push_back(val(gen));
    for (int i = 0; i < p.numLinkCons; ++i) in.vL.push_back(val(gen));
    for (int i = 0; i < p.numBlockCons; ++i) in.vB.push_back(val(gen));
    for (int j = 0; j < p.numVars; ++j) in.theta.push_back(pos(gen));
    return in;
}

Results run_products(Problem& pr, const Inputs& in, int T) {
    pr.setup(T);
    Quorvex& p = pr.p;
    // Theta is part of the storage prepared by setup, so it can be filled only afterwards, and
    // again for each thread count.
    std::copy(in.theta.begin(), in.theta.end(), p.Theta);
    Results r;
    // Outputs start at -7, so a product that skips an entry or adds to old contents instead of
    // overwriting them gives a visible difference.
    r.Ax.assign(p.numCons + 1, -7.0);
    r.Aty.assign(p.numVars, -7.0);
    r.Cv.assign(p.numBlockCons, -7.0);
    r.Ctv.assign(p.numLinkCons, -7.0);
    // min_Cv and min_Ctv take pointers to non-const data, so they work on copies; vL is restored
    // from the input before it is used again below.
    std::vector<double> vL = in.vL, vB = in.vB;
    p.min_Ax(r.Ax.data(), in.x.data());
    p.min_Aty(r.Aty.data(), in.y.data());
    p.min_Cv(vL.data(), r.Cv.data());
    p.min_Ctv(vB.data(), r.Ctv.data());
    r.Ax.pop_back();  // the spare entry is not written
    // min_schur_coupling applies B⁻¹, so the blocks have to be factorized first, with the Theta
    // set above.
    p.min_factorize_blocks(p.numBlocks);
    r.Schur.assign(p.numLinkCons, -7.0);
    std::vector<double> rows(p.numBlockCons + 1, -7.0);
    vL = in.vL;
    p.min_schur_coupling(vL.data(), r.Schur.data(), rows.data());
    return r;
}

// Dense reference: A x, Aᵀ y, C v and Cᵀ v with C = A_B Θ A_Lᵀ, deactivated
// linking row 1 zeroed in A x and Cᵀ v.
Results dense_products(const Problem& pr, const Inputs& in) {
    const Dense& A = pr.A;
    const int mB = A.m - pr.l, nB = A.n - pr.l;
    Results r;
    r.Ax.assign(A.m, 0.0);
    r.Aty.assign(A.n, 0.0);
    for (int i = 0; i < A.m; ++i)
        for (int j = 0; j < A.n; ++j) {
            r.Ax[i] += A.at(i, j) * in.x[j];
            r.Aty[j] += A.at(i, j) * in.y[i];
        }
    // Only the first nB columns enter the sum, since the slack columns are zero in the block rows.
    // Entry (i, t) is the sum over j of A_B(i, j) θ_j A_L(t, j).
    Dense C(mB, pr.l);
    for (int i = 0; i < mB; ++i)
        for (int t = 0; t < pr.l; ++t)
            for (int j = 0; j < nB; ++j)
                C.at(i, t) += A.at(i, j) * in.theta[j] * A.at(mB + t, j);
    r.Cv.assign(mB, 0.0);
    r.Ctv.assign(pr.l, 0.0);
    for (int i = 0; i < mB; ++i)
        for (int t = 0; t < pr.l; ++t) {
            r.Cv[i] += C.at(i, t) * in.vL[t];
            r.Ctv[t] += C.at(i, t) * in.vB[i];
        }
    // Cᵀ B⁻¹ C v with B = A_B Θ A_Bᵀ by a dense Cholesky factorization
    Dense B(mB, mB);
    for (int i = 0; i < mB; ++i)
        for (int t = 0; t < mB; ++t)
            for (int j = 0; j < nB; ++j) B.at(i, t) += A.at(i, j) * in.theta[j] * A.at(t, j);
    // Column c first loses the contributions of the columns before it and is then divided by its
    // pivot. The factor overwrites the lower triangle; the upper one keeps old values, and the
    // solves below do not read it.
    for (int c = 0; c < mB; ++c) {
        double d = B.at(c, c);
        for (int t = 0; t < c; ++t) d -= B.at(c, t) * B.at(c, t);
        // For a zero row of A_B the right-hand side is zero as well, so the replaced pivot yields
        // 0, where a zero pivot would give 0/0 and spread NaN.
        const double piv = d > 0.0 ? std::sqrt(d) : 1e64;  // a zero row's pivot is replaced
        B.at(c, c) = piv;
        for (int i = c + 1; i < mB; ++i) {
            double e = B.at(i, c);
            for (int t = 0; t < c; ++t) e -= B.at(i, t) * B.at(c, t);
            B.at(i, c) = e / piv;
        }
    }
    // Forward substitution with the factor, starting from C v.
    std::vector<double> t = r.Cv;
    for (int i = 0; i < mB; ++i) {
        for (int q = 0; q < i; ++q) t[i] -= B.at(i, q) * t[q];
        t[i] /= B.at(i, i);
    }
    // Backward substitution with the transposed factor, hence B.at(q, i) from the lower triangle.
    for (int i = mB - 1; i >= 0; --i) {
        for (int q = i + 1; q < mB; ++q) t[i] -= B.at(q, i) * t[q];
        t[i] /= B.at(i, i);
    }
    r.Schur.assign(pr.l, 0.0);
    for (int i = 0; i < mB; ++i)
        for (int q = 0; q < pr.l; ++q) r.Schur[q] += C.at(i, q) * t[i];
    // The condition must match the one in Problem::setup. Only results on linking row 1 are
    // cleared: vL[1] still enters C v, and through it the other entries of Schur.
    if (pr.l > 1) {
        r.Ax[mB + 1] = 0.0;
        r.Ctv[1] = 0.0;
        r.Schur[1] = 0.0;
    }
    return r;
}

// The tolerance is absolute for small values and relative for large ones: with tol 1e-12 and an
// expected value of 9 the allowed error is 1e-11.
void expect_close(const std::vector<double>& got, const std::vector<double>& want,
                  const char* what, double tol = 1e-12) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], tol * (1.0 + std::fabs(want[i]))) << what << "[" << i << "]";
}

void expect_bitwise(const std::vector<double>& got, const std::vector<double>& want,
                    const char* what, int T) {
    ASSERT_EQ(got.size(), want.size()) << what;
    // Exact comparison without tolerance: a sum taken in another order for another thread count
    // may differ in its last bit and would fail here.
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], want[i]) << what << "[" << i << "] with " << T << " threads";
}

// setup changes the OpenMP thread count beyond the Problem object, so the fixture saves it and
// puts it back for the tests that follow.
class BlockAngularProducts : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override { saved_threads_ = omp_get_max_threads(); }
    void TearDown() override { omp_set_num_threads(saved_threads_); }
    int saved_threads_ = 1;
};

TEST_P(BlockAngularProducts, MatchDenseAndAreBitIdenticalForAnyThreadCount) {
    Problem pr(GetParam());
    const Inputs in = random_inputs(pr);
    const Results want = dense_products(pr, in);
    // The single-thread run is checked against the dense result and then serves as the exact
    // reference for the other thread counts, on the same Problem.
    const Results one = run_products(pr, in, 1);
    expect_close(one.Ax, want.Ax, "Ax");
    expect_close(one.Aty, want.Aty, "Aty");
    expect_close(one.Cv, want.Cv, "Cv");
    expect_close(one.Ctv, want.Ctv, "Ctv");
    // The looser tolerance allows for the rounding of a factorization and two triangular solves.
    expect_close(one.Schur, want.Schur, "Schur", 1e-9);
    // 8 threads are more than the 7 or 5 blocks of the cases.
    for (int T : {2, 3, 8}) {
        const Results got = run_products(pr, in, T);
        expect_bitwise(got.Ax, one.Ax, "Ax", T);
        expect_bitwise(got.Aty, one.Aty, "Aty", T);
        expect_bitwise(got.Cv, one.Cv, "Cv", T);
        expect_bitwise(got.Ctv, one.Ctv, "Ctv", T);
        expect_bitwise(got.Schur, one.Schur, "Schur", T);
    }
}

// Block counts 7 and 5 do not divide evenly among 2, 3 or 8 threads. The
// shared triplet-only matrices are converted by the first product; done
// inside a parallel loop, that conversion would free arrays that other
// threads still read, which the address sanitizer reports.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlockAngularProducts,
    ::testing::Values(Case{"GeneralBlocksEachOwnGeneralLink", 7, Blocks::GENERAL_FORMS, Link::GENERAL_EACH},
                      Case{"SharedTripletBlockSharedTripletLink", 7, Blocks::SHARED_TRIPLETS, Link::GENERAL_SHARED},
                      Case{"SharedBlockSplittingLink", 7, Blocks::SHARED_TRIPLETS, Link::SPLITTING},
                      Case{"SpecialTypeBlocksSplittingLink", 7, Blocks::SPECIAL_TYPES, Link::SPLITTING},
                      Case{"SpecialTypeBlocksEachOwnGeneralLink", 7, Blocks::SPECIAL_TYPES, Link::GENERAL_EACH},
                      Case{"GeneralBlocksSharedDiagDiagLink", 5, Blocks::SAME_WIDTH_GENERAL, Link::DIAG_DIAG_SHARED},
                      Case{"NoLinkingConstraints", 5, Blocks::GENERAL_FORMS, Link::NONE}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
