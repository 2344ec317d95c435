// Entry of the interior-point solver: setup, the main loop and the map of
// the solution back to the untransformed problem.
//
// Each iteration runs, in this order: regularization update, optional
// switch to the full Cholesky method, Theta, optional preconditioner
// switch, direction, header (first iteration) and iteration line, step
// lengths, update and repair, deactivation of linking constraints, the
// objective callback of a nonlinear problem, residuals and objectives.
// The loop stops before an iteration on optimality (gap and both
// infeasibilities within their targets), the iteration limit or the
// zero-pivot limit, after a direction when a conjugate-gradient solve
// failed and stop_if_PCG_fails is set, and after a step that left a
// non-finite or diverging iterate.
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <vector>

#include "ErrorGuard.h"
#include "Quorvex.h"
#include "StdForm.h"

void Quorvex::min_update_qreg() {
    if (type_reg == QUAD_REG || type_reg == PROX_REG)
        qreg = (IPit + 1) * factor_reg * mu / mu0;
}

// Optimal: the gap and both relative infeasibilities (the values of the
// log) are within their targets. The comparisons fail on NaN.
// On scaled data the largest row residual is bounded as well, so that no
// single row hides in the norm of many, the largest column residual, and
// each term of the gap.
bool Quorvex::min_optimal() {
    return optim_gap >= gap && p_infeas <= optim_pfeas && d_infeas <= optim_dfeas &&
           (!data_scaled || (p_infeas_max <= optim_pfeas && d_infeas_max <= optim_dfeas &&
                             gap_terms <= optim_gap));
}

namespace {

// Zero pivots replaced so far by the full-matrix factorizations.
int full_matrix_zero_pivots(const MatrixQuorvex* A) { return A ? A->chol.num_zero_pivots : 0; }

// Growth factor of the infeasibility and of the gap over their best values
// at which the iterate counts as diverging.
constexpr double DIVERGENCE_GROWTH = 1e8;
// Growth of the iterate's largest entry over its value at the start at
// which it counts as diverging on scaled data (a ray of an unbounded primal
// or dual problem; far beyond the values of a path through huge bounds).
constexpr double NORM_GROWTH = 1e30;

// Iterations in a row with the gap grown by DIVERGENCE_GROWTH that count as
// diverging on scaled data.
constexpr int GAP_GROWTH_ITERATIONS = 5;

// No progress (scaled data): the stopping measure has not fallen below
// STALL_GAIN times its reference in STALL_ITERATIONS iterations.
constexpr int STALL_ITERATIONS = 30;
constexpr double STALL_GAIN = 0.5;
// Entries of the whole factor, counted as if the linking rows filled it
// (their rows dense over all rows), up to which a stalled solve restarts
// with full Cholesky (400 MB).
constexpr double WHOLE_FACTOR_RESTART_ENTRIES = 5e7;
// Stopping measure (the largest of its quantities over their targets) at or
// below which a solve that then diverges came near the optimum.
constexpr double NEAR_OPTIMUM = 100.0;
// Iterations that an optimal point with a row off its side may be polished,
// and the conjugate-gradient iterations of the last direction up to which
// it is.
constexpr int POLISH_ITERATIONS = 3;
constexpr int POLISH_CG_ITERATIONS = 100;

// Largest entry of the iterate (x, y, z, w); NaN stays NaN.
double iterate_norm(const Quorvex& p) {
    double v = 0.0;
    for (int j = 0; j < p.numVars; ++j)
        v = std::max({v, std::fabs(p.x[j]), std::fabs(p.z[j]), std::fabs(p.w[j])});
    for (int i = 0; i < p.numCons; ++i) v = std::max(v, std::fabs(p.y[i]));
    return v;
}

// The slacks of deactivated linking rows are held at 0 during the solve
// while their rows are left out; the point handed back gives each its
// value b - L x_B (within its bounds), so that every row holds on it.
void fill_inactive_slacks(Quorvex& p) {
    if (p.num_inactive_lnk == 0) return;
    const int listed = p.num_inactive_lnk;
    p.num_inactive_lnk = 0;  // the product then covers every linking row
    p.min_Ax(p.Ax, p.x);
    p.num_inactive_lnk = listed;
    for (int k = 0; k < listed; ++k) {
        const int i = p.inactive_lnk_list[k];
        const int row = p.numBlockCons + i;
        const int j = p.numBlockVars + i;
        p.x[j] = std::min(std::max(p.rhs[row] - p.Ax[row], 0.0), p.u[j]);
    }
}

}  // namespace

