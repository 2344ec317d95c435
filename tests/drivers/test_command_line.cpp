// Command-line layer: the solver option reader (every keyword, the sscanf
// conversions, last value wins, skipped words), the model scan, the option
// help and the three usage errors of each family (exact texts, status 255).
// Ambrelon itself is run as a child process for its own command lines.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Quorvex.h"
#include "expected_texts.h"
#include "run_program.h"

namespace {

using namespace drivertest;

// A command line as argc/argv over owned strings.
struct Argv {
    // The object owns the text: argv needs writable char pointers, and string literals could not
    // supply them.
    std::vector<std::string> words;
    std::vector<char*> ptrs;
    // Pointers are taken only once words holds its final contents, because growing the vector
    // afterwards could move the strings and leave ptrs dangling. An empty word still gets a valid
    // pointer, to its terminating zero. The closing null follows the C convention that argv[argc]
    // is null.
    explicit Argv(std::vector<std::string> w) : words(std::move(w)) {
        for (std::string& s : words) ptrs.push_back(&s[0]);
        ptrs.push_back(nullptr);
    }
    // Counts the words, program name included, but not the closing null: electric_line({}) gives 6
    // although ptrs has 7 elements.
    int argc() const { return static_cast<int>(words.size()); }
    char** argv() { return ptrs.data(); }
};

// "prog -ElectricEsc 2 3 4 5" followed by the given pairs.
Argv electric_line(const std::vector<std::string>& tail) {
    // These six words take indices 0 to 5, so the first word of tail is always argv[6], the place
    // where the solver options start. Expected indices and the "six words" cases depend on this
    // count.
    std::vector<std::string> w = {"prog", "-ElectricEsc", "2", "3", "4", "5"};
    w.insert(w.end(), tail.begin(), tail.end());
    // The returned temporary is built directly in the caller's variable, so its pointers stay
    // valid. A copy of an Argv would not be equivalent: its ptrs would still point into the
    // strings of the source.
    return Argv(w);
}

// The 31 option members, in the reader's order, as doubles.
std::vector<double> option_snapshot(const Quorvex& p) {
    // Positions matter: tests address elements by number, for example 0 for inf, 3 for rho, 9 for
    // maxiter and 30 for threads. A new option inserted in the middle shifts those numbers and
    // must be matched by a row at the same place in EveryKeywordStoresItsMember.
    return {p.inf,
            double(p.m_pw_prec),
            p.sigma,
            p.rho,
            p.optim_gap,
            p.optim_pfeas,
            p.optim_dfeas,
            double(p.output_freq),
            double(p.output),
            double(p.maxiter),
            p.min_pcgtol,
            p.red_pcgtol,
            p.init_pcgtol,
            double(p.type_start_point),
            double(p.type_comp_dy),
            double(p.type_direction),
            double(p.deactivateLnk),
            double(p.type_reg),
            p.factor_reg,
            double(p.show_specrad),
            double(p.show_princ_angles),
            p.threshold_angle,
            p.threshold_specrad,
            double(p.it_Theta0PWRS),
            double(p.type_comp_angle),
            p.gap_changeChol,
            double(p.zero_pivots),
            double(p.show_zero_pivots),
            double(p.stop_if_PCG_fails),
            double(p.freevars),
            double(p.threads)};
}

// Each keyword writes its own member and no other. The values differ from
// every default, so a name wired to the wrong member shows.
TEST(ReadOptionsQuorvex, EveryKeywordStoresItsMember) {
    struct Case {
        const char* name;
        const char* value;
        double stored;
    };
    // Row k must describe element k of option_snapshot, since the loop uses one index for both.
    // The character options are given "y" and are expected to be stored as 1.
    const Case cases[] = {
        {"-inf", "1e20", 1e20},
        {"-m_pw_prec", "3", 3},
        {"-sigma", "0.25", 0.25},
        {"-rho", "0.5", 0.5},
        {"-optim_gap", "1e-9", 1e-9},
        {"-optim_pfeas", "2e-5", 2e-5},
        {"-optim_dfeas", "3e-5", 3e-5},
        {"-output_freq", "4", 4},
        {"-output", "2", 2},
        {"-maxiter", "77", 77},
        {"-min_pcgtol", "1e-11", 1e-11},
        {"-red_pcgtol", "0.6", 0.6},
        {"-init_pcgtol", "0.02", 0.02},
        {"-type_start_point", "1", 1},
        {"-type_comp_dy", "5", 5},
        {"-type_direction", "1", 1},
        {"-deactivateLnk", "0", 0},
        {"-type_reg", "2", 2},
        {"-factor_reg", "0.125", 0.125},
        {"-show_specrad", "y", 1},
        {"-show_princ_angles", "y", 1},
        {"-threshold_angle", "33.5", 33.5},
        {"-threshold_specrad", "0.75", 0.75},
        {"-it_Theta0PWRS", "6", 6},
        {"-type_comp_angle", "1", 1},
        {"-gap_changeChol", "0.003", 0.003},
        {"-zero_pivots", "123", 123},
        {"-show_zero_pivots", "y", 1},
        {"-stop_if_PCG_fails", "y", 1},
        {"-freevars", "0", 0},
        {"-threads", "4", 4},
    };
    const Quorvex fresh;
    const std::vector<double> defaults = option_snapshot(fresh);
    // Stops the test before defaults[k] could be read past its end, and catches a member added to
    // the snapshot without a row here.
    ASSERT_EQ(std::size(cases), defaults.size());
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(cases[k].name);
        ASSERT_NE(defaults[k], cases[k].stored) << "pick a value other than the default";
        // A new object for each row keeps the values stored by earlier rows out of the comparison.
        Quorvex p;
        Argv a = electric_line({cases[k].name, cases[k].value});
        read_options_Quorvex(&p, a.argc(), a.argv(), ELECTRIC_FAMILY);
        std::vector<double> expected = defaults;
        // Only element k may differ from the defaults. For "-rho" that is element 3, changed to
        // 0.5; comparing the whole vector then also exposes a write to a second member, which a
        // check of rho alone would miss.
        expected[k] = cases[k].stored;
        EXPECT_EQ(option_snapshot(p), expected);
    }
}

