// Iteration log of the interior-point solver: the header printed once per
// solve, one line per iteration and the full-Cholesky banner. Everything
// goes to standard output; printf-style lines and stream lines are written
// through the synchronized C and C++ streams, so they keep their order.
#include <cstdio>
#include <iostream>

#include "Quorvex.h"

namespace {

// The rule is 104 dashes wide. It ends with std::endl, so the output is flushed each time a rule
// is printed.
void dash_line() { std::cout << std::string(104, '-') << std::endl; }

// Fill statistics of one or more factored matrices: a and r are the
// off-diagonal entries of the matrix and of its factor, h the entries of a
// full strict lower triangle (summed over the matrices).
struct FillStats {
    // The counters start at zero, so an object that never receives a matrix reports zero entries,
    // zero fill and zero density.
    int a = 0;
    int r = 0;
    double h = 0.0;

    // Accumulates, so one object can describe a single matrix or a sum over blocks. The counts are
    // read as they stand at the call. Both nnz values include the diagonal, hence the subtraction
    // of one entry per row. The cast to double comes before the product because order * (order -
    // 1) overflows an int at order 100000. An order of 4 adds 6 to h.
    void add(const MatrixQuorvex& M) {
        const int order = M.m;
        a += M.chol.nnz - order;
        r += M.chol.nnz_L - order;
        h += static_cast<double>(order) * (order - 1) / 2.0;
    }
    // Share of the factor's off-diagonal entries that the matrix does not have: a = 6 and r = 8
    // give 2 * 100 / 8 = 25%. With r = 0 the division is skipped, so a diagonal matrix with a
    // diagonal factor gives 0.
    double fill_in() const {
        return r > 0 ? (r - a) * 100.0 / r : (r - a) * 100.0;
    }
    // An order of 0 or 1 has an empty strict triangle (h = 0). The divisor is then 1, which avoids
    // 0/0 and prints 0%.
    double density_matrix() const { return a * 100.0 / (h > 1.0 ? h : 1.0); }
    double density_factor() const { return r * 100.0 / (h > 1.0 ? h : 1.0); }
};

// A may be null; the two lines are then printed with zeros, so the layout of the log stays the
// same.
void print_full_matrix_stats(const MatrixQuorvex* A) {
    FillStats st;
    if (A) st.add(*A);
    std::printf("subnonz(A*A)= %-13d subnonz(R*R)= %-15d  fill-in= %4.1f%%\n", st.a, st.r,
                st.fill_in());
    std::printf("density(A*A)= %4.1f%%         density(R*R)= %4.1f%%\n", st.density_matrix(),
                st.density_factor());
}

}  // namespace

