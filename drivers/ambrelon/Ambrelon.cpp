// Ambrelon: the two-stage electric generation-expansion model, primal form
// with quadratic terms.
//
// Command line: -ElectricEsc F T M S, then solver options (name, value).
// Draws one random instance (srand(50), so equal sizes give equal
// instances): first stage the capacity of each technology, one block per
// scenario with the generation of each technology in each demand mode. The S
// scenario blocks are tied by one splitting linking matrix that equates the
// capacity copies of consecutive blocks. The problem is built in standard
// form, written to "Ambrelon.mps", solved, and its counters and objectives
// printed. Usage errors end with status 255; a library error or an exhausted
// heap prints its message on standard error and ends with status 1.
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <memory>
#include <vector>

#include "CommandLine.h"
#include "ElectricGenerators.h"
#include "Quorvex.h"
#include "ResultLines.h"

namespace {

// Copies triplets generated as ints into the arrays of a new block.
void fill_block(MatrixQuorvex& block, int m, int n, int nz, const int* rows, const int* cols,
                const int* vals) {
    int* irowa = nullptr;
    int* icola = nullptr;
    double* a = nullptr;
    block.create_general_matrix_format_ija(m, n, nz, irowa, icola, a);
    for (int p = 0; p < nz; ++p) {
        irowa[p] = rows[p];
        icola[p] = cols[p];
        a[p] = vals[p];
    }
}

// The whole run; library errors propagate to main.
int run_ambrelon(int argc, char** argv) {
    // ---- command line ----
    usage_if_too_few_words(ELECTRIC_FAMILY, argc);
    int outIdx = -1, mpsIdx = -1;
    bool onlyMps = false, quad = false;
    int F = 0, T = 0, M = 0, S = 0;
    read_options_Electric(argc, argv, outIdx, mpsIdx, onlyMps, quad, F, T, M, S);
    // The model is built for two first-stage rows and at least one
    // technology, mode and scenario; other sizes would leave triplet
    // positions unwritten or overflow the counts.
    if (!electric_sizes_supported(F, T, M, S)) usage_error_model_scan(ELECTRIC_FAMILY);

    // ---- sizes ----
    const int rows0 = electric_block0_rows(F, T, M);
    const int cols0 = electric_block0_cols(F, T, M);
    const int nz0 = electric_block0_triplets(F, T, M);
    const int rowsOther = electric_block_rows(T, M);
    const int colsOther = electric_block_cols(T, M);
    const int nzOther = electric_block_triplets(T, M);
    const int blockVars = electric_block_vars(F, T, M, S);
    const int blockRows = electric_block_cons(F, T, M, S);
    const int linkRows = electric_link_rows(T, S);
    std::cout << "INICIA Electric" << std::endl;

    std::srand(50);

    std::cout << "Blocks= " << S << std::endl;
    std::cout << "techno= " << T << std::endl;
    std::cout << "modesEd= " << M << std::endl;
    std::cout << "VarBlocks= " << blockVars << std::endl;
    std::cout << "1stStage= " << T << std::endl;

    // ---- data, drawn in a fixed order ----
    // The arrays are owned here and released on every way out.
    std::vector<int> rows1(nz0), cols1(nz0), vals1(nz0);
    std::vector<int> rows2(nzOther), cols2(nzOther), vals2(nzOther);
    std::vector<double> investStore(T), prodStore(static_cast<size_t>(T) * M);
    std::vector<double> costStore(blockVars);
    std::vector<double> demandStore(static_cast<size_t>(blockRows) + linkRows);
    double* invest = investStore.data();
    double* prod = prodStore.data();
    double* cost = costStore.data();
    double* demand = demandStore.data();

    crearN1_MINCAP(T, rows1.data(), cols1.data(), vals1.data());
    crearN1_BUDGET(T, rows1.data(), cols1.data(), vals1.data());
    crearN1_VarX(T, F, rows1.data(), cols1.data(), vals1.data());
    crearN1_VarYa(T, M, F, rows1.data(), cols1.data(), vals1.data());
    crearN1_VarYb(T, M, F, rows1.data(), cols1.data(), vals1.data());
    crearN1_holguras(T, M, F, rows1.data(), cols1.data(), vals1.data());
    crearN2_VarX(T, rows2.data(), cols2.data(), vals2.data());
    crearN2_VarYa(T, M, rows2.data(), cols2.data(), vals2.data());
    crearN2_VarYb(T, M, rows2.data(), cols2.data(), vals2.data());
    crearN2_holguras(T, M, rows2.data(), cols2.data(), vals2.data());

    createInvestment(T, invest);
    createProductionCost(T, M, prod);
    createCost(T, M, S, cols0, colsOther, blockVars, invest, prod, cost);
    createDemand(T, M, S, F, rows0, rowsOther, blockRows, linkRows, demand);

    // ---- blocks and the splitting linking matrix ----
    std::unique_ptr<MatrixQuorvex[]> N(new MatrixQuorvex[S]);
    fill_block(N[0], rows0, cols0, nz0, rows1.data(), cols1.data(), vals1.data());
    for (int b = 1; b < S; ++b)
        fill_block(N[b], rowsOther, colsOther, nzOther, rows2.data(), cols2.data(), vals2.data());

    std::unique_ptr<MatrixQuorvex[]> L(new MatrixQuorvex[1]);
    std::cout << "Splitting format" << std::endl;
    L[0].create_splitting_matrix(S, 0, T - 1);

    // ---- the problem in standard form ----
    // Declared after the blocks, so released before them.
    std::unique_ptr<Quorvex> problem(new Quorvex());
    double *c = nullptr, *q = nullptr, *u = nullptr, *b = nullptr;
    problem->create_problem(Quorvex::QUADRATIC, c, q, nullptr, nullptr, u, b, S, false, N.get(),
                            true, L.get());

    // First-stage costs stay whole; the scenario costs are weighted by the
    // scenario probability 1/S. The quadratic term is 2 on the first stage
    // and 2/S on every scenario variable with a cost.
    const double weight = 1.0 / S;
    for (int j = 0; j < blockVars; ++j) {
        if (j < T) {
            c[j] = cost[j];
            q[j] = 2.0;
        } else {
            c[j] = cost[j] * weight;
            q[j] = c[j] != 0.0 ? weight + weight : 0.0;
        }
        u[j] = 1e11;
    }
    for (int j = blockVars; j < blockVars + linkRows; ++j) {
        c[j] = 0.0;
        q[j] = 0.0;
        u[j] = 1e-8;
    }
    for (int i = 0; i < blockRows + linkRows; ++i) b[i] = demand[i];

    read_options_Quorvex(problem.get(), argc, argv, ELECTRIC_FAMILY);
    problem->write_mps("Ambrelon");

    // The spectral-radius estimate is always shown, whatever the options say.
    problem->show_specrad = true;

    // ---- solve and report ----
    print_problem_sizes(*problem);
    const std::clock_t before = std::clock();
    problem->minimize();
    const std::clock_t after = std::clock();
    print_run_results(*problem, before, after);

    return 0;
}

}  // namespace

int main(int argc, char** argv) { return run_reporting_errors(run_ambrelon, argc, argv); }
