// Step control of a nonlinear objective. The direction trusts the
// objective's second-order model along dx; where the objective grows much
// faster than that model (an exponential far out on its rising side), the
// full primal step lands where the values overflow, or so far up the wall
// that the Newton steps take many iterations to come back. The primal step
// is halved until the objective's excess over the model stays within ten
// times the model's curvature term plus a hundredth of the objective's
// size: a step whose model holds passes at once.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "Quorvex.h"
#include "StdForm.h"

void Quorvex::min_limit_nonlinear_step() {
    const int n = numVars;
    double gd = 0.0, dhd = 0.0;
    for (int j = 0; j < n; ++j) {
        gd += grad[j] * dx[j];
        dhd += hess[j] * dx[j] * dx[j];
    }
    if (!std::isfinite(gd) || !std::isfinite(dhd) || !std::isfinite(primal_obj)) return;
    if (static_cast<int>(nonlinear_trial.size()) != 3 * n) nonlinear_trial.assign(3 * n, 0.0);
    double* xt = nonlinear_trial.data();
    double* gt = xt + n;
    double* ht = gt + n;
    const double slack = 1e-2 * (1.0 + std::fabs(primal_obj));
    for (int halving = 0; halving < 60; ++halving) {
        const double a = alphaP;
        for (int j = 0; j < n; ++j) xt[j] = col_scale[j] * (x[j] + a * dx[j]);
        double ft = 0.0;
        if (stdForm != nullptr)
            stdForm->fobj_stdform(n, xt, ft, gt, ht, userData);
        else
            fobj(n, xt, ft, gt, ht, userData);
        ft *= obj_scale;
        const double curvature = 0.5 * a * a * dhd;
        const double excess = ft - primal_obj - (a * gd + curvature);
        if (excess <= 10.0 * curvature + slack) return;
        alphaP = 0.5 * a;
    }
}

// The fitted start puts every open column at the data's scale; a column
// whose objective is steep there (exp or cosh of a large argument) gets a
// gradient that overflows or dwarfs all others, and with it the
// multipliers and mu of the start, which take the largest gradient for
// their scale. Such a column's distance to its lower bound is halved while
// its gradient or Hessian is not finite, or its gradient is over 100 times
// the typical one (1 + the median magnitude) and the halving at least
// halves it (a linear cost does not shrink: that column keeps its place).
// A convex objective is largest at an end of [0, x_j], so the move never
// climbs; free columns, at 0, stay.
void Quorvex::min_pull_in_nonlinear_start() {
    const int n = numVars;
    std::vector<double> mags(n), before(n);
    std::vector<char> open(n, 0);
    for (int j = 0; j < n; ++j) open[j] = x[j] > 0.0 && !is_free[j] && !is_fixed_zero[j];
    for (int j = 0; j < n; ++j) mags[j] = std::isfinite(grad[j]) ? std::fabs(grad[j]) : 0.0;
    const double limit = 100.0 * (1.0 + quorvex_median_magnitude(mags));
    for (int round = 0; round < 200; ++round) {
        bool any = false;
        for (int j = 0; j < n; ++j) {
            const bool steep = !(std::fabs(grad[j]) <= limit) || !std::isfinite(hess[j]);
            before[j] = grad[j];
            if (open[j] && steep) {
                x[j] *= 0.5;
                any = true;
            } else {
                open[j] = 0;
            }
        }
        if (!any) return;
        min_eval_objective();
        bool undone = false;
        for (int j = 0; j < n; ++j) {
            if (!open[j] || !std::isfinite(before[j]) || !std::isfinite(hess[j]) ||
                std::fabs(grad[j]) <= 0.5 * std::fabs(before[j]))
                continue;
            x[j] *= 2.0;
            open[j] = 0;
            undone = true;
        }
        if (undone) min_eval_objective();
    }
}

// A column whose optimum lies at a distance from its bound that the
// iteration cannot reach (x log x near 0 has its optimum at 1e-100 and
// below, where the gradient has fallen by the hundreds it must fall) keeps
// a dual residual: each Newton step shrinks x by a large factor and the
// linear model of the gradient misses its fall by the term's weight. At
// such a point the bound's multiplier can take the residual up instead:
// z' = z + rc (w' = w - rc at an upper bound) is dual feasible when it
// stays >= 0, and the point with it is a certificate of optimality when
// the gap, its products x z' included, stays within its target. This path
// asks for a margin: the gap and its terms within a tenth of their target
// before (the first point to meet the target may be 1e-6 off in the
// objective) and a fifth after. The multipliers are changed, on the
// columns where each product grows least, while the added products stay
// within a tenth of the gap's target; the point is then measured again
// and kept only when it is optimal.
bool Quorvex::min_absorb_bound_residuals() {
    const double margin = ABSORB_SHARE * optim_gap;
    if (!(margin >= gap && p_infeas <= optim_pfeas && p_infeas_max <= optim_pfeas &&
          gap_terms <= margin))
        return false;
    const int n = numVars;
    const int nB = numBlockVars;
    const bool all_active = num_active_lnk == numLinkCons;
    const double constant = stdForm ? stdForm->objConstant : 0.0;
    const double pu = min_user_objective(primal_obj) + constant;
    // the gap's target on the scaled objective
    double budget = ABSORB_SHARE * optim_gap * (1.0 + std::fabs(pu)) * obj_scale;
    // a column nearer its upper bound gives its residual to w
    auto at_upper = [this](int j) { return u[j] < inf && s[j] < x[j]; };
    absorb_candidates.clear();
    for (int j = 0; j < n; ++j) {
        if (is_free[j] || is_fixed_zero[j] || rc[j] == 0.0) continue;
        if (!all_active && j >= nB && !active_lnk[j - nB]) continue;
        const bool upper = at_upper(j);
        const double growth = upper ? s[j] * std::fabs(rc[j]) : x[j] * std::fabs(rc[j]);
        const double mult = upper ? w[j] - rc[j] : z[j] + rc[j];
        if (!(mult >= 0.0) || !std::isfinite(growth)) continue;
        absorb_candidates.push_back({growth, j});
    }
    if (absorb_candidates.empty()) return false;
    std::sort(absorb_candidates.begin(), absorb_candidates.end());
    // the columns taken, with their multipliers before
    absorb_saved.clear();
    for (const auto& cand : absorb_candidates) {
        if (cand.first > budget) break;
        budget -= cand.first;
        const int j = cand.second;
        absorb_saved.push_back({j, z[j], w[j]});
        if (at_upper(j))
            w[j] -= rc[j];
        else
            z[j] += rc[j];
    }
    if (absorb_saved.empty()) return false;
    min_measure_point();
    if (min_optimal() && gap <= 2.0 * margin && gap_terms <= 2.0 * margin) return true;
    for (const AbsorbedColumn& c : absorb_saved) z[c.j] = c.z, w[c.j] = c.w;
    min_measure_point();
    return false;
}