// The sscanf forms: "%i" with octal, hexadecimal, sign, blanks and trailing
// text; "%lf" with trailing text; "%c" taking the first character only; no
// range check of enumerators or limits.
TEST(ReadOptionsQuorvex, ValueConversions) {
    // One object serves all rows, so a row starts from what the previous ones stored. That gives
    // some rows their meaning: "-show_specrad" with "yes" sets 1, and the following "Y" must bring
    // it back to 0, which shows that another character writes 0 and does not merely leave the
    // member alone.
    Quorvex p;
    struct Case {
        const char* name;
        const char* value;
        double stored;
        int index;  // in option_snapshot
    };
    // "%i" picks the base from the prefix, so "010" is 8 and "0x10" is 16, and it skips leading
    // blanks, so " 7" is 7. "%c" skips nothing: " y" yields the blank, which is not 'y', and
    // stores 0. A "-deactivateLnk" of 2 ends up as 1, unlike "-output" 3, which is kept as 3.
    const Case cases[] = {
        {"-threads", "010", 8, 30},          {"-threads", "0x10", 16, 30},
        {"-maxiter", "12abc", 12, 9},        {"-maxiter", " 7", 7, 9},
        {"-maxiter", "0", 0, 9},             {"-type_comp_dy", "7", 7, 14},
        {"-output", "3", 3, 8},              {"-deactivateLnk", "2", 1, 16},
        {"-inf", "inf", HUGE_VAL, 0},        {"-threads", "1", 1, 30},
        {"-deactivateLnk", "0", 0, 16},      {"-rho", "1e-3x", 1e-3, 3},
        {"-threshold_angle", "-5", -5, 21},  {"-show_specrad", "yes", 1, 19},
        {"-show_specrad", "Y", 0, 19},       {"-show_specrad", "no", 0, 19},
        {"-show_specrad", " y", 0, 19},      {"-stop_if_PCG_fails", "n", 0, 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " '" + c.value + "'");
        Argv a = electric_line({c.name, c.value});
        read_options_Quorvex(&p, a.argc(), a.argv(), ELECTRIC_FAMILY);
        EXPECT_EQ(option_snapshot(p)[c.index], c.stored);
    }
}