void Quorvex::min_write_problem_information() {
    dash_line();
    std::cout << "number of threads= " << threads_used << std::endl;
    // With sameN, N[0] stands for every block and the sizes printed are those of one block.
    // Otherwise they are totals over all blocks, which is why the labels differ.
    if (sameN) {
        std::cout << "block variables= " << N[0].n << "    block constraints= " << N[0].m;
    } else {
        std::cout << "all-block variables= " << numBlockVars
                  << "    all-block constraints= " << numBlockCons;
    }
    std::cout << "    blocks= " << numBlocks << "   linking constraints= " << numLinkCons
              << std::endl;

    if (typeobj == LINEAR)
        std::cout << "objective is linear" << std::endl;
    else if (typeobj == NONLINEAR)
        std::cout << "objective is nonlinear" << std::endl;
    else
        std::cout << "objective is quadratic" << std::endl;

    switch (type_reg) {
        case NO_REG: std::cout << "no regularization " << std::endl; break;
        case QUAD_REG:
            std::cout << "quadratic regularization \t\t factor_reg= " << factor_reg << std::endl;
            break;
        case PROX_REG:
            std::cout << "proximal regularization \t\t factor_reg= " << factor_reg << std::endl;
            break;
        default: break;
    }

    if (chol_solver == SPRSBLKLLT)
        std::printf("Cholesky solver: Ng-Peyton Sprsblkllt\n");
    else if (chol_solver == CHOLMOD)
        std::printf("Cholesky solver: Kestavel Cholmod\n");

    // Each active linking row adds one constraint and one variable, its slack, so both sums grow
    // by num_active_lnk. Inactive rows are left out here and counted on the next line.
    std::cout << "constraints= " << numBlockCons + num_active_lnk
              << "    variables= " << numBlockVars + num_active_lnk << " (" << num_no_ub
              << " lower, " << num_ub << " lower and upper, " << num_free << " free)"
              << std::endl;
    std::cout << "linking constraints initially inactive= " << numLinkCons - num_active_lnk
              << std::endl;

    switch (type_direction) {
        case NEWTON: std::printf("type of direction: Newton\n"); break;
        case SECOND_ORDER:
            std::printf("type of direction: second order predictor-corrector\n");
            break;
        case AUTOMATIC: std::printf("type of direction: automatic\n"); break;
        default: break;
    }

    // This is the configured method. The method in force at an iteration can differ and is shown
    // by the tag that min_write_current_point_info takes from current_comp_dy.
    switch (type_comp_dy) {
        case CHOL_PWRS_PCG:
            std::cout << "computation direction dy: power series PCG + Cholesky" << std::endl;
            break;
        case FULL_CHOL: std::printf("computation direction dy: full Cholesky \n"); break;
        case HYBRID_PCG:
            std::printf("computation direction dy: (Power series --> Split) PCG + Cholesky\n");
            break;
        case CHOL_THETA0_PCG:
            std::cout << "computation direction dy: Theta0 PCG + Cholesky" << std::endl;
            break;
        case PWRS_THETA0_PCG:
            std::cout << "computation direction dy: (Power series --> Theta0) PCG + Cholesky"
                      << std::endl;
            break;
        case THETA0_PWRS_PCG:
            std::cout << "computation direction dy: (Theta0 --> Power series) PCG + Cholesky"
                      << std::endl;
            break;
        case AUT_PWRSTHETA0_PCG:
            std::cout << "computation direction dy: (Power series <--> Theta0) PCG + Cholesky"
                      << std::endl;
            break;
        case DYN_PWRSTHETA0_PCG:
            std::cout << "computation direction dy: (Power series || Theta0) PCG + Cholesky"
                      << std::endl;
            break;
        default: break;
    }

    // Full Cholesky factors the one matrix A. The other methods factor the diagonal blocks and
    // work with D for the linking rows, so those are reported separately.
    if (type_comp_dy == FULL_CHOL) {
        print_full_matrix_stats(A);
    } else {
        FillStats nst;
        if (sameN) {
            // Identical blocks are measured once, so the counts are for one block and are not
            // multiplied by numBlocks.
            nst.add(N[0]);
            std::printf("subnonz(N*N)= %-13d subnonz(R*R)= %-15d   fill-in= %4.1f%%\n", nst.a,
                        nst.r, nst.fill_in());
            std::printf("density(N*N)= %4.1f%%         density(R*R)= %4.1f%%\n",
                        nst.density_matrix(), nst.density_factor());
        } else {
            // The density of the sum is total entries over total triangle size, not a mean of
            // block densities. Orders 3 and 11 with 3 and 0 entries give 3 / (3 + 55) = 5.2%, not
            // 50%.
            for (int b = 0; b < numBlocks; ++b) nst.add(N[b]);
            std::printf("subnonz(kN*kN)= %-13d subnonz(kR*kR)= %-15d  fill-in= %4.1f%%\n",
                        nst.a, nst.r, nst.fill_in());
            std::printf("density(kN*kN)= %4.1f%%         density(kR*kR)= %4.1f%%\n",
                        nst.density_matrix(), nst.density_factor());
        }
        FillStats dst;
        // D may be null, in which case both of its lines show zeros.
        if (D) dst.add(*D);
        std::printf("subnonz(D)= %-13d   subnonz(R*R)= %-15d   fill-in= %4.1f%%\n", dst.a,
                    dst.r, dst.fill_in());
        std::printf("density(D)= %4.1f%%           density(R*R)= %4.1f%%\n",
                    dst.density_matrix(), dst.density_factor());
    }

    dash_line();
    std::cout << "Iter    mu      Primal Obj.   P. Infeas  Dual Obj.     D. Infeas   Gap     "
                 "CGit    dy";
    // These two headings depend on the same flags as the matching columns in
    // min_write_current_point_info. Change both places together, or the rows no longer fit the
    // header.
    if (show_specrad) std::cout << "   SpecRad";
    if (show_princ_angles) std::cout << "   PrcAng";
    std::cout << std::endl;
    dash_line();
}

