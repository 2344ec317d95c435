// The iterate of the interior-point method on the standard form
//     min f(x)  s.t.  A x = b,  0 <= x <= u,
// with multipliers y (rows), z >= 0 (x >= 0) and w >= 0 (x <= u): the simple
// starting point, the KKT residuals with the complementarity measure mu,
// the objectives and relative gap, the upper-bound slacks s = u - x, the
// scaling Θ of A Θ Aᵀ, the ratio-test step lengths, the update of the
// iterate and its repair when a component left its bounds. Expects
// min_preprocess to have built the linking set and the bound lists.
// Deactivated linking rows keep slack, multipliers and directions at 0.
// Raises ERR_START_POINT_NOT_IMPLEMENTED and ERR_NONPOSITIVE_SLACK (module
// Quorvexminimize); allocates nothing.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

#include "ErrorGuard.h"
#include "Quorvex.h"
#include "misc.h"

// ---------------------------------------------------------------------------
// starting point, residuals and objectives
// ---------------------------------------------------------------------------

namespace {

// Fraction of the norm of c (as given) below which the stopping rule does
// not measure a column's dual residual on the column's own scale.
constexpr double COLUMN_SCALE_FLOOR = 1e-3;

// Weight of a fixed column of a rank-deficient block in A Θ Aᵀ, relative
// to the largest scaling.
constexpr double FIXED_COLUMN_THETA = 1e-14;

// Gap, over its target, up to which a quadratic problem whose column
// residual lags takes equal primal and dual steps (min_update_newpoint):
// near the end only, where the lag is what is left.
constexpr double EQUAL_STEPS_GAP = 1e4;

// The scale of the primal values that the data asks for: the median of the
// nonzero sides, else of the finite, nonzero upper bounds (1 without any).
double data_scale(const Quorvex& p) {
    std::vector<double> mags;
    mags.reserve(p.numCons + p.numVars);
    for (int i = 0; i < p.numCons; ++i) mags.push_back(std::fabs(p.rhs[i]));
    const double v = quorvex_median_magnitude(mags);
    if (!mags.empty()) return v;
    for (int j = 0; j < p.numVars; ++j)
        if (p.u[j] < p.inf && !p.is_fixed_zero[j]) mags.push_back(p.u[j]);
    return quorvex_median_magnitude(mags);
}

}  // namespace