// Status of a new iterate that cannot lead to a solution: STATUS_NOT_FINITE
// when a measure of it is NaN or infinite (they sum over every component),
// STATUS_DIVERGED when its infeasibility and its gap have both grown by
// DIVERGENCE_GROWTH over the best values so far (an infeasible or unbounded
// problem), else 0. On scaled data the gap of this test is relative to
// 1 + min(|P|, |D|) of the problem as given, so that it grows however far
// either objective runs off (the relative gap of the stopping test stays
// near 1 when the primal one does), and the iterate also diverges when its
// largest entry has grown by NORM_GROWTH over the start. Updates the best
// values. A gap grown so for GAP_GROWTH_ITERATIONS in a row diverges as
// well on scaled data.
int Quorvex::min_check_progress() {
    if (!std::isfinite(mu) || !std::isfinite(p_infeas) || !std::isfinite(d_infeas) ||
        !std::isfinite(gap) || !std::isfinite(primal_obj) || !std::isfinite(dual_obj))
        return STATUS_NOT_FINITE;
    const double infeas = std::max(p_infeas, d_infeas);
    const bool infeas_grew =
        infeas > DIVERGENCE_GROWTH * std::max(best_infeas, std::min(optim_pfeas, optim_dfeas));
    double g = gap;
    if (data_scaled) {
        const double norm = iterate_norm(*this);
        if (!std::isfinite(norm)) return STATUS_NOT_FINITE;
        if (norm > NORM_GROWTH * (1.0 + start_norm)) return STATUS_DIVERGED;
        g = divergence_gap();
    }
    const bool gap_grew = g > DIVERGENCE_GROWTH * std::max(best_gap, 1.0);
    if (infeas_grew && gap_grew) return STATUS_DIVERGED;
    // a gap that stays grown: one objective has run off (a dual ray of an
    // infeasible problem, a primal one of an unbounded problem)
    gap_growth_its = gap_grew ? gap_growth_its + 1 : 0;
    if (data_scaled && gap_growth_its >= GAP_GROWTH_ITERATIONS) return STATUS_DIVERGED;
    best_infeas = std::min(best_infeas, infeas);
    best_gap = std::min(best_gap, g);
    return 0;
}

// Measures of the iterate after each step, newest first.
void Quorvex::min_record_progress() {
    for (int i = PROGRESS_HISTORY - 1; i > 0; --i) {
        hist_gap[i] = hist_gap[i - 1];
        hist_pinf[i] = hist_pinf[i - 1];
        hist_mu[i] = hist_mu[i - 1];
    }
    hist_gap[0] = gap;
    hist_pinf[0] = p_infeas;
    hist_mu[0] = mu;
    if (num_history < PROGRESS_HISTORY) ++num_history;
}

