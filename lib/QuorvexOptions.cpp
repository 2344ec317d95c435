// Checks run at the start of a solve, before anything is converted or
// allocated: that the object holds a problem, the solver options, and the
// problem data (check_problem_data, with the creation code). A refused
// value raises ExceptionQuorvex (module "Quorvex") whose detail names the
// option or the item and what is wrong with it, before the solve has changed
// anything, so a caller can mend the value and solve again.
//
// Option ranges. An option that selects a method must name one the solver
// has; a count, tolerance or factor is refused only where no value makes
// sense (NaN, a negative tolerance, a step factor outside (0, 1), ...), so
// that values at the edges (a gap target of 0, a threshold that never or
// always fires) stay available. The power-series preconditioner costs one
// pass of block solves per term and CG iteration while its remainder falls
// like specrad^m; at the switch threshold (specrad 0.95) 100 terms leave
// 0.6 % of it, so more terms only slow the solve down: MAX_PW_PREC_TERMS.
#include <cmath>
#include <sstream>
#include <string>

#include "ExceptionQuorvex.h"
#include "Quorvex.h"

namespace {

bool within(int value, int first, int last) { return value >= first && value <= last; }

// "option <name> = <value> <what>", the value in the stream's default notation.
template <class T>
std::string option_text(const char* name, T value, const std::string& what) {
    std::ostringstream out;
    out << "option " << name << " = " << value << " " << what;
    return out.str();
}

template <class T>
[[noreturn]] void refuse(TYPE_ERROR code, int line, const char* name, T value,
                         const std::string& what) {
    throw ExceptionQuorvex(code, "Quorvex", line, option_text(name, value, what));
}

// A real option that must not be NaN nor below `low`.
void need_at_least(double value, double low, const char* name, const char* what, int line) {
    if (!(value >= low)) refuse(ERR_SECOND_ORDER_NOT_IMPLEMENTED, line, name, value, what);
}

}  // namespace