void Quorvex::min_starting_point() {
    if (type_start_point != SIMPLE)
        QUORVEX_THROW(ERR_START_POINT_NOT_IMPLEMENTED, "Quorvexminimize");
    const int n = numVars;

    // primal: inside the box, at xi where the box is open (100, or the
    // scale of the data); free variables at 100, or at 0 for the fitted start
    const double xi = fit_start ? data_scale(*this) : 100.0;
    for (int j = 0; j < n; ++j) x[j] = (u[j] >= inf) ? xi : std::min(xi, u[j] / 2.0);
    for (int i = 0; i < num_free; ++i) x[free_list[i]] = fit_start ? 0.0 : 100.0;
    for (int i = 0; i < num_inactive_lnk; ++i) x[numBlockVars + inactive_lnk_list[i]] = 0.0;
    for (int i = 0; i < num_fixed_zero; ++i) x[fixed_zero_list[i]] = 0.0;
    for (int i = 0; i < numCons; ++i) y[i] = 0.0;

    if (typeobj == NONLINEAR) min_eval_objective();
    if (typeobj == NONLINEAR && data_scaled && fit_start) min_pull_in_nonlinear_start();

    // dual (y = 0), v the objective gradient at x: the simple start has
    // v_j - z_j + w_j = 0 with the smaller of z_j, w_j at 100; the fitted
    // one centres each pair instead, z_j = max(v_j, 0) + mu0 / x_j and
    // w_j = max(-v_j, 0) + mu0 / s_j with mu0 = xi zeta, zeta the largest
    // |v_j| (1 when every v_j is 0), so that a far bound (s_j >> x_j) gets a
    // small w_j
    auto gradient = [this](int j) {
        if (typeobj == LINEAR) return c[j];
        if (typeobj == QUADRATIC) return q[j] * x[j] + c[j];
        return grad[j];
    };
    if (fit_start) {
        double vmax = 0.0;
        for (int j = 0; j < n; ++j) vmax = std::max(vmax, std::fabs(gradient(j)));
        const double zeta = (vmax > 0.0 && std::isfinite(vmax)) ? vmax : 1.0;
        const double target = xi * zeta;
        for (int j = 0; j < n; ++j) {
            const double v = gradient(j);
            const double xj = x[j] > 0.0 ? x[j] : xi;
            const double sj = u[j] < inf ? u[j] - x[j] : 0.0;
            z[j] = std::max(v, 0.0) + target / xj;
            w[j] = std::max(-v, 0.0) + (sj > 0.0 ? target / sj : 0.0);
        }
    } else {
        for (int j = 0; j < n; ++j) {
            const double v = gradient(j);
            if (v > 0.0) {
                z[j] = v + 100.0;
                w[j] = 100.0;
            } else {
                z[j] = 100.0;
                w[j] = 100.0 - v;
            }
        }
    }
    for (int i = 0; i < num_inactive_lnk; ++i) {
        const int j = numBlockVars + inactive_lnk_list[i];
        z[j] = w[j] = 0.0;
    }
    for (int i = 0; i < num_no_ub; ++i) w[no_ub_list[i]] = 0.0;
    for (int i = 0; i < num_free; ++i) z[free_list[i]] = w[free_list[i]] = 0.0;
    // fixed variables (x = 0): z and w are set with the residuals
    for (int i = 0; i < num_fixed_zero; ++i) z[fixed_zero_list[i]] = w[fixed_zero_list[i]] = 0.0;
}

void Quorvex::min_compute_mu() {
    // fixed variables are left out of the sum and of the count
    double sum = 0.0;
    for (int j = 0; j < numVars; ++j) sum += x[j] * z[j] + s[j] * w[j];
    for (int i = 0; i < num_fixed_zero; ++i) sum -= s[fixed_zero_list[i]] * w[fixed_zero_list[i]];
    mu = sum / min_complementarity_count();
}

