// Duals of the two-stage electric generation-expansion model (see
// ElectricGenerators.h for the primal): the generators that write the
// primal's columns as rows of the dual, the dual instance in general form,
// and the run of the two dual programs.
//
// For sizes F (= 2), T, M, S the dual describes the primal instance of the
// same sizes: it draws the same numbers in the same order after srand(50)
// (T budget coefficients B_t, T investment costs, T fuel values, M
// durations, S*M demands d_sm). Blocks:
//   block 0        F columns lambda_f, no rows: duals of the first-stage
//                  rows (lambda_0 minimum capacity, lambda_1 budget);
//   blocks 1 .. S  one per scenario, T*M rows (row t*M + m: dual constraint
//                  of the generation y_tm), columns
//                    mu_t     t                     (capacity of t)
//                    nu_m     T + m                 (demand of m, free)
//                    w_tm     T + M + t*M + m       (dual slack of y_tm)
//                    yhat_tm  T + M + T*M + t*M + m (quadratic dual only);
//   block S + 1    T columns xhat_t, no rows (quadratic dual only);
//   T linking rows, row t the dual constraint of the capacity x_t:
//     lambda_0 - B_t lambda_1 + sum_s mu^s_t - 2 xhat_t + slack_t = invest_t.
// Block row (t, m) of scenario s reads
//     -mu_t + nu_m + w_tm - (2/S) yhat_tm = prod[t*M + m] / S.
// Every row is an equality; the objective (minimized) is the negated dual
// objective -3T lambda_0 + 3000T lambda_1 - sum d_sm nu^s_m (+ the
// quadratic terms xhat_t^2 + yhat_tm^2 / S), so its optimum is minus the
// primal's.
//
// The triplet generators write (row, column, value) into three int arrays
// that the caller allocated, at the positions of their own segment only.
#ifndef DRIVERS_COMMON_ELECTRIC_DUAL_H
#define DRIVERS_COMMON_ELECTRIC_DUAL_H

#include <ostream>

#include "DualInstance.h"
#include "Quorvex.h"

// ---------------- sizes ----------------

// Whether the dual can be built for these sizes: F = 2, T, M, S >= 1, and
// every count below (with the problem's variable and row totals and the
// primal's variable count that the programs print) fits in an int.
bool electric_dual_sizes_supported(int F, int T, int M, int S);

// Rows of a scenario block: one per generation variable.
inline int electric_dual_block_rows(int T, int M) { return T * M; }
// Columns of a scenario block: T + M + 2*T*M with the yhat columns
// (quadratic dual), T + M + T*M without.
inline int electric_dual_block_cols(int T, int M, bool quadratic) {
    return quadratic ? T + M + 2 * T * M : T + M + T * M;
}
// Right-hand sides of createRHSDual: the S*T*M block rows, then T linking rows.
inline int electric_dual_rhs_length(int T, int M, int S) { return T + S * T * M; }
// Length of the output of createDualCost: F + S*(T + M + T*M) + T.
inline int electric_dual_cost_length(int F, int T, int M, int S) {
    return F + S * (T + M + T * M) + T;
}

// ---------------- triplets ----------------

// Linking block of the lambdas, T x F. Positions 0 .. T-1: (t, 0, 1), the
// minimum-capacity row's coefficient of x_t.
void crearL1_MINCAPDual(int T, int* rows, int* cols, int* vals);
// Positions T .. 2T-1: (t, 1, -(rand() % 100) - 5), the budget coefficient
// B_t negated (T draws, the same as the primal's crearN1_BUDGET).
void crearL1_BUDGETDual(int T, int* rows, int* cols, int* vals);
// Linking block of a scenario: positions 0 .. T-1: (t, t, 1), the capacity
// dual mu_t. F is not used. When trace is given, every entry also prints
// the line "i= t j= t ->t" on it (flushed).
void crearL2_VarXDual(int T, int F, int* rows, int* cols, int* vals,
                      std::ostream* trace = nullptr);
// Scenario block, positions t*M + m: (t*M + m, t, -1), mu_t in the row of y_tm.
void crearN2_VarYaDual(int T, int M, int F, int* rows, int* cols, int* vals);
// Positions T*M + m*T + t: (t*M + m, T + m, 1), nu_m in the row of y_tm.
void crearN2_VarYbDual(int T, int M, int F, int* rows, int* cols, int* vals);
// Positions 2*T*M + j, j < T*M: (j, T + M + j, 1), the dual slack w_j.
void crearN2_holgurasDual(int T, int M, int F, int* rows, int* cols, int* vals);

// ---------------- data vectors ----------------

// out[j] = prod[j mod T*M] * (1.0/S) for j < S*T*M (the primal's generation
// costs bit for bit), then out[S*T*M + t] = invest_t; rows = T + S*T*M.
void createRHSDual(int T, int M, int S, int rows, double* invest, double* prod, double* out);

// The primal's right-hand sides with the signs of the dual, in the dual's
// column order up to the xhat block: out[0] = 3T, out[f] = -3000T for
// f = 1 .. F-1; per scenario block T zeros, M demands rand() % 10 + 2 (S*M
// draws, block by block, mode by mode), T*M zeros; the tailLength entries
// from tailStart (= F + S*(T + M + T*M)) are 0. primalBlockRows is not used.
void createDualCost(int T, int M, int S, int F, int tailStart, int TM, int primalBlockRows,
                    int tailLength, double* out);

// ---------------- the dual instance and the programs ----------------

// What tells the two dual programs apart.
struct ElectricDualVariant {
    bool quadratic;         // yhat columns and the block of xhat (Feldspur)
    const char* banner;     // first line of the run
    const char* mpsName;    // the MPS file is this name + ".mps"
};

extern const ElectricDualVariant FELDSPUR_DUAL;   // quadratic, "Feldspur"
extern const ElectricDualVariant QUENBRICK_DUAL;  // linear, "Hexmoor"

// The dual problem with the matrix blocks it points to (numBlocks is
// S + 2 (quadratic) or S + 1).
using ElectricDual = DualInstance;

// Seeds rand() with srand(50), draws the primal instance of supported sizes
// F, T, M, S and builds its dual into dual (which must be empty), writing
// the program's progress lines from "Blocks= " on to out. The vectors are
// filled with the object's default options (no option is read here).
// Library errors propagate to the caller.
void build_electric_dual(const ElectricDualVariant& variant, int F, int T, int M, int S,
                         std::ostream& out, ElectricDual& dual);

// The whole run of a dual program: command line ("-ElectricDEsc" F T M S
// and solver options), instance, options, MPS file and the result lines of
// an unsolved problem. Returns the exit status 0; a usage error ends the
// process with status 255.
int run_electric_dual(const ElectricDualVariant& variant, int argc, char** argv);

#endif