TEST(ReadOptionsQuorvex, LastValueWinsAndDriverWordsAreSkipped) {
    Quorvex p;
    const std::vector<double> defaults = option_snapshot(p);
    // Everything after the sizes is taken as name and value pairs. The second "-ElectricEsc"
    // therefore uses up just the "7", and the "-rho" after it is still recognised as a name; if
    // the pairing slipped by one word, 0.3 would not be reached.
    Argv a = electric_line({"-rho", "0.1", "-out", "sol.txt", "-quad", "y", "-mps", "m",
                            "-only_mps", "n", "-ElectricEsc", "7", "-rho", "0.3"});
    read_options_Quorvex(&p, a.argc(), a.argv(), ELECTRIC_FAMILY);
    std::vector<double> expected = defaults;
    // Element 3 is rho: 0.1 from the first pair is overwritten by 0.3 from the last, and no other
    // element may move.
    expected[3] = 0.3;
    EXPECT_EQ(option_snapshot(p), expected);
}

TEST(ReadOptionsQuorvex, SixWordsReadNothing) {
    Quorvex p;
    // With a value that is not the default, the comparison also fails if the reader resets members
    // to their defaults instead of leaving them untouched.
    p.rho = 0.123;  // not a default: the reader must leave it alone
    const std::vector<double> before = option_snapshot(p);
    Argv a = electric_line({});
    read_options_Quorvex(&p, a.argc(), a.argv(), ELECTRIC_FAMILY);
    EXPECT_EQ(option_snapshot(p), before);
}

// ---------------- model scan ----------------

TEST(ModelScan, AcceptedCommandLines) {
    struct Case {
        std::vector<std::string> words;
        int sizes[4];
        // Index in argv of the word after the option, or -1 when the option is absent. With "prog"
        // as word 0 and the sizes in words 2 to 5, "-out x -mps m" puts x at 7 and m at 9.
        int outIdx, mpsIdx;
        bool onlyMps, quad;
    };
    // The scan converts sizes but does not judge them, so -1 scenarios pass here. It also steps
    // over solver options without converting their values, which is why "-rho" followed by "not a
    // number" is accepted. Only a value starting with a lower-case 'y' turns quad on: "yes" does,
    // "Y" does not.
    const Case cases[] = {
        {{"-ElectricEsc", "2", "3", "4", "5"}, {2, 3, 4, 5}, -1, -1, false, false},
        {{"-ElectricEsc", "2", "0x10", "010", "-1"}, {2, 16, 8, -1}, -1, -1, false, false},
        {{"-ElectricEsc", "2", "3", "4", "5", "-out", "x", "-mps", "m"},
         {2, 3, 4, 5}, 7, 9, false, false},
        {{"-ElectricEsc", "2", "3", "4", "5", "-only_mps", "m", "-quad", "yes"},
         {2, 3, 4, 5}, -1, 7, true, true},
        {{"-ElectricEsc", "2", "3", "4", "5", "-quad", "Y", "-rho", "not a number"},
         {2, 3, 4, 5}, -1, -1, false, false},
        // the scan alone accepts the keyword after options
        {{"-maxiter", "3", "-ElectricEsc", "6", "7", "8", "9"}, {6, 7, 8, 9}, -1, -1, false,
         false},
        // without the keyword the sizes keep the caller's values
        {{"-rho", "0.5", "-threads", "2"}, {-7, -7, -7, -7}, -1, -1, false, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> w = {"prog"};
        w.insert(w.end(), c.words.begin(), c.words.end());
        Argv a(w);
        SCOPED_TRACE(testing::PrintToString(w));
        // The -7 marks a size that was never written; no row passes it as a size, so it can
        // survive only where the keyword is missing.
        int outIdx = -1, mpsIdx = -1, F = -7, T = -7, M = -7, S = -7;
        bool onlyMps = false, quad = false;
        read_options_Electric(a.argc(), a.argv(), outIdx, mpsIdx, onlyMps, quad, F, T, M, S);
        EXPECT_EQ(F, c.sizes[0]);
        EXPECT_EQ(T, c.sizes[1]);
        EXPECT_EQ(M, c.sizes[2]);
        EXPECT_EQ(S, c.sizes[3]);
        EXPECT_EQ(outIdx, c.outIdx);
        EXPECT_EQ(mpsIdx, c.mpsIdx);
        EXPECT_EQ(onlyMps, c.onlyMps);
        EXPECT_EQ(quad, c.quad);
    }
}

// ---------------- help and usage errors ----------------

TEST(OptionHelp, ExactTextOfEachFamily) {
    const std::pair<const DriverFamily*, const char*> families[] = {
        {&ELECTRIC_FAMILY, ELECTRIC_HELP_FIRST},
        {&SUPPLY_CHAIN_FAMILY, SUPPLY_CHAIN_HELP_FIRST},
        {&ELECTRIC_DUAL_FAMILY, ELECTRIC_DUAL_HELP_FIRST},
    };
    for (const auto& f : families) {
        // write_options returns to its caller, so capturing within this process is enough; the
        // usage errors below end the process and need a child.
        testing::internal::CaptureStdout();
        write_options(*f.first);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), expected_help(f.second));
    }
}

