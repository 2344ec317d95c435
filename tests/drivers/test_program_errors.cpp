// The programs on values and failures they cannot work with: an option
// value outside its range is a usage error (status 255, the reader's usage
// text and the help); a library error, here the output file that cannot be
// created, prints the library's message on standard error and ends with
// status 1. Each program family is run as a child process.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "CommandLine.h"

#include "expected_texts.h"
#include "run_program.h"

namespace {

using namespace drivertest;

struct Program {
    const char* path;
    std::vector<std::string> sizes;  // the words before the options
    const char* helpFirst;           // first help line; null: takes no options
    const char* mps;                 // name of the written file
};

const Program PROGRAMS[] = {
    {AMBRELON_PATH, {"-ElectricEsc", "2", "1", "1", "2"}, ELECTRIC_HELP_FIRST, "Ambrelon.mps"},
    {TIRVANIS_PATH,
     {"-SupplyChainEsc", "1", "1", "1", "2"},
     SUPPLY_CHAIN_HELP_FIRST,
     "Tirvanis.mps"},
    {PELVARIN_PATH,
     {"-SupplyChainEsc", "1", "1", "1", "2"},
     SUPPLY_CHAIN_HELP_FIRST,
     "VrnpruebaMPS.mps"},
    {FELDSPUR_PATH,
     {"-ElectricDEsc", "2", "1", "1", "2"},
     ELECTRIC_DUAL_HELP_FIRST,
     "Feldspur.mps"},
    {QUENBRICK_PATH,
     {"-ElectricDEsc", "2", "1", "1", "2"},
     ELECTRIC_DUAL_HELP_FIRST,
     "Hexmoor.mps"},
    {NURVELTA_PATH, {"1", "1", "1", "2"}, nullptr, "Nurvelta.mps"},
    {DORVESSA_PATH, {"1", "1", "1", "2"}, nullptr, "Dorvessa.mps"},
};

std::vector<std::string> with(const Program& p, const std::vector<std::string>& tail) {
    std::vector<std::string> w = p.sizes;
    w.insert(w.end(), tail.begin(), tail.end());
    return w;
}

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Every refused value stops the run before the program writes its file;
// Tirvanis and Pelvarin, which read the options into their problem only
// after writing it, check them before they draw anything, so the help is
// all they print.
TEST(ProgramErrors, OptionValueOutOfRangeIsAUsageError) {
    const std::vector<std::vector<std::string>> refused = {
        {"-type_comp_dy", "99"},
        {"-type_comp_dy", "-1"},
        {"-type_direction", "3"},
        {"-type_reg", "99"},
        {"-type_start_point", "7"},
        {"-output", "4"},
        {"-freevars", "2"},
        {"-type_comp_angle", "2"},
        {"-threads", "0"},
        {"-threads", "-4"},
        {"-maxiter", "-1"},
        {"-zero_pivots", "-1"},
        {"-inf", "-inf"},
        {"-inf", "0"},
        {"-rho", "nan"},
        {"-rho", "abc"},  // unreadable
        {"-m_pw_prec", "1000"},
        {"-m_pw_prec", "101"},
        {"-m_pw_prec", "-1"},
        {"-rho", "1"},
        {"-rho", "0"},
        {"-sigma", "nan"},
        {"-sigma", "-0.1"},
        {"-optim_gap", "-1e-6"},
        {"-optim_pfeas", "nan"},
        {"-optim_dfeas", "-1"},
        {"-min_pcgtol", "-1e-8"},
        {"-red_pcgtol", "1.5"},
        {"-init_pcgtol", "-5"},
        {"-factor_reg", "-1"},
        {"-output_freq", "-1"},
        {"-gap_changeChol", "nan"},
        {"-threshold_angle", "nan"},
        {"-threshold_specrad", "nan"},
        {"-it_Theta0PWRS", "-1"},
    };
    for (const Program& p : PROGRAMS) {
        if (p.helpFirst == nullptr) continue;
        const std::string path = p.path;
        const bool supplyChain = path == TIRVANIS_PATH || path == PELVARIN_PATH;
        // every value on Ambrelon and the programs that write first, a few
        // on the others
        const size_t count = path == AMBRELON_PATH || supplyChain ? refused.size() : 3;
        for (size_t k = 0; k < count; ++k) {
            SCOPED_TRACE(std::string(p.path) + " " + refused[k][0] + " " + refused[k][1]);
            ScratchDir dir;
            const RunResult r = run_program(dir, p.path, with(p, refused[k]));
            EXPECT_EQ(r.status, 255);
            EXPECT_EQ(r.err, READER_USAGE_ERR);
            EXPECT_TRUE(ends_with(r.out, expected_help(p.helpFirst))) << r.out;
            if (supplyChain) {
                EXPECT_EQ(r.out, expected_help(p.helpFirst));
            }
            EXPECT_FALSE(file_exists(dir.file(p.mps)));
        }
    }
}

// The output file cannot be created: a directory of its name stands in
// its place (refused to root as well, unlike a read-only directory).
TEST(ProgramErrors, UnwritableOutputEndsWithStatus1AndTheMessage) {
    for (const Program& p : PROGRAMS) {
        SCOPED_TRACE(p.path);
        ScratchDir dir;
        ASSERT_EQ(mkdir(dir.file(p.mps).c_str(), 0755), 0);
        const RunResult r = run_program(dir, p.path, p.sizes);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string("The file cannot be created or opened for writing. At ") +
                             p.mps + "\n");
    }
}

// A value the reader accepts but the library refuses while solving: the
// library's message on standard error, status 1.
TEST(ProgramErrors, LibraryRefusalWhileSolvingEndsWithStatus1) {
    ScratchDir dir;
    const RunResult r = run_program(dir, AMBRELON_PATH, with(PROGRAMS[0], {"-type_comp_dy", "2"}));
    EXPECT_EQ(r.status, 1);
    const std::string text = "Hybrid preconditioner (power series + split) not yet implemented.";
    EXPECT_EQ(r.err.compare(0, text.size(), text), 0) << r.err;
    EXPECT_TRUE(ends_with(r.err, "\n"));
}

// Sizes too large for the memory: an exhausted heap or an over-long array
// inside a program's work ends with "Out of memory." and status 1.
TEST(ProgramErrors, ExhaustedHeapEndsWithStatus1) {
    using Work = int (*)(int, char**);
    const Work works[] = {
        [](int, char**) -> int { throw std::bad_alloc(); },
        [](int, char**) -> int { throw std::length_error("vector"); },
    };
    for (Work work : works) {
        ScratchDir dir;
        const RunResult r =
            run_child(dir, [&]() { return run_reporting_errors(work, 0, nullptr); });
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Out of memory.\n");
    }
}

}  // namespace