// The inexact directions stopped making progress: near the optimum the gap
// rose, or the primal infeasibility, still above its target and above the
// share of the gap that the conjugate gradient leaves (see
// min_pcg_residual_target), did not halve over the last iterations while mu
// fell tenfold. Full Cholesky takes over
// while the iterate is still central. Returns which of the two fired.
int Quorvex::min_stalled() const {
    if (num_history < PROGRESS_HISTORY) return NOT_STALLED;
    const int old = PROGRESS_HISTORY - 1;
    const bool gap_rises = hist_gap[0] < 0.1 && hist_gap[0] > 1.5 * hist_gap[1];
    const bool infeasible_stays = hist_pinf[0] > optim_pfeas && hist_gap[0] < 1.0 &&
                                  hist_pinf[0] > PCG_GAP_SHARE * hist_gap[0] &&
                                  hist_pinf[0] > 0.5 * hist_pinf[old] &&
                                  hist_mu[0] < 0.1 * hist_mu[old];
    if (gap_rises) return STALL_GAP_RISES;
    return infeasible_stays ? STALL_INFEASIBLE : NOT_STALLED;
}

// The gap of the divergence test on scaled data (see min_check_progress).
double Quorvex::divergence_gap() const {
    const double constant = stdForm ? stdForm->objConstant : 0.0;
    const double pu = min_user_objective(primal_obj) + constant;
    const double du = min_user_objective(dual_obj) + constant;
    return std::fabs(pu - du) / (1.0 + std::min(std::fabs(pu), std::fabs(du)));
}

// Starts the progress record (best values and history) at the current point.
void Quorvex::min_reset_progress() {
    best_infeas = std::max(p_infeas, d_infeas);
    best_gap = data_scaled ? divergence_gap() : gap;
    gap_growth_its = 0;
    num_history = 0;
    min_record_progress();
    stall_ref = min_stop_measure();
    stall_ref_it = IPit;
    if (IPit == 0) {
        best_stop = stall_ref;
        restart_fits = false;
    }
}

// The measures of the stopping test over their targets, the largest one:
// at or below 1 the point is optimal.
double Quorvex::min_stop_measure() const {
    auto over = [](double v, double target) { return v / std::max(target, 1e-300); };
    double m = std::max({over(gap, optim_gap), over(p_infeas, optim_pfeas),
                         over(d_infeas, optim_dfeas)});
    if (data_scaled)
        m = std::max({m, over(p_infeas_max, optim_pfeas), over(d_infeas_max, optim_dfeas),
                      over(gap_terms, optim_gap)});
    return std::isnan(m) ? HUGE_VAL : m;
}

// No progress: the measure of the stopping test has not halved in
// STALL_ITERATIONS iterations. A converging solve halves it every few
// iterations, also a slow one (mu halves every 3 to 8 iterations on the
// largest multicommodity models); a stalled one keeps it (a row whose
// pivot the factor lost, a free variable drifting along a face of optima).
bool Quorvex::min_no_progress(double measure) {
    if (measure < STALL_GAIN * stall_ref) {
        stall_ref = measure;
        stall_ref_it = IPit;
        return false;
    }
    return IPit - stall_ref_it >= STALL_ITERATIONS && restart_fits;
}

// Whether minimize has a method left to restart with: the conjugate
// gradient from full Cholesky, and full Cholesky from the conjugate
// gradient when its whole factor stays small even where the linking rows
// fill it (WHOLE_FACTOR_RESTART_ENTRIES).
bool Quorvex::min_restart_fits() const {
    if (type_comp_dy == FULL_CHOL) return true;
    double entries = static_cast<double>(numLinkCons) * (numLinkCons + numBlockCons);
    const int nmat = sameN ? 1 : numBlocks;
    for (int b = 0; b < nmat; ++b)
        entries += static_cast<double>(N[b].chol.nnz_L) * (sameN ? numBlocks : 1);
    return entries <= WHOLE_FACTOR_RESTART_ENTRIES;
}