void Quorvex::min_KKT_residuals() {
    const int n = numVars;
    const int m = numCons;

    // primal residual rb = b - A x
    min_Ax(Ax, x);
    for (int i = 0; i < m; ++i) rb[i] = rhs[i] - Ax[i];
    for (int i = 0; i < num_inactive_lnk; ++i) rb[numBlockCons + inactive_lnk_list[i]] = 0.0;
    p_infeas = std::sqrt(norm2(m, rb)) / (1.0 + normb);
    // Each row on its own scale: its residual relative to 1 + |b_i| on the
    // scaled rows, and (scaled data) relative to 1 + max(|b_i|, act_i) on
    // the rows as given, act_i = sum_j |a_ij x_j| the size of the terms
    // that cancel in it (a residual far below them is lost in rounding);
    // the largest value counts, so no row hides in the norm of many,
    // whatever its scale or the size of its side.
    double rowmax = 0.0;
    const bool by_activity = data_scaled && static_cast<int>(row_activity.size()) == m;
    if (by_activity) min_row_activity(row_activity.data());
    for (int i = 0; i < m; ++i) {
        double v = std::fabs(rb[i]) / (1.0 + std::fabs(rhs[i]));
        if (by_activity) {
            const double rs = row_scale[i];
            const double side = std::max(std::fabs(rhs[i]), row_activity[i]) / rs;
            v = std::max(v, std::fabs(rb[i] / rs) / (1.0 + side));
        }
        if (!(v <= rowmax)) rowmax = std::isnan(v) ? HUGE_VAL : v;
    }
    p_infeas_max = rowmax;

    // dual residual rc = g - Aᵀy - z + w (+ qreg x on the block columns)
    min_Aty(Aty, y);
    for (int j = 0; j < n; ++j) {
        double g;
        if (typeobj == QUADRATIC)
            g = q[j] * x[j] + c[j];
        else if (typeobj == NONLINEAR)
            g = grad[j];
        else
            g = c[j];
        rc[j] = g - Aty[j] - z[j] + w[j];
    }
    if (type_reg == QUAD_REG)
        for (int j = 0; j < numBlockVars; ++j) rc[j] += qreg * x[j];
    // A fixed variable's bound multipliers take up its whole reduced cost:
    // z - w = g - Aᵀy with z, w >= 0, so its dual residual is 0.
    for (int i = 0; i < num_fixed_zero; ++i) {
        const int j = fixed_zero_list[i];
        const double v = rc[j] + z[j] - w[j];
        z[j] = std::max(v, 0.0);
        w[j] = std::max(-v, 0.0);
        rc[j] = 0.0;
    }
    if (typeobj == NONLINEAR)
        d_infeas = std::sqrt(norm2(n, rc)) / (1.0 + std::sqrt(norm2(n, grad)));
    else
        d_infeas = std::sqrt(norm2(n, rc)) / (1.0 + normc);
    // Each column on its own scale (scaled data): its dual residual on the
    // problem as given relative to 1 + the size of the terms of its reduced
    // cost (|g_j| and sum_i |a_ij y_i|); a column of small costs among
    // large ones no longer hides in the norm of c.
    d_infeas_max = 0.0;
    if (data_scaled && static_cast<int>(col_activity.size()) == n) {
        min_col_activity(col_activity.data());
        // a thousandth of the norm of c is the least scale of a column: far
        // below it a residual is rounding of the others' normal equations
        const double floor = COLUMN_SCALE_FLOOR * normc_user;
        for (int j = 0; j < n; ++j) {
            double g = typeobj == NONLINEAR ? grad[j] : c[j];
            if (typeobj == QUADRATIC) g = std::fabs(g) + std::fabs(q[j] * x[j]);
            const double to_user = 1.0 / (obj_scale * col_scale[j]);
            const double terms = std::max(std::max(std::fabs(g), col_activity[j]) * to_user, floor);
            const double v = std::fabs(rc[j]) * to_user / (1.0 + terms);
            if (!(v <= d_infeas_max)) d_infeas_max = std::isnan(v) ? HUGE_VAL : v;
        }
    }
    // On scaled data both infeasibilities are also measured on the problem
    // as given, and the larger value counts: the test holds for both.
    if (data_scaled) {
        double rbu = 0.0, rcu = 0.0, gu = 0.0;
        for (int i = 0; i < m; ++i) rbu += std::pow(rb[i] / row_scale[i], 2);
        for (int j = 0; j < n; ++j) {
            const double to_user = 1.0 / (obj_scale * col_scale[j]);
            rcu += std::pow(rc[j] * to_user, 2);
            if (typeobj == NONLINEAR) gu += std::pow(grad[j] * to_user, 2);
        }
        const double cu = typeobj == NONLINEAR ? std::sqrt(gu) : normc_user;
        p_infeas = std::max(p_infeas, std::sqrt(rbu) / (1.0 + normb_user));
        d_infeas = std::max(d_infeas, std::sqrt(rcu) / (1.0 + cu));
    }

    min_compute_mu();

    // complementarity right-hand sides of the Newton direction
    if (current_direction != NEWTON) return;
    const double smu = sigma * mu;
    for (int j = 0; j < n; ++j) {
        rxz[j] = smu - x[j] * z[j];
        rsw[j] = smu - s[j] * w[j];
    }
    for (int i = 0; i < num_inactive_lnk; ++i) {
        const int j = numBlockVars + inactive_lnk_list[i];
        rxz[j] = rsw[j] = 0.0;
    }
    for (int i = 0; i < num_no_ub; ++i) rsw[no_ub_list[i]] = 0.0;
    for (int i = 0; i < num_free; ++i) rxz[free_list[i]] = rsw[free_list[i]] = 0.0;
    for (int i = 0; i < num_fixed_zero; ++i)
        rxz[fixed_zero_list[i]] = rsw[fixed_zero_list[i]] = 0.0;
}

