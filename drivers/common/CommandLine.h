// Command-line layer of the option-taking programs.
//
// A command line reads, as words numbered from 0: the program, the model
// keyword of its family, four integer sizes, then option pairs (name,
// value). The names are the 31 solver options and the four driver options
// "-out", "-mps", "-only_mps" and "-quad" (accepted and checked, without
// effect on a run). A program
//   1. calls usage_if_too_few_words, then its family's model scan
//      (read_options_Electric, read_options_Pelvarin or
//      read_options_Quenbrick) before it draws or builds anything;
//   2. creates its problem (which resets every option to its default);
//   3. calls read_options_Quorvex, which stores the solver options.
// Every usage error writes its text on standard error, the option help on
// standard output, and ends the process with exit status 255.
#ifndef DRIVERS_COMMON_COMMANDLINE_H
#define DRIVERS_COMMON_COMMANDLINE_H

#include "Quorvex.h"

// The texts that tell one program family from another.
struct DriverFamily {
    const char* modelKeyword;   // word 1, followed by the four sizes
    const char* scanUsage;      // usage text of the model scan
    const char* helpFirstLine;  // first entry of the option help
    const char* tooFewLine1;    // the two lines of a too short command line
    const char* tooFewLine2;
};

extern const DriverFamily ELECTRIC_FAMILY;       // Ambrelon: "-ElectricEsc"
extern const DriverFamily SUPPLY_CHAIN_FAMILY;   // Tirvanis, Pelvarin: "-SupplyChainEsc"
extern const DriverFamily ELECTRIC_DUAL_FAMILY;  // Feldspur, Quenbrick: "-ElectricDEsc"

// Exit status of every usage error.
constexpr int USAGE_EXIT_STATUS = 255;

// Usage error when the command line has fewer than six words (the program,
// the model keyword and its four sizes).
void usage_if_too_few_words(const DriverFamily& family, int argc);

// Model scan of a family. Checks every word of the command line: the model
// keyword with four readable integers (stored in size1 .. size4 in order),
// "-out" and "-mps" (outIdx / mpsIdx = index of the name word), "-only_mps"
// (mpsIdx, onlyMps = true), "-quad" (quad = value word begins with 'y') and
// the solver option names (value not looked at). Any other word, a keyword
// without four integers, or a name in the last word without its value is a
// usage error. Parameters whose words are absent keep the caller's values.
void read_options_model(const DriverFamily& family, int argc, char** argv, int& outIdx,
                        int& mpsIdx, bool& onlyMps, bool& quad, int& size1, int& size2,
                        int& size3, int& size4);

// The three family scans (read_options_model with the family's texts).
void read_options_Electric(int argc, char** argv, int& outIdx, int& mpsIdx, bool& onlyMps,
                           bool& quad, int& numberFirstConstraints, int& numbertechno,
                           int& numbermodesEd, int& Escenarios);
void read_options_Pelvarin(int argc, char** argv, int& outIdx, int& mpsIdx, bool& onlyMps,
                           bool& quad, int& numberSupplies, int& numberPfacilities,
                           int& numberClients, int& Escenarios);
void read_options_Quenbrick(int argc, char** argv, int& outIdx, int& mpsIdx, bool& onlyMps,
                            bool& quad, int& numberFirstConstraints, int& numbertechno,
                            int& numbermodesEd, int& Escenarios);

// Stores the solver options given as pairs from word 6 on into problem (its
// 31 option members only; a name given twice takes its last value). The
// family's model keyword and the driver options are skipped. An unknown
// name, or a solver option whose value cannot be read or lies outside its
// range, is a usage error. The ranges are those the library's
// check_options refuses outside (each stored value is checked with it), and
// in addition "-threads" at least 1, "-maxiter" and "-it_Theta0PWRS" not
// negative.
void read_options_Quorvex(Quorvex* problem, int argc, char** argv, const DriverFamily& family);

// The usage errors of read_options_Quorvex, found without a problem (the
// options go into a scratch object): for a program that writes its file
// before it reads the options into its problem.
void check_options_Quorvex(int argc, char** argv, const DriverFamily& family);

// Writes the option help of the family on standard output and flushes it.
void write_options(const DriverFamily& family);

// The usage error of the model scan: its usage text, then the help.
[[noreturn]] void usage_error_model_scan(const DriverFamily& family);

// Exit status of a run that a library error or an exhausted heap ended.
constexpr int ERROR_EXIT_STATUS = 1;

// Runs a program's work and returns its status; an ExceptionQuorvex or a
// failed allocation writes its message and a newline on standard error
// and gives ERROR_EXIT_STATUS.
int run_reporting_errors(int (*work)(int argc, char** argv), int argc, char** argv);

#endif
