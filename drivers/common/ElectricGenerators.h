// Data generators of the two-stage electric generation-expansion model.
//
// Sizes: F first-stage rows (the model is built for F = 2: minimum
// capacity and budget), T technologies, M demand modes, S scenarios (one
// block each). First stage: capacity x_t of each technology; second stage,
// per scenario: generation y_tm of technology t in mode m.
//
// Block 0 (F + T + M rows, F + T*(M+2) columns): x_t in column t, y_tm in
// T + t*M + m, the slack of row i (i < F + T) in T*(M+1) + i. Rows: 0
// minimum capacity, 1 budget, F + t capacity of t, F + T + m demand of m.
// Blocks 1 .. S-1 (T + M rows, T*(M+2) columns): the x copies, y_tm as in
// block 0, the slack of capacity row t in T*(M+1) + t; rows t capacity,
// T + m demand.
//
// The triplet generators write (row, column, value) into three int arrays
// that the caller allocated (block-0 arrays of electric_block0_triplets,
// the others of electric_block_triplets entries), each at the positions of
// its segment only. Every random number comes from rand(); the caller seeds
// it once with srand(50), and the draw order (budget coefficients,
// investment costs, fuel values, durations, demands) makes one set of sizes
// always yield the same instance. The dual programs call createInvestment
// and createProductionCost at the same places of the sequence.
#ifndef DRIVERS_COMMON_ELECTRICGENERATORS_H
#define DRIVERS_COMMON_ELECTRICGENERATORS_H

// ---------------- sizes ----------------

// Whether the generators can build the model for these sizes: F = 2,
// T, M, S >= 1, and every derived count (triplets, columns, rows, linking
// rows, the variable and row totals) fits in an int.
bool electric_sizes_supported(int F, int T, int M, int S);

// The derived counts, for supported sizes.

inline int electric_block0_rows(int F, int T, int M) { return F + T + M; }
inline int electric_block0_cols(int F, int T, int M) { return F + T * (M + 2); }
inline int electric_block0_triplets(int F, int T, int M) { return F + T * (F + 2 * M + 2); }
inline int electric_block_rows(int T, int M) { return T + M; }
inline int electric_block_cols(int T, int M) { return T * (M + 2); }
inline int electric_block_triplets(int T, int M) { return T * (2 * M + 2); }
// Block variables (slack columns included, linking slacks not).
inline int electric_block_vars(int F, int T, int M, int S) { return F + T * (M + 2) * S; }
inline int electric_block_cons(int F, int T, int M, int S) { return F + (T + M) * S; }
inline int electric_link_rows(int T, int S) { return T * (S - 1); }

// ---------------- triplets of block 0 ----------------

// Positions 0 .. T-1: (0, t, 1), the minimum-capacity row.
void crearN1_MINCAP(int T, int* rows, int* cols, int* vals);
// Positions T .. 2T-1: (1, t, B_t), B_t = rand() % 100 + 5 (T draws).
void crearN1_BUDGET(int T, int* rows, int* cols, int* vals);
// Positions F*T + t: (F + t, t, -1).
void crearN1_VarX(int T, int F, int* rows, int* cols, int* vals);
// Positions T*(F+1) + t*M + m: (F + t, T + t*M + m, 1).
void crearN1_VarYa(int T, int M, int F, int* rows, int* cols, int* vals);
// Positions T*(F+M+1) + m*T + t: (F + T + m, T + t*M + m, 1).
void crearN1_VarYb(int T, int M, int F, int* rows, int* cols, int* vals);
// Positions T*(F+2M+1) + i, i < F + T: (i, T*(M+1) + i, -1 for i = 0, else 1).
void crearN1_holguras(int T, int M, int F, int* rows, int* cols, int* vals);

// ---------------- triplets of blocks 1 .. S-1 ----------------

// Positions 0 .. T-1: (t, t, -1).
void crearN2_VarX(int T, int* rows, int* cols, int* vals);
// Positions T + t*M + m: (t, T + t*M + m, 1).
void crearN2_VarYa(int T, int M, int* rows, int* cols, int* vals);
// Positions T*(M+1) + m*T + t: (T + m, T + t*M + m, 1).
void crearN2_VarYb(int T, int M, int* rows, int* cols, int* vals);
// Positions T*(2M+1) + t: (t, T*(M+1) + t, 1).
void crearN2_holguras(int T, int M, int* rows, int* cols, int* vals);

// ---------------- data vectors ----------------

// invest[t] = rand() % 20 + 5 (T draws).
void createInvestment(int T, double* invest);
// prod[m*T + t] = fuel_t * dur_m with fuel_t = (rand() % 300) / 100.0 drawn
// for every t first, then dur_m = rand() % 8 for every m (T + M draws).
void createProductionCost(int T, int M, double* prod);
// Costs of the block variables in column order: block 0 gets invest_t on
// x_t, prod[j] on column T + j (j < T*M), 0 on its slacks; every other block
// 0 on the x copies, prod[j] on column T + j, 0 on its slacks.
void createCost(int T, int M, int S, int cols0, int colsOther, int blockVars, double* invest,
                double* prod, double* cost);
// Right-hand sides of the block rows then the linking rows: row 0 gets 3T,
// rows 1 .. F-1 3000T; in every block the T capacity rows 0 and the M
// demand rows rand() % 10 + 2 (S*M draws, block by block, mode by mode);
// the linking rows 0.
void createDemand(int T, int M, int S, int F, int rows0, int rowsOther, int blockRows,
                  int linkRows, double* rhs);

#endif
