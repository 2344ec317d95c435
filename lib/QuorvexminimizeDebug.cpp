// Diagnostic operations of the solver, for a developer to call while
// debugging (no operation of the solver calls them): residuals of the
// equations a direction must satisfy, the iterate written as a script
// ("debugM2.m"), and warnings about values that must be zero by
// construction. They only read the solver state and write text.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <vector>

#include "Quorvex.h"

namespace {

// Prints one residual and returns its square.
double report_residual(int index, double d) {
    std::printf("   residual %d= %f", index, d);
    // The 0.1 threshold is absolute, not scaled to the size of the terms: 0.2 is marked large even
    // when the terms it comes from are near 1e6.
    if (std::fabs(d) > 0.1)
        std::printf(" (large)\n");
    else
        std::printf("\n");
    return d * d;
}

}  // namespace

// Residuals of the four direction equations with the right-hand sides of
// equations 3 and 4 given by rho and tau.
template <class Rho, class Tau>
void Quorvex::min_check_direction(const char* title3, const char* title4, Rho rho, Tau tau) {
    const int n = numVars, m = numCons;
    // One buffer serves both products, A'dy with n entries and then A dx with m, so it is sized
    // for the longer.
    std::vector<double> work(std::max(n, m + 1));
    // Runs through all four groups, so the norm printed at the end covers 3n + m residuals; two
    // residuals 3 and 4 with the rest zero give 5.
    double sum = 0.0;

    std::printf("Equations 1: A'dy-Hdx+dz-dw= rc \n");
    min_Aty(work.data(), dy);
    for (int j = 0; j < n; ++j) {
        // The Hessian term includes the QUAD_REG increase, the same one min_complete_direction
        // adds to dz; without it a regularized direction would show false residuals.
        const double lhs = work[j] + dz[j] - dw[j] - min_hessian_term(j) * dx[j];
        sum += report_residual(j, lhs - rc[j]);
    }
    std::printf("Equations 2: Adx= rb \n");
    min_Ax(work.data(), dx);
    for (int i = 0; i < m; ++i) sum += report_residual(i, work[i] - rb[i]);
    std::printf("%s\n", title3);
    for (int j = 0; j < n; ++j) sum += report_residual(j, z[j] * dx[j] + x[j] * dz[j] - rho(j));
    std::printf("%s\n", title4);
    // An upper-bound slack s moves by -dx, hence the minus sign on w dx.
    for (int j = 0; j < n; ++j) sum += report_residual(j, s[j] * dw[j] - w[j] * dx[j] - tau(j));
    std::printf(" Norm error= %f\n", std::sqrt(sum));
}

// Call it after the direction is completed and before the iterate moves: rc, rb, rxz, rsw and x,
// z, s, w must still be the values the direction was computed from.
void Quorvex::min_check_Newton_direction_is_correct() {
    min_check_direction("Equations 3: Zdx+Xdz= rxz ", "Equations 4: -Wdx+Sdw= rsw ",
                        [&](int j) { return rxz[j]; }, [&](int j) { return rsw[j]; });
}

// Only meaningful between the completion of the predictor and that of the corrector, which
// overwrites the same dx, dz, dw.
void Quorvex::min_check_predictor_direction_is_correct() {
    min_check_direction("Equations 3: Zdx+Xdz= -XZe ", "Equations 4: -Wdx+Sdw= -SWe ",
                        [&](int j) { return -x[j] * z[j]; },
                        [&](int j) { return -s[j] * w[j]; });
}

// Needs sigma, mu and the products dxdz and dsdw of the same iteration; the products already carry
// the weight psi. The right-hand side is 0 where min_complete_direction forces dz or dw to 0: both
// at free variables, dw without an upper bound.
void Quorvex::min_check_predictor_corrector_direction_is_correct() {
    const double smu = sigma * mu;
    min_check_direction(
        "Equations 3: Zdx+Xdz= sigma*mu-XZe-Dx_p Dz_p e ",
        "Equations 4: -Wdx+Sdw= sigma*mu-SWe-Ds_p Dw_p e ",
        [&](int j) { return is_free[j] ? 0.0 : smu - x[j] * z[j] - dxdz[j]; },
        [&](int j) { return (is_free[j] || u[j] == inf) ? 0.0 : smu - s[j] * w[j] - dsdw[j]; });
}

void Quorvex::min_debug_write_variables() {
    // Opening truncates the file, so it holds just the latest iterate; if it cannot be opened,
    // nothing is written or reported.
    std::ofstream out("debugM2.m");
    if (!out) return;
    // A double needs 17 significant digits to be read back exactly; 20 covers that.
    out << std::setprecision(20);
    out << "it= " << IPit << ";" << std::endl;
    out << "xzw2= [";
    for (int j = 0; j < numVars; ++j) out << x[j] << "\t" << z[j] << "\t" << w[j] << std::endl;
    out << "];" << std::endl;
    out << "y2= [";
    for (int i = 0; i < numCons; ++i) out << y[i] << std::endl;
    out << "];" << std::endl;
}

void Quorvex::min_debug_variables_of_inactivelnk() {
    struct Named {
        const char* name;
        const double* v;
    };
    for (int k = 0; k < num_inactive_lnk; ++k) {
        const int a = inactive_lnk_list[k];
        // One linking row has three positions: with numBlockVars 100 and numBlockCons 40, row 3
        // has its slack at 103, its multiplier at 43 and its rhspcg entry at 3.
        const int j = numBlockVars + a;
        const int i = numBlockCons + a;
        // A null array is skipped, so workspace that is not allocated does no harm.
        auto warn = [&](const Named& nv, int at) {
            if (nv.v == nullptr || nv.v[at] == 0.0) return;
            std::cout << "Warning: Inactive " << a << " i=" << at << " " << nv.name
                      << "[i]= " << nv.v[at] << std::endl;
        };
        const Named over_vars[] = {{"x", x},       {"z", z},     {"w", w},       {"s", s},
                                   {"Theta", Theta}, {"dx", dx}, {"dz", dz},     {"dw", dw},
                                   {"rxz", rxz},   {"rsw", rsw}, {"dxdz", dxdz}, {"dsdw", dsdw},
                                   {"rc", rc},     {"r", r},     {"Aty", Aty}};
        for (const Named& nv : over_vars) warn(nv, j);
        const Named over_rows[] = {{"y", y}, {"dy", dy}, {"rb", rb}, {"rhsdy", rhsdy}};
        for (const Named& nv : over_rows) warn(nv, i);
        warn({"rhspcg", rhspcg}, a);
    }
}

void Quorvex::min_debug_variables_without_ub() {
    // Without an upper bound there is no multiplier w, and min_complete_direction sets dw to 0 at
    // these variables.
    for (int k = 0; k < num_no_ub; ++k) {
        const int j = no_ub_list[k];
        const std::pair<const char*, const double*> vecs[] = {{"w", w}, {"rsw", rsw}, {"dw", dw}};
        for (const auto& nv : vecs)
            if (nv.second != nullptr && nv.second[j] != 0.0)
                std::cout << "Warning: variable " << j << " i=" << j << " " << nv.first
                          << "[i]= " << nv.second[j] << std::endl;
    }
}