// The three usage errors of every family, raised in a child process.
TEST(UsageErrors, TextsAndStatusOfEachFamily) {
    struct Family {
        const DriverFamily* family;
        const char* helpFirst;
        // Kept apart from scanName because the two texts do not always name the same program: the
        // dual family has "Quenbrick" here and "Electric" there.
        const char* program;   // program word of the too-few text
        const char* scanName;  // program word of the scan usage text
        const char* keyword;
    };
    const Family families[] = {
        {&ELECTRIC_FAMILY, ELECTRIC_HELP_FIRST, "Electric", "Electric", "-ElectricEsc"},
        {&SUPPLY_CHAIN_FAMILY, SUPPLY_CHAIN_HELP_FIRST, "Pelvarin", "Pelvarin",
         "-SupplyChainEsc"},
        {&ELECTRIC_DUAL_FAMILY, ELECTRIC_DUAL_HELP_FIRST, "Quenbrick", "Electric",
         "-ElectricDEsc"},
    };
    for (const Family& f : families) {
        SCOPED_TRACE(f.keyword);
        const std::string help = expected_help(f.helpFirst);
        ScratchDir dir;

        // The return of 0 is reached only if the call comes back, so status 255 proves that the
        // function ended the process itself. The same holds for the two runs that follow, which
        // may share the directory because run_child truncates its capture files each time.
        RunResult r = run_child(dir, [&]() {
            usage_if_too_few_words(*f.family, 5);
            return 0;
        });
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, expected_too_few(f.program, f.keyword));
        EXPECT_EQ(r.out, help);

        r = run_child(dir, [&]() {
            // If this call wrongly ended the child, the status would still be 255, but the error
            // text would be the too-few one and the comparison with the scan usage below would
            // fail.
            usage_if_too_few_words(*f.family, 6);  // six words are enough
            Argv a({"prog", f.keyword, "1", "2", "3", "4", "-unknown", "1"});
            int o = -1, m = -1, s1 = 0, s2 = 0, s3 = 0, s4 = 0;
            bool om = false, q = false;
            read_options_model(*f.family, a.argc(), a.argv(), o, m, om, q, s1, s2, s3, s4);
            return 0;
        });
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, expected_scan_usage(f.scanName));
        EXPECT_EQ(r.out, help);

        r = run_child(dir, [&]() {
            Quorvex p;
            // "many" has no leading digits, so the integer conversion fails. The name itself is
            // valid, which makes this the reader's error and not the scan's.
            Argv a({"prog", f.keyword, "1", "2", "3", "4", "-maxiter", "many"});
            read_options_Quorvex(&p, a.argc(), a.argv(), *f.family);
            return 0;
        });
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, READER_USAGE_ERR);
        EXPECT_EQ(r.out, help);
    }
}