void Quorvex::min_objective_functions_linquad() {
    const int n = numVars;
    double cx = 0.0;
    for (int j = 0; j < n; ++j) cx += c[j] * x[j];
    double by = 0.0;
    for (int i = 0; i < numCons; ++i) by += rhs[i] * y[i];
    double uw = 0.0;
    for (int j = 0; j < n; ++j) uw += u[j] * w[j];
    primal_obj = cx + constantFObj;
    dual_obj = by - uw + constantFObj;
    if (typeobj == QUADRATIC) {
        double qxx = 0.0;
        for (int j = 0; j < n; ++j) qxx += q[j] * x[j] * x[j];
        primal_obj += 0.5 * qxx;
        dual_obj -= 0.5 * qxx;
    }
    min_relative_gap();
}

// The relative gap; on scaled data the larger of its values on the scaled
// problem and on the problem as given, each relative to the objective as
// given (the constant of the standard form's shifts included, which would
// otherwise set the scale of the test).
void Quorvex::min_relative_gap() {
    if (!data_scaled) {
        gap = std::fabs(primal_obj - dual_obj) / (1.0 + std::fabs(primal_obj));
        return;
    }
    const double constant = stdForm ? stdForm->objConstant : 0.0;
    const double diff = std::fabs(primal_obj - dual_obj);
    const double scaled = diff / (1.0 + std::fabs(primal_obj + obj_scale * constant));
    const double pu = min_user_objective(primal_obj) + constant;
    gap = std::max(scaled, min_user_objective(diff) / (1.0 + std::fabs(pu)));
    // P - D = x'z + s'w + rc'x - rb'y: a small difference can hide large
    // terms that cancel, and |rc'x| is what the dual residual moves the
    // dual bound by, so each term is held to the gap's target as well
    double comp = 0.0, rcx = 0.0, rby = 0.0;
    for (int j = 0; j < numVars; ++j) {
        comp += x[j] * z[j];
        if (w[j] != 0.0) comp += s[j] * w[j];
        rcx += rc[j] * x[j];
    }
    for (int i = 0; i < numCons; ++i) rby += rb[i] * y[i];
    const double terms = std::max({std::fabs(comp), std::fabs(rcx), std::fabs(rby)});
    gap_terms = min_user_objective(terms) / (1.0 + std::fabs(pu));
}

void Quorvex::min_objective_functions_nonlin() {
    double yrb = 0.0;
    for (int i = 0; i < numCons; ++i) yrb += y[i] * rb[i];
    double comp = 0.0;
    for (int j = 0; j < numVars; ++j) comp += x[j] * z[j] + w[j] * s[j];
    dual_obj = primal_obj + yrb - comp;
    min_relative_gap();
}

// ---------------------------------------------------------------------------
// slacks, scaling, step lengths, update and repair
// ---------------------------------------------------------------------------

void Quorvex::min_compute_s() {
    // A free variable has no bound: its slack is never read, and one that
    // ran off to infinity is the divergence test's to report.
    auto slack = [this](int j) {
        s[j] = u[j] - x[j];
        if (s[j] <= 0.0 && !is_free[j]) QUORVEX_THROW(ERR_NONPOSITIVE_SLACK, "Quorvexminimize");
    };
    if (num_active_lnk == numLinkCons) {
        for (int j = 0; j < numVars; ++j) slack(j);
        return;
    }
    for (int j = 0; j < numBlockVars; ++j) slack(j);
    for (int a = 0; a < num_active_lnk; ++a) slack(numBlockVars + active_lnk_list[a]);
}