// The largest row residual of the problem as given over optim_pfeas times
// 1 + |side| (at or below 1: every row within its side). The stopping rule
// holds a row relative to the terms that cancel in it as well, which
// rounding bounds; where the terms are far above the side (a linking row
// over a thousand blocks) a point it accepts may leave the row off by some
// 1e-6 of its side: the inexact directions of the conjugate gradient leave
// it there, and a few more steps remove it.
double Quorvex::min_row_side_measure() const {
    const bool sides = static_cast<int>(row_side.size()) == numCons;
    double worst = 0.0;
    for (int i = 0; i < numCons; ++i) {
        const double rs = row_scale[i];
        const double side = sides ? row_side[i] : std::fabs(rhs[i] / rs);
        const double v = std::fabs(rb[i] / rs) / (std::max(optim_pfeas, 1e-300) * (1.0 + side));
        if (!(v <= worst)) worst = std::isnan(v) ? HUGE_VAL : v;
    }
    return worst;
}

// The sides of the rows as the user gave them: the standard form's shifts
// of the variables move b by A times the shift, so its b_i can be far
// larger than the side it came from (b - A x'(0), x'(0) the transformed
// point of the original x = 0); the smaller one counts. Before the scaling,
// with scale_data only.
void Quorvex::min_row_sides() {
    row_side.clear();
    if (!scale_data || stdForm == nullptr || stdForm->nStd != numVars || numCons == 0) return;
    std::vector<double> zero(std::max(stdForm->nOrig, 1), 0.0);
    double* at_zero = nullptr;
    stdForm->original_to_transformed_primal_variables(at_zero, zero.data());
    std::unique_ptr<double[]> own(at_zero);
    std::vector<double> ax(numCons + 1, 0.0);
    min_Ax(ax.data(), at_zero);
    row_side.resize(numCons);
    for (int i = 0; i < numCons; ++i)
        row_side[i] = std::min(std::fabs(rhs[i]), std::fabs(rhs[i] - ax[i]));
}

// At a point the stopping rule accepts: true to end the solve there. On
// scaled data, with the conjugate gradient in force and its last direction
// cheap (at most POLISH_CG_ITERATIONS), a point with a row off its side
// (min_row_side_measure above 1) is kept and the iteration goes on,
// without deactivating rows, for at most POLISH_ITERATIONS more: each
// optimal point that halves the measure is kept instead; the solve ends at
// the first one within the sides, or at the kept point once a step halves
// the measure no more or the steps are used up (min_solve_once restores it
// after its loop when the iteration ends elsewhere). Where the last
// direction came from a direct factor (full Cholesky, the dense or
// splitting Schur complement, or block factors without active linking
// rows), such a point first takes the primal correction of
// min_correct_rows, a solve with that factor; under full Cholesky and the
// Schur complements the solve then ends, corrected or not: more steps there
// cost the multicommodity models iterations and the two-stage splitting
// solve at mu 1e-14 tens of thousands of products.
bool Quorvex::min_accept_optimal() {
    if (!data_scaled || static_cast<int>(row_scale.size()) != numCons) return true;
    const bool cg = current_comp_dy == CHOL_PWRS_PCG || current_comp_dy == CHOL_THETA0_PCG;
    if (polish_from < 0 && !(cg && CGit <= POLISH_CG_ITERATIONS)) {
        // a direct factor: its primal correction, and the solve ends
        if (min_last_factor_direct() && min_row_side_measure() > 1.0) min_correct_rows();
        return true;
    }
    // the loop asks again at the top of the next iteration: same point
    if (polish_from >= 0 && IPit == polish_seen) return false;
    polish_seen = IPit;
    double m = min_row_side_measure();
    // block factors alone (no active linking row): the correction first
    if (m > 1.0 && min_last_factor_direct() && min_correct_rows()) m = min_row_side_measure();
    if (m <= 1.0) return true;
    if (polish_from < 0 || m <= 0.5 * polish_best) {
        if (polish_from < 0) polish_from = IPit;
        polish_best = m;
        polish_x.assign(x, x + numVars);
        polish_y.assign(y, y + numCons);
        polish_z.assign(z, z + numVars);
        polish_w.assign(w, w + numVars);
        if (IPit - polish_from < POLISH_ITERATIONS) return false;
    }
    if (m > polish_best) min_restore_polished();
    return true;
}

