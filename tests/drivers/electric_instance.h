// Test helper of the electric-expansion driver tests: the primal instance as
// Ambrelon builds it (standard form, one splitting matrix), built here from
// the generators so that a test can compare a program against it.
#ifndef QUORVEX_TESTS_DRIVERS_ELECTRIC_INSTANCE_H
#define QUORVEX_TESTS_DRIVERS_ELECTRIC_INSTANCE_H

#include <cstdlib>
#include <vector>

#include "ElectricGenerators.h"
#include "MatrixQuorvex.h"
#include "Quorvex.h"

namespace drivertest {

// First stage: whole cost, quadratic term 2; scenario variables: cost times
// 1/S, quadratic term 2/S where the cost is not 0 (and, with
// everyGeneration, on every generation column); linking slacks: nothing,
// bounded by 1e-8. Without quadratic the problem is the LP without the
// quadratic terms.
struct ElectricPrimal {
    std::vector<MatrixQuorvex> N;
    MatrixQuorvex L;
    Quorvex p;
    int zeroCostGeneration = 0;  // scenario generation columns with cost 0

    ElectricPrimal(int F, int T, int M, int S, bool quadratic, bool everyGeneration) : N(S) {
        const int rows0 = electric_block0_rows(F, T, M), rowsOther = electric_block_rows(T, M);
        const int cols0 = electric_block0_cols(F, T, M), colsOther = electric_block_cols(T, M);
        const int nz0 = electric_block0_triplets(F, T, M), nzOther = electric_block_triplets(T, M);
        const int blockVars = electric_block_vars(F, T, M, S);
        const int blockRows = electric_block_cons(F, T, M, S);
        const int linkRows = electric_link_rows(T, S);

        std::srand(50);
        std::vector<int> r1(nz0), c1(nz0), v1(nz0), r2(nzOther), c2(nzOther), v2(nzOther);
        crearN1_MINCAP(T, r1.data(), c1.data(), v1.data());
        crearN1_BUDGET(T, r1.data(), c1.data(), v1.data());
        crearN1_VarX(T, F, r1.data(), c1.data(), v1.data());
        crearN1_VarYa(T, M, F, r1.data(), c1.data(), v1.data());
        crearN1_VarYb(T, M, F, r1.data(), c1.data(), v1.data());
        crearN1_holguras(T, M, F, r1.data(), c1.data(), v1.data());
        crearN2_VarX(T, r2.data(), c2.data(), v2.data());
        crearN2_VarYa(T, M, r2.data(), c2.data(), v2.data());
        crearN2_VarYb(T, M, r2.data(), c2.data(), v2.data());
        crearN2_holguras(T, M, r2.data(), c2.data(), v2.data());
        std::vector<double> invest(T), prod(T * M), cost(blockVars), demand(blockRows + linkRows);
        createInvestment(T, invest.data());
        createProductionCost(T, M, prod.data());
        createCost(T, M, S, cols0, colsOther, blockVars, invest.data(), prod.data(), cost.data());
        createDemand(T, M, S, F, rows0, rowsOther, blockRows, linkRows, demand.data());

        for (int b = 0; b < S; ++b) {
            const bool first = b == 0;
            const int nz = first ? nz0 : nzOther;
            int *ir, *ic;
            double* a;
            N[b].create_general_matrix_format_ija(first ? rows0 : rowsOther,
                                                  first ? cols0 : colsOther, nz, ir, ic, a);
            for (int k = 0; k < nz; ++k) {
                ir[k] = first ? r1[k] : r2[k];
                ic[k] = first ? c1[k] : c2[k];
                a[k] = first ? v1[k] : v2[k];
            }
        }
        L.create_splitting_matrix(S, 0, T - 1);

        double *c, *q, *u, *rhs;
        p.create_problem(quadratic ? Quorvex::QUADRATIC : Quorvex::LINEAR, c, q, nullptr,
                         nullptr, u, rhs, S, false, N.data(), true, &L);
        for (int j = 0; j < p.numVars; ++j) {
            const bool link = j >= blockVars;
            const bool firstStage = j < T;
            c[j] = link ? 0.0 : firstStage ? cost[j] : cost[j] * (1.0 / S);
            u[j] = link ? 1e-8 : 1e11;
            if (!quadratic) continue;
            // generation columns: T .. T + T*M - 1 of every block
            const int local = j < cols0 ? j : (j - cols0) % colsOther;
            const bool generation = !link && local >= T && local < T + T * M;
            q[j] = link ? 0.0
                 : firstStage ? 2.0
                 : c[j] != 0.0 || (everyGeneration && generation) ? 2.0 / S
                 : 0.0;
        }
        for (int i = 0; i < p.numCons; ++i) rhs[i] = demand[i];
        for (int b = 0; b < S; ++b) {
            const int first = b == 0 ? 0 : cols0 + (b - 1) * colsOther;
            for (int j = T; j < T + T * M; ++j) zeroCostGeneration += c[first + j] == 0.0;
        }
    }
    ElectricPrimal(const ElectricPrimal&) = delete;
    ElectricPrimal& operator=(const ElectricPrimal&) = delete;
};

}  // namespace drivertest

#endif
