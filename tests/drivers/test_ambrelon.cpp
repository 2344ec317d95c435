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
#include "electric_instance.h"
#include "run_program.h"

namespace {

using namespace drivertest;

// The Ambrelon instance of the given sizes, in standard form.
struct Instance : ElectricPrimal {
    Instance(int F, int T, int M, int S) : ElectricPrimal(F, T, M, S, true, false) {}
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
