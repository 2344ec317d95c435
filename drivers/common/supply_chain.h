// Data generators of the two-stage supply-chain model.
//
// Sizes: S suppliers, P production facilities, C clients, K scenarios (one
// block each). Sites: suppliers 0 .. S-1, facilities S .. S+P-1. Arcs,
// T = P*(S+C) of them: arc a = s*P + p (a < S*P) runs from supplier s to
// facility p, arc a = S*P + p*C + c from facility p to client c; the
// source site of an arc is s, resp. S + p.
//
// The triplet generators write (row, column, value) into three int arrays
// that the caller allocated, at the positions of their own segment only,
// in a local numbering: facility-balance rows 0 .. P-1, client rows
// P .. P+C-1, site rows 0 .. S+P-1, arc columns 0 .. T-1, shortage and
// surplus columns after a base given by the caller. The primal programs
// shift them into place (see "The primal programs" below).
//
// Every random number comes from rand(); the caller seeds it once with
// srand(50). The primal programs draw, in this order: S+P site capacities
// (createCapacitySPy), S+P opening costs (createInvestmentSP), C shortage
// costs (createShortageC), 2T transport draws (createTransportationSPyPC),
// K*P production costs (createCost) and K*C demands (createDemand). The
// dual programs call the data generators at the same places of the
// sequence, so that they describe the dual of the same instance.
#ifndef DRIVERS_COMMON_SUPPLY_CHAIN_H
#define DRIVERS_COMMON_SUPPLY_CHAIN_H

#include "Quorvex.h"

// ---------------- sizes ----------------

// Whether the model can be built for these sizes: S, P, C, K >= 1 and every
// derived count below (and the problem's variable and row totals) fits in
// an int.
bool supply_chain_sizes_supported(int S, int P, int C, int K);

// The derived counts, for supported sizes.
inline int supply_chain_arcs(int S, int P, int C) { return P * (S + C); }
// Opening variables of the sites plus the arc capacities.
inline int supply_chain_first_stage(int S, int P, int C) {
    return S + P + supply_chain_arcs(S, P, C);
}
inline int supply_chain_block_rows(int S, int P, int C) {
    return P + C + (S + P) + supply_chain_arcs(S, P, C);
}
inline int supply_chain_block_cols(int S, int P, int C) {
    return 2 * (S + P) + 3 * supply_chain_arcs(S, P, C) + 2 * C;
}
inline int supply_chain_block_triplets(int S, int P, int C) {
    return 2 * (S + P) + 5 * supply_chain_arcs(S, P, C) + P * C + 2 * C;
}
inline int supply_chain_link_rows(int S, int P, int C, int K) {
    return supply_chain_first_stage(S, P, C) * (K - 1);
}

// ---------------- triplets ----------------

// Positions k < count (count = T): for k = p*S + s < S*P, (p, s*P + p, 1),
// the inflow from supplier s into facility p; for k = S*P + p*C + c,
// (p, k, -1), the outflow from facility p to client c.
void createBalancePfacility(int S, int P, int C, int* rows, int* cols, int* vals, int count);

// Positions start + c*P + p: (P + c, S*P + p*C + c, 1), the flow from
// facility p into client c; then positions start + P*C + i for i < count
// (count = 2C): the shortage (P + c, start + c, 1) for i = c < C and the
// surplus (P + c, start + C + c, -1) for i = C + c.
void createDemandClientN(int S, int P, int C, int* rows, int* cols, int* vals, int start,
                         int count);

// Positions i < n (n = S+P): (i, i, -(rand() % 100) - 250), minus the
// capacity of site i on its opening variable (n draws, in site order).
void createCapacitySPy(int* rows, int* cols, int* vals, int n);

// Positions a < arcs (arcs = T): (source site of arc a, a, 1); positions
// arcs + j for j < n - arcs (n = S+P+T): (j, base + arcs + j, 1), the slack
// of site row j (base = 2C).
void createCapacitySPxH(int S, int P, int C, int* rows, int* cols, int* vals, int arcs, int n,
                        int base);

// ---------------- data vectors ----------------

// invest[i] = (rand() % 100) * 1000 + 250000, i < n (n = S+P; n draws).
void createInvestmentSP(double* invest, int n);

// shortage[c] = (rand() % 6) * 1000 + 10000, c < n (n = C; n draws).
void createShortageC(int n, double* shortage);

// Per arc a < arcs (arcs = T), two draws: the fraction f = (rand() % 11) /
// 10.0, then the base rand() % 151 + 60 for a supplier-to-facility arc
// (a < S*P) or rand() % 501 + 200 for a facility-to-client arc;
// transport[a] = base + f.
void createTransportationSPyPC(int S, int P, double* transport, int arcs);

// The K cost vectors of blockCols entries (blockCols = 2(S+P) + 3T + 2C).
// Block k first draws the production cost of each facility,
// prod_p = rand() % 250 + 550 (K*P draws, block after block); then column
//   j < sites (sites = S+P)               invest[j] in block 0, else 0;
//   next arcs columns (arcs = T)          1000 in block 0, else 0;
//   next arcs columns (flow of arc a)     transport[a] + prod_(a mod P) for
//                                         a < S*P, transport[a] otherwise;
//   next C columns (shortage of c)        shortage[c];
//   the rest, up to sites + 2*arcs + tail (tail = S+P+2C+T, so the end of
//   the vector)                           0.
// Nothing is written past blockCols.
void createCost(int S, int P, int C, int K, double* invest, double* shortage, double* transport,
                double** cost, int sites, int arcs, int tail, int blockCols);

// demand[k][c] = rand() % 250 + 550 for k < K, c < C, block after block
// (K*C draws).
void createDemand(int C, int K, double** demand);

// ---------------- the primal programs ----------------
//
// Tirvanis (quadratic objective) and Pelvarin (linear objective) build the
// same instance. Block columns: open_i (i < S+P), cap_a at S+P + a, flow_a
// at S+P+T + a, shortage_c at S+P+2T + c, surplus_c at S+P+2T+C + c, the
// slack of site row i at S+P+2T+2C + i, the slack of arc row a at
// 2(S+P)+2T+2C + a. Block rows: p facility balance, P + c client demand,
// P + C + i site capacity, P+C+S+P + a arc capacity. The K identical
// blocks are tied by one splitting matrix over the S+P+T first-stage
// columns.

struct SupplyChainPrimal {
    Quorvex::TYPE_PROBLEM typeobj;  // QUADRATIC or LINEAR
    double linkSlackBound;          // upper bound of every linking slack
    const char* mpsName;            // the MPS file is this name + ".mps"
};

extern const SupplyChainPrimal TIRVANIS_PRIMAL;  // QUADRATIC, 1e-12, "Tirvanis"
extern const SupplyChainPrimal PELVARIN_PRIMAL;  // LINEAR, 1e-8, "VrnpruebaMPS"

// The whole run of a primal program: command line, instance, MPS file,
// solver options, solve and result lines. Returns the exit status 0;
// usage errors end the process with status 255.
int run_supply_chain_primal(const SupplyChainPrimal& variant, int argc, char** argv);

#endif