// Back to the point that min_accept_optimal kept, with its measures.
void Quorvex::min_restore_polished() {
    std::copy(polish_x.begin(), polish_x.end(), x);
    std::copy(polish_y.begin(), polish_y.end(), y);
    std::copy(polish_z.begin(), polish_z.end(), z);
    std::copy(polish_w.begin(), polish_w.end(), w);
    if (typeobj == NONLINEAR) min_eval_objective();
    min_measure_point();
}

// minimize: one solve, and on scaled data a second one from the starting
// point with the other method when the first makes no progress (see
// min_no_progress) or diverges after it came within NEAR_OPTIMUM of the
// stopping targets (an infeasible or unbounded problem never comes near
// them; a solve that does and then runs off lost its way numerically, as
// after a move to full Cholesky at a point of mu 1e-12): full Cholesky
// after the conjugate gradient and the dense Schur complement, whose block
// elimination loses the pivots of rows that a column of huge scaling ties
// to the blocks; the conjugate gradient after full Cholesky. The second
// solve has the iterations the first left; IPit, CGit_total and wall_time
// count both.
int Quorvex::minimize() {
    struct Restore {
        Quorvex& p;
        TYPE_COMP_DY method;
        int limit;
        ~Restore() {
            p.type_comp_dy = method;
            p.maxiter = limit;
            p.restart_allowed = false;
        }
    } restore{*this, type_comp_dy, maxiter};
    restart_allowed = type_comp_dy != HYBRID_PCG;
    // the second-order directions overwrite sigma; the restart takes the
    // caller's value, as a solve from the start does
    const double caller_sigma = sigma;
    int status = min_solve_once();
    const bool lost = (status == STATUS_DIVERGED || status == STATUS_NOT_FINITE) &&
                      best_stop <= NEAR_OPTIMUM && restart_fits && IPit < maxiter;
    if (status != STATUS_STALLED && !lost) return status;
    const int its = IPit, cg = CGit_total;
    const double seconds = wall_time;
    const bool to_full = type_comp_dy != FULL_CHOL;
    if (lost)
        std::cout << "Diverged after coming near the optimum: restarting with ";
    else
        std::cout << "No progress in " << STALL_ITERATIONS << " iterations: restarting with ";
    std::cout << (to_full ? "full Cholesky" : "power series PCG + Cholesky") << std::endl;
    type_comp_dy = to_full ? FULL_CHOL : CHOL_PWRS_PCG;
    maxiter -= its;
    sigma = caller_sigma;
    restart_allowed = false;
    status = min_solve_once();
    IPit += its;
    CGit_total += cg;
    wall_time += seconds;
    return status;
}

// Slacks, residuals, objectives and gap of the current point.
void Quorvex::min_measure_point() {
    min_compute_s();
    min_KKT_residuals();
    if (typeobj == NONLINEAR)
        min_objective_functions_nonlin();
    else
        min_objective_functions_linquad();
}

// Restores the deactivated linking rows that the point violates by more
// than tol (min_restore_violated_lnk) and takes the measures of the point
// again with them. Returns whether a row was restored.
bool Quorvex::min_recheck_inactivelnk(double tol) {
    if (min_restore_violated_lnk(tol) == 0) return false;
    // A full-matrix factorization reduces the row of a deactivated linking
    // constraint in A to its slack entry; a restored row needs its entries
    // back, so A is assembled anew from the blocks at the next full
    // factorization. The new matrix keeps the replaced-pivot counts.
    if (A != nullptr && A->chol.sym_MMt_done) {
        MatrixQuorvex* fresh = new MatrixQuorvex(1);
        fresh->chol.num_zero_pivots = A->chol.num_zero_pivots;
        fresh->chol.num_facts_zero_pivots = A->chol.num_facts_zero_pivots;
        delete A;
        A = fresh;
    }
    min_measure_point();
    // the restored rows start a new phase of the solve
    min_reset_progress();
    return true;
}