void Quorvex::min_compute_Theta() {
    const int nB = numBlockVars;
    const int n = numVars;
    const double reg = (type_reg != NO_REG) ? qreg : 0.0;
    // second-order term of the objective at j
    auto h = [this](int j) {
        if (typeobj == QUADRATIC) return q[j];
        if (typeobj == NONLINEAR) return hess[j];
        return 0.0;
    };
    auto g = [this](int j) { return z[j] / x[j] + w[j] / s[j]; };

    for (int j = 0; j < nB; ++j) Theta[j] = 1.0 / (g(j) + h(j) + reg);

    if (num_active_lnk == numLinkCons || typeobj == NONLINEAR) {
        for (int j = nB; j < numVars; ++j) Theta[j] = 1.0 / (g(j) + h(j));
    } else {
        for (int j = nB; j < numVars; ++j) Theta[j] = 0.0;
        for (int a = 0; a < num_active_lnk; ++a) {
            const int j = nB + active_lnk_list[a];
            Theta[j] = 1.0 / (g(j) + h(j));
        }
    }

    // Free variables have no complementarity pair (z = w = 0): their scaling
    // is the objective's curvature alone. z / x would read 0 / 0 once such
    // a variable reaches x = 0 exactly, as a decoupled one does in one step.
    for (int i = 0; i < num_free; ++i) {
        const int j = free_list[i];
        Theta[j] = 1.0 / (h(j) + (j < nB ? reg : 0.0));
    }
    // Free variables without curvature: a large finite scaling, 1e8 (less
    // for a column of large entries, see min_preprocess). Once mu is small
    // that value is no longer large: the bounded variables away from their
    // bounds reach x / z = x^2 / (x z), of order x^2 / mu, and a free
    // variable held at 1e8 becomes the stiffest one, its dual residual
    // stays at dx / Θ and the gap stalls. So it never takes less than
    // (1 + x^2) / mu, the scaling that the two parts of its split would
    // have (the smaller part at 1, each product x z at mu).
    if (freevars == REGULARIZE) {
        const bool floors = static_cast<int>(free_reg_theta_floor.size()) == num_free_reg;
        for (int i = 0; i < num_free_reg; ++i) {
            const int j = free_reg_list[i];
            double theta = floors ? free_reg_theta_floor[i] : FREE_REG_THETA;
            if (mu > 0.0) theta = std::max(theta, (1.0 + x[j] * x[j]) / mu);
            Theta[j] = theta;
        }
        // A nonlinear objective's curvature at a free column moves with x:
        // zero where the conversion probed it (a quartic at its minimum, an
        // exponential underflowing) says nothing of it now. On scaled data
        // the regularization is added to the curvature of the point, so
        // that the direction stays Newton's where there is curvature (held
        // at 1e8 against a Hessian of 0.6 it ran off by 1e7 and back).
        if (data_scaled && typeobj == NONLINEAR)
            for (int i = 0; i < num_free_reg; ++i) {
                const int j = free_reg_list[i];
                const double hj = hess[j];
                if (hj > 0.0 && std::isfinite(hj)) Theta[j] = 1.0 / (hj + 1.0 / Theta[j]);
            }
        // On scaled data a free variable whose curvature is tiny (a cost
        // q_j of 1e-16 beside ones of 1) is as stiff as one without: its
        // scaling 1 / q_j of 1e16 swamps the other columns of its rows, and
        // their pivots are lost. It takes no more than the variable without
        // curvature would.
        if (data_scaled)
            for (int i = 0; i < num_free; ++i) {
                const int j = free_list[i];
                double cap = FREE_REG_THETA;
                if (mu > 0.0) cap = std::max(cap, (1.0 + x[j] * x[j]) / mu);
                if (Theta[j] > cap) Theta[j] = cap;
            }
    }
    // Fixed variables do not move (their direction is 0): their columns
    // drop out of A Θ Aᵀ. In a block with more rows than columns left (five
    // rows on three columns that are not fixed) the rows then depend on
    // each other and the matrix is singular; the factor replaces the pivots
    // that rounding leaves at or below 0 but keeps those it leaves tiny and
    // positive, which send y off along the null space. The fixed columns of
    // such blocks (but not those in rows on fixed columns alone, whose zero
    // pivots are exact) keep a weight FIXED_COLUMN_THETA times the largest
    // scaling at the start, which holds those pivots above rounding.
    // (on scaled data: the data as given keeps the iteration as specified)
    const bool weigh = data_scaled && static_cast<int>(fixed_weighed.size()) == n;
    // the weight is taken at the first iteration and kept: later the
    // largest scaling grows as 1 / mu, and a weight that followed it would
    // take a part of the rows' diagonals that the direction drops
    if (IPit == 0 || !(fixed_weight > 0.0)) {
        double largest = 0.0;
        if (weigh)
            for (int j = 0; j < n; ++j)
                if (!is_fixed_zero[j] && !is_free[j] && std::isfinite(Theta[j]))
                    largest = std::max(largest, Theta[j]);
        fixed_weight = FIXED_COLUMN_THETA * largest;
    }
    for (int i = 0; i < num_fixed_zero; ++i) {
        const int j = fixed_zero_list[i];
        Theta[j] = (weigh && fixed_weighed[j]) ? fixed_weight : 0.0;
    }
}