void Quorvex::check_options() {
    // options that select a method
    if (!within(type_start_point, SIMPLE, QUAD_EQCONS_PROB))
        refuse(ERR_START_POINT_NOT_IMPLEMENTED, __LINE__, "type_start_point",
               static_cast<int>(type_start_point), "selects no starting point (0 or 1)");
    if (!within(type_direction, NEWTON, AUTOMATIC))
        refuse(ERR_SECOND_ORDER_NOT_IMPLEMENTED, __LINE__, "type_direction",
               static_cast<int>(type_direction), "selects no direction (0 to 2)");
    if (!within(type_reg, NO_REG, PROX_REG))
        refuse(ERR_SECOND_ORDER_NOT_IMPLEMENTED, __LINE__, "type_reg", static_cast<int>(type_reg),
               "selects no regularization (0 to 2)");
    if (!within(type_comp_dy, CHOL_PWRS_PCG, DYN_PWRSTHETA0_PCG))
        refuse(ERR_HYBRID_NOT_IMPLEMENTED, __LINE__, "type_comp_dy",
               static_cast<int>(type_comp_dy), "selects no method for dy (0 to 7)");
    if (!within(type_comp_angle, LINEARCOMB, AVERAGE))
        refuse(ERR_SECOND_ORDER_NOT_IMPLEMENTED, __LINE__, "type_comp_angle",
               static_cast<int>(type_comp_angle), "selects no way to compute angles (0 or 1)");
    if (!within(freevars, SPLIT, REGULARIZE))
        refuse(ERR_SECOND_ORDER_NOT_IMPLEMENTED, __LINE__, "freevars",
               static_cast<int>(freevars), "selects no treatment of free variables (0 or 1)");
    if (!within(output, NONE, BOTH))
        refuse(ERR_SECOND_ORDER_NOT_IMPLEMENTED, __LINE__, "output", static_cast<int>(output),
               "selects no output (0 to 3)");

    // Every side would count as infinite (or none, for NaN).
    if (!(inf > 0.0)) refuse(ERR_INFINITE_RHS, __LINE__, "inf", inf, "must be positive");

    // counts
    if (!within(m_pw_prec, 0, MAX_PW_PREC_TERMS))
        refuse(ERR_SECOND_ORDER_NOT_IMPLEMENTED, __LINE__, "m_pw_prec", m_pw_prec,
               "is out of range: the power series takes 0 to " +
                   std::to_string(MAX_PW_PREC_TERMS) + " terms");
    if (output_freq < 0)
        refuse(ERR_SECOND_ORDER_NOT_IMPLEMENTED, __LINE__, "output_freq", output_freq,
               "must not be negative");
    if (zero_pivots < 0)
        refuse(ERR_SECOND_ORDER_NOT_IMPLEMENTED, __LINE__, "zero_pivots", zero_pivots,
               "must not be negative");

    // tolerances and factors
    need_at_least(optim_gap, 0.0, "optim_gap", "must be a number >= 0", __LINE__);
    need_at_least(optim_pfeas, 0.0, "optim_pfeas", "must be a number >= 0", __LINE__);
    need_at_least(optim_dfeas, 0.0, "optim_dfeas", "must be a number >= 0", __LINE__);
    need_at_least(min_pcgtol, 0.0, "min_pcgtol", "must be a number >= 0", __LINE__);
    need_at_least(factor_reg, 0.0, "factor_reg", "must be a number >= 0", __LINE__);
    // -1 asks for the default of the problem type
    if (init_pcgtol != -1.0)
        need_at_least(init_pcgtol, 0.0, "init_pcgtol", "must be -1 (default) or a number >= 0",
                      __LINE__);
    if (!(red_pcgtol >= 0.0 && red_pcgtol <= 1.0))
        refuse(ERR_SECOND_ORDER_NOT_IMPLEMENTED, __LINE__, "red_pcgtol", red_pcgtol,
               "must be in [0, 1]");
    // a step of rho = 1 reaches the boundary, where slacks vanish
    if (!(rho > 0.0 && rho < 1.0))
        refuse(ERR_SECOND_ORDER_NOT_IMPLEMENTED, __LINE__, "rho", rho, "must be in (0, 1)");
    // no upper limit: the second-order direction keeps its own centring
    // value, which may exceed 1, in this member for the next solve
    need_at_least(sigma, 0.0, "sigma", "must be a number >= 0", __LINE__);
    // thresholds: any number, one that never or always fires included
    if (std::isnan(gap_changeChol))
        refuse(ERR_SECOND_ORDER_NOT_IMPLEMENTED, __LINE__, "gap_changeChol", gap_changeChol,
               "must be a number");
    if (std::isnan(threshold_angle))
        refuse(ERR_SECOND_ORDER_NOT_IMPLEMENTED, __LINE__, "threshold_angle", threshold_angle,
               "must be a number");
    if (std::isnan(threshold_specrad))
        refuse(ERR_SECOND_ORDER_NOT_IMPLEMENTED, __LINE__, "threshold_specrad",
               threshold_specrad, "must be a number");
}

void Quorvex::check_holds_problem() {
    // A new object, or one whose content was released, has nothing to solve.
    const char* what = "the object holds no problem: create or read one before minimize";
    if (numBlocks <= 0) QUORVEX_THROW_DETAIL(ERR_NUM_BLOCKS, "Quorvex", what);
    if (N == nullptr || u == nullptr || rhs == nullptr || varOffset == nullptr ||
        consOffset == nullptr || (typeobj != NONLINEAR && c == nullptr) ||
        (!instdForm && (l == nullptr || lhs == nullptr)))
        QUORVEX_THROW_DETAIL(ERR_N_NULL, "Quorvex", what);
}

void Quorvex::min_check_input() {
    check_holds_problem();
    check_options();
    check_problem_data();
}
