// Data generators of the electric generation-expansion model: the triplets
// of the scenario blocks and the random investment, production-cost, cost
// and demand data. Each writes only the positions of its segment in arrays
// owned by the caller; the random numbers come from rand() in a fixed order.
#include "ElectricGenerators.h"

#include <climits>
#include <cstdlib>

bool electric_sizes_supported(int F, int T, int M, int S) {
    if (F != 2 || T < 1 || M < 1 || S < 1) return false;
    const long long f = F, t = T, m = M, s = S;
    const long long counts[] = {
        f + t + m,                      // rows of block 0
        f + t * (m + 2),                // columns of block 0
        f + t * (f + 2 * m + 2),        // triplets of block 0
        t * m,                          // production costs
        f + t * (m + 2) * s,            // block variables
        f + (t + m) * s,                // block rows
        t * (s - 1),                    // linking rows
        f + t * (m + 2) * s + t * (s - 1),  // all variables
        f + (t + m) * s + t * (s - 1),      // all rows
    };
    for (long long count : counts)
        if (count > INT_MAX) return false;
    return true;
}

// ---------------- triplets of block 0 ----------------

void crearN1_MINCAP(int T, int* rows, int* cols, int* vals) {
    for (int t = 0; t < T; ++t) {
        rows[t] = 0;
        cols[t] = t;
        vals[t] = 1;
    }
}

void crearN1_BUDGET(int T, int* rows, int* cols, int* vals) {
    for (int t = 0; t < T; ++t) {
        rows[T + t] = 1;
        cols[T + t] = t;
        vals[T + t] = std::rand() % 100 + 5;
    }
}

void crearN1_VarX(int T, int F, int* rows, int* cols, int* vals) {
    for (int t = 0; t < T; ++t) {
        const int p = F * T + t;
        rows[p] = F + t;
        cols[p] = t;
        vals[p] = -1;
    }
}

void crearN1_VarYa(int T, int M, int F, int* rows, int* cols, int* vals) {
    for (int t = 0; t < T; ++t)
        for (int m = 0; m < M; ++m) {
            const int p = T * (F + 1) + t * M + m;
            rows[p] = F + t;
            cols[p] = T + t * M + m;
            vals[p] = 1;
        }
}

void crearN1_VarYb(int T, int M, int F, int* rows, int* cols, int* vals) {
    for (int m = 0; m < M; ++m)
        for (int t = 0; t < T; ++t) {
            const int p = T * (F + M + 1) + m * T + t;
            rows[p] = F + T + m;
            cols[p] = T + t * M + m;
            vals[p] = 1;
        }
}

void crearN1_holguras(int T, int M, int F, int* rows, int* cols, int* vals) {
    // row 0 (minimum capacity) has a surplus, the other rows a slack
    for (int i = 0; i < F + T; ++i) {
        const int p = T * (F + 2 * M + 1) + i;
        rows[p] = i;
        cols[p] = T * (M + 1) + i;
        vals[p] = i == 0 ? -1 : 1;
    }
}

// ---------------- triplets of blocks 1 .. S-1 ----------------

void crearN2_VarX(int T, int* rows, int* cols, int* vals) {
    for (int t = 0; t < T; ++t) {
        rows[t] = t;
        cols[t] = t;
        vals[t] = -1;
    }
}

void crearN2_VarYa(int T, int M, int* rows, int* cols, int* vals) {
    for (int t = 0; t < T; ++t)
        for (int m = 0; m < M; ++m) {
            const int p = T + t * M + m;
            rows[p] = t;
            cols[p] = T + t * M + m;
            vals[p] = 1;
        }
}

void crearN2_VarYb(int T, int M, int* rows, int* cols, int* vals) {
    for (int m = 0; m < M; ++m)
        for (int t = 0; t < T; ++t) {
            const int p = T * (M + 1) + m * T + t;
            rows[p] = T + m;
            cols[p] = T + t * M + m;
            vals[p] = 1;
        }
}

void crearN2_holguras(int T, int M, int* rows, int* cols, int* vals) {
    for (int t = 0; t < T; ++t) {
        const int p = T * (2 * M + 1) + t;
        rows[p] = t;
        cols[p] = T * (M + 1) + t;
        vals[p] = 1;
    }
}

// ---------------- data vectors ----------------

void createInvestment(int T, double* invest) {
    for (int t = 0; t < T; ++t) invest[t] = std::rand() % 20 + 5;
}

void createProductionCost(int T, int M, double* prod) {
    double* fuel = new double[T];
    double* dur = new double[M];
    for (int t = 0; t < T; ++t) fuel[t] = (std::rand() % 300) / 100.0;
    for (int m = 0; m < M; ++m) dur[m] = std::rand() % 8;
    for (int m = 0; m < M; ++m)
        for (int t = 0; t < T; ++t) prod[m * T + t] = fuel[t] * dur[m];
    delete[] fuel;
    delete[] dur;
}

void createCost(int T, int M, int S, int cols0, int colsOther, int blockVars, double* invest,
                double* prod, double* cost) {
    (void)blockVars;  // = cols0 + (S-1)*colsOther
    // block 0: investment on x, production on y, nothing on the slacks
    for (int t = 0; t < T; ++t) cost[t] = invest[t];
    for (int j = 0; j < T * M; ++j) cost[T + j] = prod[j];
    for (int j = T + T * M; j < cols0; ++j) cost[j] = 0.0;
    // blocks 1 .. S-1: the x copies and the slacks cost nothing
    for (int b = 1; b < S; ++b) {
        double* block = cost + cols0 + (b - 1) * colsOther;
        for (int t = 0; t < T; ++t) block[t] = 0.0;
        for (int j = 0; j < T * M; ++j) block[T + j] = prod[j];
        for (int j = T + T * M; j < colsOther; ++j) block[j] = 0.0;
    }
}

void createDemand(int T, int M, int S, int F, int rows0, int rowsOther, int blockRows,
                  int linkRows, double* rhs) {
    // first-stage rows: minimum capacity, then the budget
    rhs[0] = 3 * T;
    for (int i = 1; i < F; ++i) rhs[i] = 3000 * T;
    // capacity rows 0, one demand draw per mode, block by block
    for (int b = 0; b < S; ++b) {
        double* block = b == 0 ? rhs + F : rhs + rows0 + (b - 1) * rowsOther;
        for (int t = 0; t < T; ++t) block[t] = 0.0;
        for (int m = 0; m < M; ++m) block[T + m] = std::rand() % 10 + 2;
    }
    for (int i = 0; i < linkRows; ++i) rhs[blockRows + i] = 0.0;
}