// The family scans differ only in their keyword: each refuses the others'.
TEST(UsageErrors, EachScanAcceptsOnlyItsKeyword) {
    using Scan = void (*)(int, char**, int&, int&, bool&, bool&, int&, int&, int&, int&);
    // The three scans share one signature, so they can sit in a table and be called through a
    // pointer.
    const std::pair<Scan, const char*> scans[] = {
        {read_options_Electric, "-ElectricEsc"},
        {read_options_Pelvarin, "-SupplyChainEsc"},
        {read_options_Quenbrick, "-ElectricDEsc"},
    };
    // Three scans against three keywords give nine runs: the three matching pairs must succeed and
    // the six others must be refused.
    for (const auto& scan : scans)
        for (const auto& other : scans) {
            SCOPED_TRACE(std::string(scan.second) + " given " + other.second);
            ScratchDir dir;
            // The child fills its own copy of this array after the fork, and the parent's stays
            // zero. The sizes must therefore be checked inside the child and reported through its
            // exit status.
            int sizes[4] = {0, 0, 0, 0};
            const RunResult r = run_child(dir, [&]() {
                Argv a({"prog", other.second, "1", "2", "3", "4"});
                int o = -1, m = -1;
                bool om = false, q = false;
                scan.first(a.argc(), a.argv(), o, m, om, q, sizes[0], sizes[1], sizes[2],
                           sizes[3]);
                // Status 1 means the scan accepted the line but stored wrong sizes, which keeps
                // that failure distinct from the 255 of a refusal.
                return sizes[0] == 1 && sizes[3] == 4 ? 0 : 1;
            });
            EXPECT_EQ(r.status, scan.first == other.first ? 0 : 255);
        }
}

// Ambrelon's own command lines, run as a child process: each usage error
// gives its exact texts and status 255 before any file is written.
TEST(UsageErrors, AmbrelonCommandLines) {
    const std::string help = expected_help(ELECTRIC_HELP_FIRST);
    const std::string too_few = expected_too_few("Electric", "-ElectricEsc");
    const std::string scan = expected_scan_usage("Electric");
    const std::string reader = READER_USAGE_ERR;
    const std::vector<std::string> base = {"-ElectricEsc", "2", "2", "2", "2"};
    // Appends to a copy, so base stays the same valid line for every row.
    auto with = [&](std::vector<std::string> tail) {
        std::vector<std::string> w = base;
        w.insert(w.end(), tail.begin(), tail.end());
        return w;
    };
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string err;
    };
    // The word count includes the program name: "five words" passes four arguments, while "keyword
    // short of sizes" passes five, gets past the count check and fails in the scan. The row with
    // -1 scenarios is refused by the program although read_options_Electric on its own accepts
    // that value, and the user sees the same scan text.
    const Case cases[] = {
        {"no words", {}, too_few},
        {"five words", {"-ElectricEsc", "2", "3", "4"}, too_few},
        {"size not a number", {"-ElectricEsc", "2", "3", "x", "4"}, scan},
        {"unknown name", with({"-bogus", "1"}), scan},
        {"keyword of another family", {"-SupplyChainEsc", "2", "2", "2", "2"}, scan},
        {"keyword short of sizes", {"-rho", "1", "-ElectricEsc", "2", "3"}, scan},
        {"name in the last word", with({"-rho"}), scan},
        {"driver option in the last word", with({"-out"}), scan},
        {"three first-stage rows", {"-ElectricEsc", "3", "2", "2", "2"}, scan},
        {"no technology", {"-ElectricEsc", "2", "0", "2", "2"}, scan},
        {"no scenario", {"-ElectricEsc", "2", "2", "2", "-1"}, scan},
        {"real value not a number", with({"-rho", "abc"}), reader},
        {"flag value not an integer", with({"-deactivateLnk", "x"}), reader},
        {"empty character value", with({"-show_specrad", ""}), reader},
        {"empty numeric value", with({"-threads", ""}), reader},
        // the scan accepts options before the keyword; the reader then
        // takes word 6 ("2") as a name
        {"options before the keyword", {"-rho", "0.5", "-ElectricEsc", "2", "2", "2", "2"},
         reader},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new directory for each row, so an MPS file found at the end could only come from this
        // run.
        ScratchDir dir;
        const RunResult r = run_program(dir, AMBRELON_PATH, c.args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, c.err);
        // The expected error text also selects the expected output: a reader error comes after the
        // problem has been built, whereas the other two come before anything but the help is
        // printed.
        if (c.err == reader) {
            // the problem was built: its lines precede the help
            ASSERT_GE(r.out.size(), help.size());
            // The header line is 15 characters plus the newline, hence 16.
            EXPECT_EQ(r.out.substr(0, 16), "INICIA Electric\n");
            // Only the end is compared, since the lines between header and help depend on the
            // instance. The size check above keeps the unsigned subtraction from wrapping around.
            EXPECT_EQ(r.out.substr(r.out.size() - help.size()), help);
        } else {
            EXPECT_EQ(r.out, help);
        }
        EXPECT_FALSE(file_exists(dir.file("Ambrelon.mps")));
    }
}

}  // namespace