void Quorvex::min_steplengths(double& stepP, double& stepD, double* dxv, double* dzv,
                              double* dwv) {
    const int n = numVars;

    // primal ratio test on 0 <= x <= u (free variables have no bounds)
    double ratioP = inf;
    const bool skip_free = num_free > 0;
    for (int j = 0; j < n; ++j) {
        if (skip_free && is_free[j]) continue;
        double ratio;
        if (dxv[j] < 0.0)
            ratio = -x[j] / dxv[j];
        else if (dxv[j] > 0.0)
            ratio = (u[j] - x[j]) / dxv[j];
        else
            continue;
        if (ratio < ratioP) ratioP = ratio;  // a NaN ratio never wins
    }

    // dual ratio tests on z >= 0 and w >= 0
    double ratioZ = inf, ratioW = inf;
    for (int j = 0; j < n; ++j) {
        if (dzv[j] < 0.0) {
            const double ratio = -z[j] / dzv[j];
            if (ratio < ratioZ) ratioZ = ratio;
        }
        if (dwv[j] < 0.0) {
            const double ratio = -w[j] / dwv[j];
            if (ratio < ratioW) ratioW = ratio;
        }
    }

    stepP = std::min(1.0, rho * ratioP);
    stepD = std::min({1.0, rho * ratioZ, rho * ratioW});
}

// The primal direction is a ray along which the objective falls without
// limit: no bound blocks it, A dx = 0, cᵀdx < 0 and (a quadratic
// objective) no curvature along it. Then the problem is unbounded, or
// infeasible. Tested with every linking row active (a deactivated row
// could block the ray); Ax serves as scratch until the next residuals.
bool Quorvex::min_primal_ray() {
    if (typeobj == NONLINEAR || num_inactive_lnk > 0) return false;
    const int n = numVars;
    // the parts of a split free variable are kept off their bound 0
    const bool marked = static_cast<int>(split_part.size()) == n;
    double dmax = 0.0, cd = 0.0, cmax = 0.0;
    for (int j = 0; j < n; ++j) {
        if (is_fixed_zero[j] || dx[j] == 0.0) continue;
        const bool unbounded_below = is_free[j] || (marked && split_part[j]);
        if ((dx[j] < 0.0 && !unbounded_below) || (dx[j] > 0.0 && u[j] < inf)) return false;
        if (typeobj == QUADRATIC && q[j] != 0.0) return false;
        dmax = std::max(dmax, std::fabs(dx[j]));
        cd += c[j] * dx[j];
    }
    for (int j = 0; j < n; ++j) cmax = std::max(cmax, std::fabs(c[j]));
    if (!(dmax > 0.0) || !std::isfinite(dmax) || !(cd < -1e-8 * cmax * dmax)) return false;
    min_Ax(Ax, dx);
    double amax = 0.0;
    for (int i = 0; i < numCons; ++i) amax = std::max(amax, std::fabs(Ax[i]));
    return amax <= 1e-10 * dmax;
}

