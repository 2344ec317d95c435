// Ambrelon end to end, run as a child process: exit status, its own result
// lines with their labels and values, the MPS file, and the printed
// objective against the same instance built here (from the generators and
// this file's own reading of the costs, bounds and sides) and solved by
// full Cholesky in this process.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "ElectricGenerators.h"
#include "Quorvex.h"
#include "run_program.h"

namespace {

using namespace drivertest;

// The Ambrelon instance of the given sizes, in standard form.
struct Instance {
    int F, T, M, S;
    std::vector<MatrixQuorvex> N;
    MatrixQuorvex L;
    Quorvex p;
    int zeroCostGeneration = 0;  // scenario generation columns with cost 0

    Instance(int F_, int T_, int M_, int S_) : F(F_), T(T_), M(M_), S(S_), N(S_) {
        const int cols0 = electric_block0_cols(F, T, M), colsOther = electric_block_cols(T, M);
        const int rows0 = electric_block0_rows(F, T, M), rowsOther = electric_block_rows(T, M);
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
        p.create_problem(Quorvex::QUADRATIC, c, q, nullptr, nullptr, u, rhs, S, false, N.data(),
                         true, &L);
        // first stage: whole cost, quadratic term 2; scenario variables:
        // cost times 1/S, quadratic term 2/S where the cost is not 0;
        // linking slacks: nothing, bounded by 1e-8
        for (int j = 0; j < p.numVars; ++j) {
            const bool link = j >= blockVars;
            const bool firstStage = j < T;
            c[j] = link ? 0.0 : firstStage ? cost[j] : cost[j] * (1.0 / S);
            q[j] = link ? 0.0 : firstStage ? 2.0 : c[j] != 0.0 ? 2.0 / S : 0.0;
            u[j] = link ? 1e-8 : 1e11;
        }
        for (int i = 0; i < p.numCons; ++i) rhs[i] = demand[i];
        for (int b = 0; b < S; ++b) {
            const int first = b == 0 ? 0 : cols0 + (b - 1) * colsOther;
            for (int j = T; j < T + T * M; ++j) zeroCostGeneration += c[first + j] == 0.0;
        }
    }
};

double value_after(const std::string& line, const std::string& label) {
    return std::strtod(line.c_str() + label.size(), nullptr);
}

bool starts_with(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

struct Sizes {
    int F, T, M, S;
    std::vector<std::string> words() const {
        return {"-ElectricEsc", std::to_string(F), std::to_string(T), std::to_string(M),
                std::to_string(S)};
    }
};

// Runs Ambrelon and checks its own lines: the header before the solve, the
// six result lines at the end; returns the printed primal objective.
double run_and_check_lines(const Sizes& sz, const ScratchDir& dir, const Quorvex& ref) {
    const RunResult r = run_program(dir, AMBRELON_PATH, sz.words());
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = split_lines(r.out);
    if (lines.size() < 23) {
        ADD_FAILURE() << "too few lines:\n" << r.out;
        return NAN;
    }
    const int blockVars = electric_block_vars(sz.F, sz.T, sz.M, sz.S);
    const std::vector<std::string> head = {
        "INICIA Electric",
        "Blocks= " + std::to_string(sz.S),
        "techno= " + std::to_string(sz.T),
        "modesEd= " + std::to_string(sz.M),
        "VarBlocks= " + std::to_string(blockVars),
        "1stStage= " + std::to_string(sz.T),
        "Splitting format",
        "QVXnumConst = " + std::to_string(ref.numBlockCons),
        "QVXnumVaraibles = " + std::to_string(ref.numBlockVars),
        "QVXnumLinking = " + std::to_string(ref.numLinkCons),
        "numConstOrig = " + std::to_string(ref.numCons),
        "numVarOrig = " + std::to_string(ref.numVars),
        " optim_gap= 1e-06",
        "init_pcgtol= -1",
        "red_pcgtol= 0.95",
        "m_pw_prec= 1",
        "Solve Problem ** ",
    };
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + head.size()), head);
    EXPECT_EQ(ref.numBlockVars, blockVars);
    EXPECT_EQ(ref.numLinkCons, electric_link_rows(sz.T, sz.S));

    const std::vector<std::string> tail(lines.end() - 6, lines.end());
    const char* const labels[] = {"Elapsed OpenMP wall clock time: ", "Optimization CPU time: ",
                                  "Total IPit= ",  "Total CGit= ",
                                  "Primal Objetive = ", "Dual objetive = "};
    for (int k = 0; k < 6; ++k) EXPECT_TRUE(starts_with(tail[k], labels[k])) << tail[k];
    EXPECT_EQ(tail[1].substr(tail[1].size() - 8), " seconds");
    EXPECT_GT(value_after(tail[2], labels[2]), 0);
    EXPECT_GE(value_after(tail[0], labels[0]), 0.0);
    EXPECT_TRUE(file_exists(dir.file("Ambrelon.mps")));
    return value_after(tail[4], labels[4]);
}

double solve_full_chol(Instance& inst) {
    inst.p.type_comp_dy = Quorvex::FULL_CHOL;
    testing::internal::CaptureStdout();
    const int status = inst.p.minimize();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    return inst.p.primal_obj;
}

// Three scenarios; the instance has generation columns whose duration is 0
// (cost 0, no quadratic term). The file equals, byte for byte, the one
// written here for the instance built here, so the program built exactly
// that instance; its objective is the full-Cholesky optimum.
TEST(Ambrelon, EndToEndMatchesIndependentInstance) {
    const Sizes sz{2, 7, 5, 3};
    Instance inst(sz.F, sz.T, sz.M, sz.S);
    ASSERT_GT(inst.zeroCostGeneration, 0) << "the sizes should give a zero production cost";

    ScratchDir run, mine;
    const double printed = run_and_check_lines(sz, run, inst.p);

    const RunResult w = run_child(mine, [&]() {
        inst.p.write_mps("Ambrelon");
        return 0;
    });
    ASSERT_EQ(w.status, 0);
    const std::string file = read_file(run.file("Ambrelon.mps"));
    EXPECT_FALSE(file.empty());
    EXPECT_TRUE(file == read_file(mine.file("Ambrelon.mps")))
        << "the program's MPS file differs from the instance built here";

    const double optimum = solve_full_chol(inst);
    EXPECT_NEAR(printed, optimum, 1e-5 * std::fabs(optimum));
}

// One scenario: no linking rows, unscaled costs.
TEST(Ambrelon, SingleScenario) {
    const Sizes sz{2, 7, 5, 1};
    Instance inst(sz.F, sz.T, sz.M, sz.S);
    EXPECT_EQ(inst.p.numLinkCons, 0);
    ScratchDir run;
    const double printed = run_and_check_lines(sz, run, inst.p);
    const double optimum = solve_full_chol(inst);
    EXPECT_NEAR(printed, optimum, 1e-5 * std::fabs(optimum));
}

// The options reach the solver (read before the solve), "-out" and "-quad"
// change nothing, and the spectral radius is shown even when the option
// says no.
TEST(Ambrelon, OptionsReachTheSolver) {
    ScratchDir dir;
    std::vector<std::string> args = Sizes{2, 3, 2, 2}.words();
    for (const char* w : {"-maxiter", "3", "-show_specrad", "n", "-out", "x", "-quad", "y"})
        args.push_back(w);
    const RunResult r = run_program(dir, AMBRELON_PATH, args);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\nTotal IPit= 3\n"), std::string::npos);
    EXPECT_NE(r.out.find("SpecRad"), std::string::npos);
    EXPECT_FALSE(file_exists(dir.file("x")));
}

}  // namespace
