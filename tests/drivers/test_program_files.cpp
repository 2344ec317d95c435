// Every program's MPS file, read back with read_mps and solved by full
// Cholesky, gives the program's own optimum (the primal programs print
// theirs); the file of a dual program gives minus the optimum of its primal
// on the same sizes (Ambrelon's printed one for Feldspur, Tirvanis's for
// Nurvelta, Pelvarin's for Dorvessa, and for Quenbrick the linear Ambrelon
// instance built and solved here).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Quorvex.h"
#include "electric_instance.h"
#include "run_program.h"

namespace {

using namespace drivertest;

struct Sizes4 {
    int a, b, c, d;
    std::vector<std::string> words(const char* keyword) const {
        std::vector<std::string> w;
        if (keyword != nullptr) w.push_back(keyword);
        for (int v : {a, b, c, d}) w.push_back(std::to_string(v));
        return w;
    }
};

// Runs the program in a scratch directory, reads its file back and solves
// it by full Cholesky; returns the optimum and, through printed, the value
// after "Primal Objetive = " in the program's output.
double solve_program_file(const std::string& program, const std::vector<std::string>& words,
                          const std::string& file, double* printed) {
    const ScratchDir dir;
    const RunResult run = run_program(dir, program, words);
    EXPECT_EQ(run.status, 0) << run.err;
    if (printed != nullptr) {
        const std::string label = "Primal Objetive = ";
        *printed = NAN;
        for (const std::string& line : split_lines(run.out))
            if (line.compare(0, label.size(), label) == 0)
                *printed = std::stod(line.substr(label.size()));
    }
    Quorvex p;
    p.read_mps(dir.file(file).c_str());
    p.type_comp_dy = Quorvex::FULL_CHOL;
    p.optim_gap = 1e-9;
    testing::internal::CaptureStdout();
    const int status = p.minimize();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    return p.primal_obj + (p.stdForm != nullptr ? p.stdForm->objConstant : 0.0);
}

// Half a unit in the last of the 6 significant digits the programs print.
double printed_tol(double v) {
    return 0.5 * std::pow(10.0, std::floor(std::log10(std::fabs(v))) - 5) * 1.001;
}

TEST(ProgramFiles, PrimalProgramsFileGivesTheirOptimum) {
    const struct {
        const char* program;
        const char* keyword;
        const char* file;
        Sizes4 z;
    } table[] = {
        {AMBRELON_PATH, "-ElectricEsc", "Ambrelon.mps", {2, 2, 3, 2}},
        {AMBRELON_PATH, "-ElectricEsc", "Ambrelon.mps", {2, 4, 5, 10}},
        {TIRVANIS_PATH, "-SupplyChainEsc", "Tirvanis.mps", {2, 2, 3, 3}},
        {TIRVANIS_PATH, "-SupplyChainEsc", "Tirvanis.mps", {3, 4, 5, 8}},
        {PELVARIN_PATH, "-SupplyChainEsc", "VrnpruebaMPS.mps", {2, 2, 3, 3}},
        {PELVARIN_PATH, "-SupplyChainEsc", "VrnpruebaMPS.mps", {3, 4, 5, 8}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(testing::Message() << row.file << " " << row.z.a << " " << row.z.b << " "
                                        << row.z.c << " " << row.z.d);
        std::vector<std::string> words = row.z.words(row.keyword);
        for (const char* option : {"-type_comp_dy", "1", "-optim_gap", "1e-9"})
            words.push_back(option);
        double printed = NAN;
        const double f = solve_program_file(row.program, words, row.file, &printed);
        EXPECT_NEAR(f, printed, printed_tol(printed));
    }
}

TEST(ProgramFiles, DualProgramsFileGivesMinusThePrimalOptimum) {
    const Sizes4 sizes[] = {{2, 2, 3, 2}, {2, 4, 5, 10}};
    for (const Sizes4& z : sizes) {
        SCOPED_TRACE(testing::Message() << "electric " << z.b << " " << z.c << " " << z.d);
        const std::vector<std::string> options = {"-type_comp_dy", "1", "-optim_gap", "1e-9"};
        std::vector<std::string> primalWords = z.words("-ElectricEsc");
        primalWords.insert(primalWords.end(), options.begin(), options.end());
        double ambrelon = NAN;
        solve_program_file(AMBRELON_PATH, primalWords, "Ambrelon.mps", &ambrelon);
        EXPECT_NEAR(solve_program_file(FELDSPUR_PATH, z.words("-ElectricDEsc"), "Feldspur.mps",
                                       nullptr),
                    -ambrelon, printed_tol(ambrelon));

        ElectricPrimal linear(z.a, z.b, z.c, z.d, false, false);
        linear.p.type_comp_dy = Quorvex::FULL_CHOL;
        linear.p.optim_gap = 1e-9;
        testing::internal::CaptureStdout();
        ASSERT_EQ(linear.p.minimize(), 0);
        testing::internal::GetCapturedStdout();
        const double lp = linear.p.primal_obj;
        EXPECT_NEAR(solve_program_file(QUENBRICK_PATH, z.words("-ElectricDEsc"), "Hexmoor.mps",
                                       nullptr),
                    -lp, 1e-7 * std::fabs(lp));
    }
    const Sizes4 chains[] = {{2, 2, 3, 3}, {3, 4, 5, 8}};
    for (const Sizes4& z : chains) {
        SCOPED_TRACE(testing::Message() << "supply chain " << z.a << " " << z.b << " " << z.c
                                        << " " << z.d);
        std::vector<std::string> primalWords = z.words("-SupplyChainEsc");
        for (const char* option : {"-type_comp_dy", "1", "-optim_gap", "1e-9"})
            primalWords.push_back(option);
        double tirvanis = NAN, pelvarin = NAN;
        solve_program_file(TIRVANIS_PATH, primalWords, "Tirvanis.mps", &tirvanis);
        solve_program_file(PELVARIN_PATH, primalWords, "VrnpruebaMPS.mps", &pelvarin);
        EXPECT_NEAR(solve_program_file(NURVELTA_PATH, z.words(nullptr), "Nurvelta.mps", nullptr),
                    -tirvanis, printed_tol(tirvanis));
        EXPECT_NEAR(solve_program_file(DORVESSA_PATH, z.words(nullptr), "Dorvessa.mps", nullptr),
                    -pelvarin, printed_tol(pelvarin));
    }
}

}  // namespace