// Optimal, and every deactivated linking row holds on the point within the
// primal tolerance; violated rows are restored and the solve goes on.
bool Quorvex::min_optimal_point() {
    if (!min_optimal() && !(typeobj == NONLINEAR && data_scaled && min_absorb_bound_residuals()))
        return false;
    return !min_recheck_inactivelnk(optim_pfeas * (1.0 + normb)) || min_optimal();
}

int Quorvex::min_solve_once() {
    min_check_input();
    // ---- setup ----
    IPit = 0;
    CGit = 0;
    const double start_time = omp_get_wtime();
    // an error releases the work storage, as the normal end does, and gives
    // the data back as it was given
    quorvex::OnUnwind release_on_error([this] {
        min_unscale_data();
        min_free_memory();
    });
    // The solve sets the process's OpenMP thread count for its loops; the
    // caller's setting comes back when it ends, normally or by an error, so
    // that it limits neither a later solve nor the caller's own code.
    struct RestoreThreads {
        int count;
        ~RestoreThreads() { omp_set_num_threads(count); }
    } restore_threads{omp_get_max_threads()};
    min_manage_threads();
    whole_factor_at_start = false;
    if (!instdForm) convert_to_standard();
    min_initializations();
    min_preprocess();
    min_row_sides();
    min_scale_data();
    min_mark_fixed_in_deficient_blocks();
    min_normb_normc();
    min_starting_point();
    min_measure_point();
    mu0 = mu;
    start_norm = iterate_norm(*this);
    int pivot_snapshot = full_matrix_zero_pivots(A);
    zero_pivots_found = pivot_snapshot;
    min_reset_progress();

    lnk_restored.assign(numLinkCons, 0);

    // ---- loop ----
    int status = 0;
    // a cost along a column that nothing limits: unbounded from the start
    const bool unbounded = min_unbounded_column();
    if (unbounded) {
        std::cout << "Unbounded: a column with a cost has no entries and no bound in the "
                     "direction of descent"
                  << std::endl;
        status = STATUS_DIVERGED;
    }
    polish_from = polish_seen = -1;
    factor_it = factor_active = -1;
    while (!unbounded) {
        if (min_optimal_point() && min_accept_optimal()) {
            status = 0;
            break;
        }
        // polishing that has not found an optimal point again
        if (polish_from >= 0 && IPit - polish_from >= POLISH_ITERATIONS) {
            status = STATUS_STALLED;
            break;
        }
        if (IPit >= maxiter) {
            status = -1;
            break;
        }
        if (zero_pivots_found >= zero_pivots) {
            status = -2;
            break;
        }

        // 1. regularization
        min_update_qreg();
        // 2. switch to the full Cholesky method below gap_changeChol, or at
        // once when the inexact directions stopped making progress
        const bool gap_rule =
            IPit > 0 && gap_changeChol > gap && (specrad > 0.9 || specrad == -1.0);
        // the stall rule never moves to a whole-matrix factor with dense
        // linking rows: the conjugate gradient stays, slow as it is
        const int stall =
            (IPit > 0 && !gap_rule && !min_whole_factor_dense()) ? min_stalled() : NOT_STALLED;
        if (IPit > 0 && current_comp_dy != FULL_CHOL && (gap_rule || stall != NOT_STALLED)) {
            min_write_switch_message(min_uses_dense_schur(), gap_rule ? NOT_STALLED : stall);
            if (!min_uses_dense_schur()) announce_fullchol = true;
            CGit = 0;
            current_comp_dy = FULL_CHOL;
            if (type_direction == AUTOMATIC)
                current_direction = (typeobj == NONLINEAR) ? NEWTON : SECOND_ORDER;
        }
        // 3.-4. scaling; the block factors no longer match it
        min_compute_Theta();
        blocks_factorized = false;
        if (IPit > 0) princ_angle = -1.0;
        // 5. periodic preconditioner check (no check for a period <= 0)
        const bool switching = type_comp_dy == PWRS_THETA0_PCG ||
                               type_comp_dy == THETA0_PWRS_PCG ||
                               type_comp_dy == AUT_PWRSTHETA0_PCG ||
                               type_comp_dy == DYN_PWRSTHETA0_PCG;
        if (switching && current_comp_dy != FULL_CHOL && IPit > 0 && it_Theta0PWRS > 0 &&
            IPit % it_Theta0PWRS == 0 &&
            (num_prec_switches == 0 || type_comp_dy == DYN_PWRSTHETA0_PCG)) {
            const TYPE_COMP_DY chosen = switch_preconditioners();
            if (chosen != current_comp_dy) {
                current_comp_dy = chosen;
                ++num_prec_switches;
            }
        }
        // 6. direction
        CGit = 0;
        if (current_direction == NEWTON)
            min_Newton_direction();
        else if (current_direction == SECOND_ORDER)
            min_second_order_predictor_corrector_direction();
        // 7. stop on a failed conjugate gradient
        if (pcg_failed && stop_if_PCG_fails) {
            status = -3;
            break;
        }
        // the factor that made the direction (the correction of rows)
        factor_it = IPit;
        factor_mu = mu;
        factor_active = num_active_lnk;
        // 8.-9. log
        if (IPit == 0) min_write_problem_information();
        min_write_current_point_info();
        // 10.-11. step
        min_steplengths(alphaP, alphaD, dx, dz, dw);
        // on scaled data a primal ray ends the solve: nothing bounds it
        if (data_scaled && min_primal_ray()) {
            std::cout << "Unbounded: the primal direction is a ray of descent" << std::endl;
            status = STATUS_DIVERGED;
            break;
        }
        if (typeobj == NONLINEAR && data_scaled) min_limit_nonlinear_step();
        min_update_newpoint();
        min_test_newpoint();
        // 12. deactivation from the third iteration on
        if (deactivateLnk && IPit > 1 && polish_from < 0) min_update_inactivelnk();
        // 13.
        ++IPit;
        // 14. objective of a nonlinear problem at the new point
        if (typeobj == NONLINEAR) min_eval_objective();
        // 15.-16. residuals and objectives
        min_measure_point();
        // 17. zero pivots of this iteration's full factorizations
        const int pivots_now = full_matrix_zero_pivots(A);
        zero_pivots_found = pivots_now - pivot_snapshot;
        pivot_snapshot = pivots_now;
        // a non-finite or diverging iterate ends the solve at once
        status = min_check_progress();
        if (status != 0) break;
        min_record_progress();
        // a deactivated linking row that the new point violates comes back
        // at once, while the point is still central
        min_recheck_inactivelnk(0.0);
        // 18.
        if (min_optimal_point() && min_accept_optimal()) {
            status = 0;
            break;
        }
        // no progress on scaled data: end early, minimize restarts
        if (restart_allowed && data_scaled && polish_from < 0) {
            const double measure = min_stop_measure();
            best_stop = std::min(best_stop, measure);
            restart_fits = min_restart_fits();
            if (min_no_progress(measure)) {
                status = STATUS_STALLED;
                break;
            }
        }
    }

    // ---- after the loop ----
    // polishing that ended anywhere but at an optimal point: the kept one
    if (polish_from >= 0 && status != 0) {
        min_restore_polished();
        status = 0;
    }
    fill_inactive_slacks(*this);
    min_unscale_data();
    if (stdForm) {
        stdForm->transformed_to_original_primal_variables(x);
        stdForm->transformed_to_original_dual_variables(y, z, w);
    }
    min_free_memory();
    wall_time = omp_get_wtime() - start_time;
    return status;
}
