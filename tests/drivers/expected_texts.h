// Option help and usage texts of the command-line layer, as the users see
// them: the expected bytes are written out here independently of the code.
#ifndef QUORVEX_TESTS_DRIVERS_EXPECTED_TEXTS_H
#define QUORVEX_TESTS_DRIVERS_EXPECTED_TEXTS_H

#include <string>

namespace drivertest {

// The 35 entries after the first line of the option help.
const char* const HELP_ENTRIES =
    "  -out {name}\n"
    "    Output file for optimal variables (if not provided, solution is not reported)\n"
    "  -mps {name}\n"
    "    If name is provided, an mps format of the problem is written to filename 'name'\n"
    "  -only_mps {name}\n"
    "    If name is provided, the program stops after  writing mps format (problem is not solved)\n"
    "  -quad {y/n}\n"
    "    If y costs are considered quadratic; otherwise linear (deefault is linear)\n"
    "  -inf {value}\n"
    "    Set infinity value to be considered\n"
    "  -m_pw_prec {value}\n"
    "    Set number of terms used as preconditioner of the power series expansion of (D-C'*B^{-1}*B)^{-1}\n"
    "  -sigma {value}\n"
    "    Set reduction of the centrality parameter at each IP iteration\n"
    "  -rho {value}\n"
    "    Set reduction of the step-length for the primal and dual variables at each IP iteration\n"
    "  -optim_gap {value}\n"
    "    Set optimality gap tolerance\n"
    "  -optim_pfeas {value}\n"
    "    Set primal feasibility tolerance\n"
    "  -optim_dfeas {value}\n"
    "    Set dual feasibility tolerance\n"
    "  -output_freq {value}\n"
    "    Set output information lines will be printed each output_freq IP iterations\n"
    "  -output {value}\n"
    "    Set type of output. Can take the values: 0= NONE, 1= SCREEN, 2= FILE, 3=BOTH\n"
    "  -maxiter {value}\n"
    "    Set maximum number of IP iterations\n"
    "  -min_pcgtol {value}\n"
    "    Set minimum tolerance for the conjugate gradient\n"
    "  -red_pcgtol {value}\n"
    "    Set reduction of pcg_tol at each IP iteration\n"
    "  -init_pcgtol {value}\n"
    "    Set initial tolerance for the conjugate gradient (by default PCG_TOL_LIN if linear problem, PCG_TOL_QUAD if quadratic or -convex- nonlinear)\n"
    "  -type_start_point {value}\n"
    "    Set how starting point is computed. Can take the values: 0= SIMPLE, 1= QUAD_EQCONS_PROB\n"
    "  -type_comp_dy {value}\n"
    "    Set how dy direction is computed. Can take the values: 0= CHOL_PWRS_PCG, 1= FULL_CHOL, 2= HYBRID_PCG, 3= CHOL_THETA0_PCG, 4= PWRS_THETA0_PCG, 5=THETA0_PWRS_PCG, 6=AUT_PWRSTHETA0_PCG, 7=DYN_PWRSTHETA0_PCG\n"
    "  -type_direction {value}\n"
    "    Set which direction is computed. Can take the values: 0= NEWTON, 1= SECOND_ORDER, 2= AUTOMATIC\n"
    "  -deactivateLnk {value}\n"
    "    Set flag on deactivation of linking\n"
    "  -type_reg {value}\n"
    "    Set type of regularization performed. Can take the values: 0=NO_REG, 1= QUAD_REG, 2= PROX_REG\n"
    "  -factor_reg {value}\n"
    "    Set initial value for regularization term\n"
    "  -show_specrad {y/n}\n"
    "    Whether estimation of spectral radius by Ritz values is shown at each IP iteration\n"
    "  -show_princ_angles {y/n}\n"
    "    Whether average principal angles between L and N are shown when computed\n"
    "  -threshold_angle {value}\n"
    "    Set threshold principal angle to switch between PWRS and THETA0 preconditioners\n"
    "  -threshold_specrad {value}\n"
    "    Set threshold spectral radius to switch between PWRS and THETA0 preconditioners\n"
    "  -it_Theta0PWRS {value}\n"
    "    Set number of iterations between checks to switch between PWRS and THETA0\n"
    "  -type_comp_angle {value}\n"
    "    Set how principal angles are computed. Possible values are: 0= LINEARCOMB, 1= AVERAGE\n"
    "  -gap_changeChol {value}\n"
    "    Change to Cholesky if duality gap below this value\n"
    "  -zero_pivots {value}\n"
    "    Max number of zero pivots allowed in Cholesky factorization\n"
    "  -show_zero_pivots {y/n}\n"
    "    Show_zero_pivots at each IP iteration\n"
    "  -stop_if_PCG_fails {y/n}\n"
    "    If PCG fails stop, do not switch to Cholesky, useful if instance is large\n"
    "  -freevars {0/1}\n"
    "    How to deal with free variables: 0=SPLIT , 1=REGULARIZE\n"
    "  -threads n \n"
    "    Set number of threads (by default 1; if n<=1, 1; otherwise min{n,max number of threads})\n"
    ;

// The help text of a family whose first entry is first_line.
inline std::string expected_help(const std::string& first_line) {
    // The two leading spaces give the first line the indent that the option lines in HELP_ENTRIES
    // carry themselves, so first_line must come without indent or newline. HELP_ENTRIES already
    // ends in a newline, so the last "\n" here adds one blank line at the end of the help. The sum
    // works on plain character constants because first_line is a std::string and each + therefore
    // has a string on its left.
    return "  " + first_line + "\n" + HELP_ENTRIES + "\n";
}

// First lines for expected_help, one per problem family. The blank after "(required)" belongs to
// the expected bytes: the full line ends in "(required) " and then the newline that expected_help
// adds. As const pointers at namespace scope these have internal linkage, so several test sources
// can include the header without clashing definitions.
const char* const ELECTRIC_HELP_FIRST =
    "-ElectricEsc {numberFirstConstraints} {numbertechno} {numbermodesEd} {Escenarios}(required) ";
// Same shape as the electric line, with four counts after the keyword, the scenarios last.
const char* const SUPPLY_CHAIN_HELP_FIRST =
    "-SupplyChainEsc {numberSupplies} {numberPfacilities} {numberClients} {Escenarios}(required) ";
// Differs from ELECTRIC_HELP_FIRST only in the keyword, -ElectricDEsc instead of -ElectricEsc; a
// change to the argument names of one has to be repeated in the other.
const char* const ELECTRIC_DUAL_HELP_FIRST =
    "-ElectricDEsc {numberFirstConstraints} {numbertechno} {numbermodesEd} {Escenarios}(required) ";

// Standard error of the three kinds of usage error (each text is followed
// by a newline).
inline std::string expected_too_few(const std::string& program, const std::string& keyword) {
    // Pass program as a bare name, since "./" is put before it in the example line, and keyword
    // with its dash, since none is added. With "prog" and "-ElectricEsc" the second line starts
    // "example: ./prog -ElectricEsc #Supply". The supply-chain wording stays the same whatever the
    // keyword. Spelling, double blanks and the blanks before the newlines all count in an exact
    // comparison.
    return "usage: " + program +
           " need the <number of Supplies>  <number Pfailities> <number of clients> and "
           "<number of blocks>  \n"
           "example: ./" + program + " " + keyword +
           " #Supply #pFacilities #Clients #scenarios -type_comp_dy 0 \n\n";
}
// Unlike expected_too_few, this text depends on the program name alone and has no example line.
inline std::string expected_scan_usage(const std::string& program) {
    // Two blanks stand between the name and "{options}". The first newline ends the text, the
    // second is the one written after it.
    return "usage: " + program + "  {options}\n\n";
}
// Kept as its own constant because it has a single blank before "{options}":
// expected_scan_usage("Qvx_Quorvex") would give two and not match.
const char* const READER_USAGE_ERR = "usage: Qvx_Quorvex {options}\n\n";

}  // namespace drivertest

#endif