// The objectives are those of the problem as given; mu, the infeasibilities
// and the gap are the measures of the stopping test (on scaled data, of the
// scaled problem).
void Quorvex::min_write_current_point_info() {
    // The constant is added after min_user_objective has converted the scaled value, so it must
    // not be scaled itself. Without a standard form there is none to add.
    const double constant = stdForm ? stdForm->objConstant : 0.0;
    // The field widths follow the header line. A CGit of -1 marks a conjugate gradient solve that
    // failed.
    std::printf("%-4d %1.2e %14e  %1.2e %14e  %1.2e  %1.2e  %4d ", IPit, mu,
                min_user_objective(primal_obj) + constant, p_infeas,
                min_user_objective(dual_obj) + constant, d_infeas, gap, CGit);
    // Any other value prints no tag and leaves the end of the column empty.
    switch (current_comp_dy) {
        case CHOL_PWRS_PCG: std::printf(" PWRS"); break;
        case FULL_CHOL: std::printf(" CHOL"); break;
        case CHOL_THETA0_PCG: std::printf(" THT0"); break;
        default: break;
    }
    if (show_specrad) {
        // The value -1.0 means no estimate. The solver assigns it before the conjugate gradient
        // starts and replaces it only if the Ritz values give a result, so the exact comparison
        // works. The ten blanks equal the width of the printed number, 3 + 7.
        if (specrad == -1.0)
            std::printf("          ");
        else
            std::printf("   %7.4f", specrad);
    }
    if (show_princ_angles) {
        if (princ_angle == -1.0)
            std::printf("        ");
        else
            std::printf("   %6.4f", princ_angle);
    }
    std::cout << std::endl;
    // Comes after the row's line end, so the message has its own line and does not break the
    // table.
    if (show_zero_pivots && zero_pivots_found > 0)
        std::printf("Number of zero pivots in Cholesky factorization: %d\n", zero_pivots_found);
}

// The move away from the conjugate gradient and the rule that made it:
// below gap_changeChol (stall NOT_STALLED), or one of the stall rules.
void Quorvex::min_write_switch_message(bool dense_schur, int stall) const {
    // Only the two stall rules have their own text; every other value of stall is reported as the
    // gap threshold. The method reads the current gap and p_infeas, so call it before they are
    // measured again.
    std::cout << (dense_schur ? "switching to dense Schur complement:" : "switching to full CHOL:");
    if (stall == STALL_GAP_RISES)
        std::cout << " stalled, the gap rose to " << gap << std::endl;
    else if (stall == STALL_INFEASIBLE)
        std::cout << " stalled, P. Infeas " << p_infeas << " stays above its target" << std::endl;
    else
        std::cout << " gap < " << gap_changeChol << std::endl;
}

// A header written for a conjugate gradient method shows only the block and D statistics. This
// banner supplies those of A, between rules that set it apart from the iteration rows.
void Quorvex::min_write_fullchol_banner() {
    dash_line();
    std::printf("computation direction dy: full Cholesky \n");
    print_full_matrix_stats(A);
    dash_line();
}
