// Duals of the two-stage supply-chain model (see supply_chain.h for the
// primal): the generators that transpose the primal's constraint rows, the
// dual instance in general form, and the run of the two dual programs.
//
// For sizes S, P, C, K the dual describes the primal instance of the same
// sizes: it draws the same numbers in the same order after srand(50) (S+P
// site capacities, S+P opening costs, C shortage costs, 2T transport draws,
// K*P production costs, K*C demands). With T = P*(S+C) arcs and
// m = S+P+T first-stage variables (open_i, then cap_a):
//   block 0        m columns w_j, no rows: duals of the first-stage upper
//                  bounds (cost 1 for an opening, 1e6 for an arc capacity);
//   blocks 1 .. K  one per scenario, T + C rows (row a < T: dual constraint
//                  of flow_a, row T + c: of shortage_c), columns
//                    pi_p           p                (facility balance, free)
//                    nu_c           P + c            (client demand)
//                    sigma_i        P + C + i        (site capacity)
//                    rho_a          P + C + S + P + a  (arc capacity)
//                    z_r            P + C + S + P + T + r, r < T + C
//                    yhat_r         S + 2P + 2C + 2T + r (quadratic dual only);
//   block K + 1    m columns xhat_j, no rows (quadratic dual only);
//   m linking rows, row j the dual constraint of first-stage variable j:
//     -w_j + sum_k (capacity_i sigma^k_i or rho^k_a) - 2 xhat_j + slack_j
//       = first-stage cost of j.
// Every row is an equality; the objective (minimized) is the negated dual
// objective, so its optimum is minus the primal's.
//
// The triplet generators write (row, column, value) into three int arrays
// that the caller allocated, at the positions of their own segment only.
#ifndef DRIVERS_COMMON_SUPPLY_CHAIN_DUAL_H
#define DRIVERS_COMMON_SUPPLY_CHAIN_DUAL_H

#include <ostream>

#include "DualInstance.h"
#include "Quorvex.h"

// ---------------- sizes ----------------

// Whether the dual can be built for these sizes: S, P, C, K >= 1 and every
// count below (with the problem's variable and row totals) fits in an int.
bool supply_chain_dual_sizes_supported(int S, int P, int C, int K);

// Columns of a scenario block: S + 2P + 3C + 3T with the yhat columns
// (quadratic dual), S + 2P + 2C + 2T without.
inline int supply_chain_dual_block_cols(int S, int P, int C, bool quadratic) {
    const int T = P * (S + C);
    return quadratic ? S + 2 * P + 3 * C + 3 * T : S + 2 * P + 2 * C + 2 * T;
}
// Rows of a scenario block: one per flow and one per shortage.
inline int supply_chain_dual_block_rows(int S, int P, int C) { return P * (S + C) + C; }
// Triplets of a scenario block: 5T + P*C + 3C, or 4T + P*C + 2C without yhat.
inline int supply_chain_dual_block_triplets(int S, int P, int C, bool quadratic) {
    const int T = P * (S + C);
    return quadratic ? 5 * T + P * C + 3 * C : 4 * T + P * C + 2 * C;
}
// Length of a cost vector of createDualCost: the primal block columns
// without the surplus columns, 2(S+P) + 3T + C.
inline int supply_chain_dual_cost_length(int S, int P, int C) {
    return 2 * (S + P) + 3 * P * (S + C) + C;
}

// ---------------- transposed triplets ----------------

// Positions k < count (count = T): for k = p*S + s < S*P, (s*P + p, p, 1),
// supplier s's flow into facility p; for k = S*P + p*C + c, (k, p, -1),
// facility p's flow to client c.
void createBalancePfacilityDual(int S, int P, int C, int* rows, int* cols, int* vals,
                                int count);

// Positions start + c*P + p: (S*P + p*C + c, P + c, 1), the flow from
// facility p into client c; then positions start + P*C + i for i < count
// (count = C): (start + i, P + i, 1), the shortage of client i. (The
// primal's surplus entries would follow for i >= C; the dual has none.)
void createDemandClientNDual(int S, int P, int C, int* rows, int* cols, int* vals, int start,
                             int count);

// Positions i < n (n = S+P): (i, i, rand() % 100 + 250), the capacity of
// site i (n draws, the same as the primal's createCapacitySPy).
void createCapacitySPyDual(int* rows, int* cols, int* vals, int n);

// Positions a < n (n = T, the arc count): (a, P + C + source site of a, 1);
// the source column is P + C + s for supplier s's arcs and P + C + S + p
// for facility p's arcs. No slack entries.
void createCapacitySPxHDual(int S, int P, int C, int* rows, int* cols, int* vals, int arcs,
                            int n);

// ---------------- data vectors ----------------

// createCost and createDemand of supply_chain.h under the dual's names, same
// arguments and draws. The dual passes tail = S+P+C+T and blockCols =
// supply_chain_dual_cost_length.
void createDualCost(int S, int P, int C, int K, double* invest, double* shortage,
                    double* transport, double** cost, int sites, int arcs, int tail,
                    int blockCols);
void createDemandD(int C, int K, double** demand);

// ---------------- the dual instance and the programs ----------------

// What tells the two dual programs apart.
struct SupplyChainDualVariant {
    bool quadratic;         // yhat columns and the block of xhat (Nurvelta)
    const char* banner;     // first line of the run
    const char* solveLine;  // the line between the two clock readings
    const char* mpsName;    // the MPS file is this name + ".mps"
};

extern const SupplyChainDualVariant NURVELTA_DUAL;  // quadratic, "Nurvelta"
extern const SupplyChainDualVariant DORVESSA_DUAL;  // linear, "Dorvessa"

// The dual problem with the matrix blocks it points to (numBlocks is
// K + 2 (quadratic) or K + 1).
using SupplyChainDual = DualInstance;

// Seeds rand() with srand(50), draws the primal instance of supported sizes
// S, P, C, K and builds its dual into dual (which must be empty), writing the
// program's progress lines on out. Library errors propagate to the caller.
void build_supply_chain_dual(const SupplyChainDualVariant& variant, int S, int P, int C, int K,
                             std::ostream& out, SupplyChainDual& dual);

// The whole run of a dual program: command line (four bare sizes, echoed),
// instance, MPS file and the result lines of an unsolved problem. Returns
// the exit status 0; a usage error ends the process with status 255.
int run_supply_chain_dual(const SupplyChainDualVariant& variant, int argc, char** argv);

#endif
