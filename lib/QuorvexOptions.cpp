// Checks run at the start of a solve, before anything is converted or
// allocated: the solver options that select a method, and the problem data
// (check_problem_data, with the creation code). A refused value raises
// ExceptionQuorvex (module "Quorvex") before the solve has changed anything,
// so a caller can mend the value and solve again.
#include <cmath>

#include "ExceptionQuorvex.h"
#include "Quorvex.h"

namespace {

bool within(int value, int first, int last) { return value >= first && value <= last; }

}  // namespace

void Quorvex::check_options() {
    if (!within(type_start_point, SIMPLE, QUAD_EQCONS_PROB))
        QUORVEX_THROW(ERR_START_POINT_NOT_IMPLEMENTED, "Quorvex");
    if (!within(type_direction, NEWTON, AUTOMATIC) || !within(type_reg, NO_REG, PROX_REG))
        QUORVEX_THROW(ERR_SECOND_ORDER_NOT_IMPLEMENTED, "Quorvex");
    if (!within(type_comp_dy, CHOL_PWRS_PCG, DYN_PWRSTHETA0_PCG))
        QUORVEX_THROW(ERR_HYBRID_NOT_IMPLEMENTED, "Quorvex");
    // Every side would count as infinite (or none, for NaN).
    if (!(inf > 0.0)) QUORVEX_THROW(ERR_INFINITE_RHS, "Quorvex");
}

void Quorvex::min_check_input() {
    check_options();
    check_problem_data();
}