namespace {

// v += alpha * dv over len entries, in static ranges over the threads.
void parallel_axpy(int len, double alpha, const double* dv, double* v) {
    quorvex::ParallelErrors errors;
#pragma omp parallel
    errors.run([&] {
        int first, last;
        Quorvex::min_static_range(len, first, last);
        for (int j = first; j < last; ++j) v[j] += alpha * dv[j];
    });
    errors.rethrow();
}

}  // namespace

void Quorvex::min_update_newpoint() {
    const int n = numVars;
    const int m = numCons;
    // The dual residual of a quadratic column, q x + c - Aᵀy - z + w, falls
    // by (1 - alphaD) only when x moves with the dual step: the residual
    // after the step is (1 - alphaD) rc + (alphaP - alphaD) q dx. Near the
    // end, with the dual step blocked by a multiplier going to 0, the full
    // primal step leaves it there or raises it while mu falls on, until the
    // multipliers that would take it up can no longer move. On scaled data,
    // near the end (EQUAL_STEPS_GAP), with the rows within their target and a
    // column's residual lagging far behind the gap, both take the shorter
    // step.
    if (data_scaled && typeobj == QUADRATIC && gap <= EQUAL_STEPS_GAP * optim_gap &&
        p_infeas <= optim_pfeas && min_lags_behind_gap(d_infeas_max, optim_dfeas))
        alphaP = alphaD = std::min(alphaP, alphaD);
    const double aP = alphaP;
    const double aD = alphaD;

    parallel_axpy(n, aP, dx, x);
    parallel_axpy(m, aD, dy, y);
    parallel_axpy(n, aD, dz, z);
    parallel_axpy(n, aD, dw, w);

    // Recentre each split pair x_p - x_q: the smaller part becomes 1, the
    // difference and each product x z are kept.
    for (int i = 0; i < num_split; ++i) {
        const int p = split_plus[i];
        const int q = split_minus[i];
        const double delta = std::min(x[p], x[q]) - 1.0;
        x[p] -= delta;
        x[q] -= delta;
        z[p] += delta * z[p] / x[p];
        z[q] += delta * z[q] / x[q];
    }
}

void Quorvex::min_test_newpoint() {
    const double e = epsmach;
    const double beta = 1.0 - 100.0 * e;
    const int nB = numBlockVars;
    const bool all_active = num_active_lnk == numLinkCons;
    // j takes part in the repair: not free, not fixed at 0, and not the
    // slack of a deactivated linking row
    auto in_V = [&](int j) {
        if (is_free[j] || is_fixed_zero[j]) return false;
        return all_active || j < nB || active_lnk[j - nB];
    };

    bool changed = false;
    for (int j = 0; j < numVars; ++j) {
        if (!in_V(j)) continue;
        if (x[j] <= 0.0) {
            x[j] = std::min(u[j] * beta, e);
            changed = true;
        } else if (x[j] >= u[j]) {
            x[j] = u[j] * beta;
            changed = true;
        }
        if (z[j] <= 0.0) {
            z[j] = e;
            changed = true;
        }
    }
    for (int i = 0; i < num_ub; ++i) {
        const int j = ub_list[i];
        if (in_V(j) && w[j] <= 0.0) {
            w[j] = e;
            changed = true;
        }
    }
    if (changed) std::cerr << "Updated point out of bounds: small perturbations added" << std::endl;
}
