// Command-line layer: model scan, solver option reader and option help.
//
// One table lists the 31 solver options in the order the reader compares
// them, with their sscanf conversion, the member each one writes and its
// help entry; the model scan, the reader and the help all walk it. Values
// are converted with sscanf ("%lf", "%i", "%c"): leading blanks skipped by
// the numeric forms, trailing text ignored, a word that yields nothing
// (the empty word included) unreadable. Usage errors end the process with
// status 255; they write to standard error, then the help to standard output.
#include "CommandLine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <stdexcept>

// The strings fill the fields of DriverFamily by position, so their order must follow the struct.
// The keyword is compared as a whole word, which is why "-ElectricDEsc" does not match this
// family.
const DriverFamily ELECTRIC_FAMILY = {
    "-ElectricEsc",
    "usage: Electric  {options}\n",
    "-ElectricEsc {numberFirstConstraints} {numbertechno} {numbermodesEd} {Escenarios}(required) ",
    "usage: Electric need the <number of Supplies>  <number Pfailities> <number of clients> "
    "and <number of blocks>  ",
    "example: ./Electric -ElectricEsc #Supply #pFacilities #Clients #scenarios -type_comp_dy 0 \n"};

// The keyword stands for the same layout as in the other families: one word followed by four
// integer sizes, which read_options_model stores in the order they appear.
const DriverFamily SUPPLY_CHAIN_FAMILY = {
    "-SupplyChainEsc",
    "usage: Pelvarin  {options}\n",
    "-SupplyChainEsc {numberSupplies} {numberPfacilities} {numberClients} {Escenarios}(required) ",
    "usage: Pelvarin need the <number of Supplies>  <number Pfailities> <number of clients> "
    "and <number of blocks>  ",
    "example: ./Pelvarin -SupplyChainEsc #Supply #pFacilities #Clients #scenarios -type_comp_dy "
    "0 \n"};

// The four sizes come in the same order as in ELECTRIC_FAMILY; the keyword decides which of the
// two families a command line fits.
const DriverFamily ELECTRIC_DUAL_FAMILY = {
    "-ElectricDEsc",
    "usage: Electric  {options}\n",
    "-ElectricDEsc {numberFirstConstraints} {numbertechno} {numbermodesEd} {Escenarios}(required) ",
    "usage: Quenbrick need the <number of Supplies>  <number Pfailities> <number of clients> "
    "and <number of blocks>  ",
    "example: ./Quenbrick -ElectricDEsc #Supply #pFacilities #Clients #scenarios -type_comp_dy "
    "0 \n"};

namespace {

// Printed by read_options_Quorvex for its usage errors whatever the family, while the model scan
// prints the family's own scanUsage. The help that follows still comes from the family.
const char* const READER_USAGE = "usage: Qvx_Quorvex {options}\n";

// ---------------- option tables ----------------

enum Conversion { REAL, INTEGER, CHARACTER };  // "%lf", "%i", "%c"

// Holds one converted value. read_value fills just the member that matches the option's
// conversion, so the store and valid functions of a row must read that same member. A REAL row
// checked with count, for instance, would test an integer that was never read.
struct OptionValue {
    double real;
    int integer;
    char character;
};

// Ranges of the values: a value read but outside its option's range is a
// usage error like an unreadable one. The ranges of the library (its
// check_options, which the reader runs on every stored value) hold here as
// well; the program adds that an iteration count is not negative and that
// at least one thread is asked for.
bool any_value(const OptionValue&) { return true; }
bool count(const OptionValue& v) { return v.integer >= 0; }
bool at_least_one(const OptionValue& v) { return v.integer >= 1; }

// One row of the option table. The reader runs a row in the order conversion, valid, store, so
// store never receives an unreadable or out-of-range value. The lambdas in the table capture
// nothing, which is what lets them convert to plain function pointers.
struct SolverOption {
    const char* name;
    Conversion conversion;
    void (*store)(Quorvex& p, const OptionValue& v);
    const char* helpLine;
    const char* helpText;
    bool (*valid)(const OptionValue& v);
};

// The solver options, in the order the reader compares them.
const SolverOption SOLVER_OPTIONS[] = {
    {"-inf", REAL, [](Quorvex& p, const OptionValue& v) { p.inf = v.real; },
     "-inf {value}", "Set infinity value to be considered",
     any_value},
    {"-m_pw_prec", INTEGER, [](Quorvex& p, const OptionValue& v) { p.m_pw_prec = v.integer; },
     "-m_pw_prec {value}",
     "Set number of terms used as preconditioner of the power series expansion of "
     "(D-C'*B^{-1}*B)^{-1}",
     any_value},
    {"-sigma", REAL, [](Quorvex& p, const OptionValue& v) { p.sigma = v.real; },
     "-sigma {value}", "Set reduction of the centrality parameter at each IP iteration",
     any_value},
    {"-rho", REAL, [](Quorvex& p, const OptionValue& v) { p.rho = v.real; },
     "-rho {value}",
     "Set reduction of the step-length for the primal and dual variables at each IP "
     "iteration",
     any_value},
    {"-optim_gap", REAL, [](Quorvex& p, const OptionValue& v) { p.optim_gap = v.real; },
     "-optim_gap {value}", "Set optimality gap tolerance",
     any_value},
    {"-optim_pfeas", REAL, [](Quorvex& p, const OptionValue& v) { p.optim_pfeas = v.real; },
     "-optim_pfeas {value}", "Set primal feasibility tolerance",
     any_value},
    {"-optim_dfeas", REAL, [](Quorvex& p, const OptionValue& v) { p.optim_dfeas = v.real; },
     "-optim_dfeas {value}", "Set dual feasibility tolerance",
     any_value},
    {"-output_freq", INTEGER,
     [](Quorvex& p, const OptionValue& v) { p.output_freq = v.integer; },
     "-output_freq {value}",
     "Set output information lines will be printed each output_freq IP iterations",
     any_value},
    {"-output", INTEGER,
     [](Quorvex& p, const OptionValue& v) {
         p.output = static_cast<Quorvex::TYPE_OUTPUT>(v.integer);
     },
     "-output {value}",
     "Set type of output. Can take the values: 0= NONE, 1= SCREEN, 2= FILE, 3=BOTH",
     any_value},
    {"-maxiter", INTEGER, [](Quorvex& p, const OptionValue& v) { p.maxiter = v.integer; },
     "-maxiter {value}", "Set maximum number of IP iterations",
     count},
    {"-min_pcgtol", REAL, [](Quorvex& p, const OptionValue& v) { p.min_pcgtol = v.real; },
     "-min_pcgtol {value}", "Set minimum tolerance for the conjugate gradient",
     any_value},
    {"-red_pcgtol", REAL, [](Quorvex& p, const OptionValue& v) { p.red_pcgtol = v.real; },
     "-red_pcgtol {value}", "Set reduction of pcg_tol at each IP iteration",
     any_value},
    {"-init_pcgtol", REAL, [](Quorvex& p, const OptionValue& v) { p.init_pcgtol = v.real; },
     "-init_pcgtol {value}",
     "Set initial tolerance for the conjugate gradient (by default PCG_TOL_LIN if linear "
     "problem, PCG_TOL_QUAD if quadratic or -convex- nonlinear)",
     any_value},
    {"-type_start_point", INTEGER,
     [](Quorvex& p, const OptionValue& v) {
         p.type_start_point = static_cast<Quorvex::TYPE_START_POINT>(v.integer);
     },
     "-type_start_point {value}",
     "Set how starting point is computed. Can take the values: 0= SIMPLE, 1= "
     "QUAD_EQCONS_PROB",
     any_value},
    {"-type_comp_dy", INTEGER,
     [](Quorvex& p, const OptionValue& v) {
         p.type_comp_dy = static_cast<Quorvex::TYPE_COMP_DY>(v.integer);
     },
     "-type_comp_dy {value}",
     "Set how dy direction is computed. Can take the values: 0= CHOL_PWRS_PCG, 1= FULL_CHOL, "
     "2= HYBRID_PCG, 3= CHOL_THETA0_PCG, 4= PWRS_THETA0_PCG, 5=THETA0_PWRS_PCG, "
     "6=AUT_PWRSTHETA0_PCG, 7=DYN_PWRSTHETA0_PCG",
     any_value},
    {"-type_direction", INTEGER,
     [](Quorvex& p, const OptionValue& v) {
         p.type_direction = static_cast<Quorvex::TYPE_DIRECTION>(v.integer);
     },
     "-type_direction {value}",
     "Set which direction is computed. Can take the values: 0= NEWTON, 1= SECOND_ORDER, 2= "
     "AUTOMATIC",
     any_value},
    {"-deactivateLnk", INTEGER,
     [](Quorvex& p, const OptionValue& v) { p.deactivateLnk = v.integer != 0; },
     "-deactivateLnk {value}", "Set flag on deactivation of linking",
     any_value},
    {"-type_reg", INTEGER,
     [](Quorvex& p, const OptionValue& v) {
         p.type_reg = static_cast<Quorvex::TYPE_REG>(v.integer);
     },
     "-type_reg {value}",
     "Set type of regularization performed. Can take the values: 0=NO_REG, 1= QUAD_REG, 2= "
     "PROX_REG",
     any_value},
    {"-factor_reg", REAL, [](Quorvex& p, const OptionValue& v) { p.factor_reg = v.real; },
     "-factor_reg {value}", "Set initial value for regularization term",
     any_value},
    {"-show_specrad", CHARACTER,
     [](Quorvex& p, const OptionValue& v) { p.show_specrad = v.character == 'y'; },
     "-show_specrad {y/n}",
     "Whether estimation of spectral radius by Ritz values is shown at each IP iteration",
     any_value},
    {"-show_princ_angles", CHARACTER,
     [](Quorvex& p, const OptionValue& v) { p.show_princ_angles = v.character == 'y'; },
     "-show_princ_angles {y/n}",
     "Whether average principal angles between L and N are shown when computed",
     any_value},
    {"-threshold_angle", REAL,
     [](Quorvex& p, const OptionValue& v) { p.threshold_angle = v.real; },
     "-threshold_angle {value}",
     "Set threshold principal angle to switch between PWRS and THETA0 preconditioners",
     any_value},
    {"-threshold_specrad", REAL,
     [](Quorvex& p, const OptionValue& v) { p.threshold_specrad = v.real; },
     "-threshold_specrad {value}",
     "Set threshold spectral radius to switch between PWRS and THETA0 preconditioners",
     any_value},
    {"-it_Theta0PWRS", INTEGER,
     [](Quorvex& p, const OptionValue& v) { p.it_Theta0PWRS = v.integer; },
     "-it_Theta0PWRS {value}",
     "Set number of iterations between checks to switch between PWRS and THETA0",
     count},
    {"-type_comp_angle", INTEGER,
     [](Quorvex& p, const OptionValue& v) {
         p.type_comp_angle = static_cast<Quorvex::TYPE_COMP_ANGLE>(v.integer);
     },
     "-type_comp_angle {value}",
     "Set how principal angles are computed. Possible values are: 0= LINEARCOMB, 1= AVERAGE",
     any_value},
    {"-gap_changeChol", REAL,
     [](Quorvex& p, const OptionValue& v) { p.gap_changeChol = v.real; },
     "-gap_changeChol {value}", "Change to Cholesky if duality gap below this value",
     any_value},
    {"-zero_pivots", INTEGER,
     [](Quorvex& p, const OptionValue& v) { p.zero_pivots = v.integer; },
     "-zero_pivots {value}", "Max number of zero pivots allowed in Cholesky factorization",
     any_value},
    {"-show_zero_pivots", CHARACTER,
     [](Quorvex& p, const OptionValue& v) { p.show_zero_pivots = v.character == 'y'; },
     "-show_zero_pivots {y/n}", "Show_zero_pivots at each IP iteration",
     any_value},
    {"-stop_if_PCG_fails", CHARACTER,
     [](Quorvex& p, const OptionValue& v) { p.stop_if_PCG_fails = v.character == 'y'; },
     "-stop_if_PCG_fails {y/n}",
     "If PCG fails stop, do not switch to Cholesky, useful if instance is large",
     any_value},
    {"-freevars", INTEGER,
     [](Quorvex& p, const OptionValue& v) {
         p.freevars = static_cast<Quorvex::TYPE_FREEVARS>(v.integer);
     },
     "-freevars {0/1}", "How to deal with free variables: 0=SPLIT , 1=REGULARIZE",
     any_value},
    {"-threads", INTEGER, [](Quorvex& p, const OptionValue& v) { p.threads = v.integer; },
     "-threads n ",
     "Set number of threads (by default 1; if n<=1, 1; otherwise min{n,max number of "
     "threads})",
     at_least_one},
};

// The driver options: accepted and checked by the scan, skipped by the reader.
enum DriverOptionKind { OUT, MPS, ONLY_MPS, QUAD };

// Has no conversion or store function, unlike SolverOption: read_options_model handles each kind
// in a switch and hands the results back through its reference parameters.
struct DriverOption {
    DriverOptionKind kind;
    const char* name;
    const char* helpLine;
    const char* helpText;
};

// A new entry also needs its own DriverOptionKind and a case in the switch of read_options_model;
// without the case the scan would accept the option and its value but do nothing with them. The
// help picks up the entry by itself.
const DriverOption DRIVER_OPTIONS[] = {
    {OUT, "-out", "-out {name}",
     "Output file for optimal variables (if not provided, solution is not reported)"},
    {MPS, "-mps", "-mps {name}",
     "If name is provided, an mps format of the problem is written to filename 'name'"},
    {ONLY_MPS, "-only_mps", "-only_mps {name}",
     "If name is provided, the program stops after  writing mps format (problem is not "
     "solved)"},
    {QUAD, "-quad", "-quad {y/n}",
     "If y costs are considered quadratic; otherwise linear (deefault is linear)"},
};

// Compares whole words, case included, so abbreviations are not recognised. The result points into
// the static table and stays valid for the whole run; null means that the name is not a solver
// option. The name itself must not be null.
const SolverOption* find_solver_option(const char* name) {
    for (const SolverOption& opt : SOLVER_OPTIONS)
        if (std::strcmp(name, opt.name) == 0) return &opt;
    return nullptr;
}

// The scan uses the entry to record the option's value, whereas the solver option reader only
// needs to know that the name exists, so that it can skip the pair.
const DriverOption* find_driver_option(const char* name) {
    for (const DriverOption& opt : DRIVER_OPTIONS)
        if (std::strcmp(name, opt.name) == 0) return &opt;
    return nullptr;
}

// The sscanf conversion of one value word; false when it reads nothing.
bool read_value(Conversion conversion, const char* word, OptionValue& value) {
    // sscanf returns the number of items converted: 1 on success, 0 when the text does not fit,
    // and EOF, a negative number, for an empty word. Comparing with 1 rejects both failures, while
    // a plain truth test would take EOF for success.
    switch (conversion) {
        case REAL: return std::sscanf(word, "%lf", &value.real) == 1;
        // "%i" takes the base from the prefix: "0x10" reads as 16 and "010" as 8. Reading stops at
        // the first character that does not fit, so "2.7" gives 2.
        case INTEGER: return std::sscanf(word, "%i", &value.integer) == 1;
        // "%c" does not skip blanks, so the word " y" yields a blank, which the y/n options take
        // as no.
        case CHARACTER: return std::sscanf(word, "%c", &value.character) == 1;
    }
    // Reached only for a value outside the enumeration, since each case above returns.
    return false;
}

// Word i of the command line, or null past its end (a missing word reads
// as unreadable, never beyond argv).
const char* word_at(int argc, char** argv, int i) { return i < argc ? argv[i] : nullptr; }

// Does not return, and callers count on that: they go on to use pointers that the failed check
// found null. std::exit does not unwind the stack, so destructors of local objects in the calling
// functions do not run.
[[noreturn]] void usage_exit(const char* line1, const char* line2, const DriverFamily& family) {
    std::cerr << line1 << std::endl;
    // One-line errors pass null here, and a null character pointer must not be streamed.
    if (line2 != nullptr) std::cerr << line2 << std::endl;
    write_options(family);
    std::exit(USAGE_EXIT_STATUS);
}

}  // namespace

// Lists the driver options first, then the solver options in table order, so a new table row shows
// up in the help with no change here.
void write_options(const DriverFamily& family) {
    std::cout << "  " << family.helpFirstLine << "\n";
    for (const DriverOption& opt : DRIVER_OPTIONS)
        std::cout << "  " << opt.helpLine << "\n    " << opt.helpText << "\n";
    for (const SolverOption& opt : SOLVER_OPTIONS)
        std::cout << "  " << opt.helpLine << "\n    " << opt.helpText << "\n";
    std::cout << std::endl;
}

// Six words are the program name, the model keyword and its four sizes. Only the count is tested;
// whether the words are the right ones is left to the scan.
void usage_if_too_few_words(const DriverFamily& family, int argc) {
    if (argc < 6) usage_exit(family.tooFewLine1, family.tooFewLine2, family);
}

// Serves the scan itself and also a driver that finds the scanned sizes unsupported, so both cases
// give the same message and status.
void usage_error_model_scan(const DriverFamily& family) {
    usage_exit(family.scanUsage, nullptr, family);
}

// Walks the words once, by five for the model keyword and by two for a name with its value. With
// "prog -ElectricEsc 2 3 4 5 -maxiter 50", argc is 8: the sizes come from words 2 to 5, i moves to
// 6, then to 8, and the loop ends. Solver options are checked for a known name and a following
// word, not for a readable value. Outputs whose option is absent keep the caller's values, so the
// caller must initialise them. When an option is repeated, the last one counts.
void read_options_model(const DriverFamily& family, int argc, char** argv, int& outIdx,
                        int& mpsIdx, bool& onlyMps, bool& quad, int& size1, int& size2,
                        int& size3, int& size4) {
    // Pointers to the caller's variables, in command-line order, let one loop fill all four.
    int* const sizes[4] = {&size1, &size2, &size3, &size4};
    int i = 1;
    while (i < argc) {
        const char* word = argv[i];

        // the model keyword and its four sizes
        if (std::strcmp(word, family.modelKeyword) == 0) {
            for (int k = 0; k < 4; ++k) {
                const char* size_word = word_at(argc, argv, i + 1 + k);
                // The null test must come first, because sscanf needs a real string. Negative and
                // zero sizes are accepted here; judging their range is up to the caller.
                if (size_word == nullptr || std::sscanf(size_word, "%i", sizes[k]) != 1)
                    usage_error_model_scan(family);
            }
            i += 5;
            continue;
        }

        // every other name takes the next word as its value
        const DriverOption* driver = find_driver_option(word);
        // The value of a solver option is not read here; read_options_Quorvex converts it later,
        // once there is a problem to store it in.
        if (driver == nullptr && find_solver_option(word) == nullptr)
            usage_error_model_scan(family);
        const char* value = word_at(argc, argv, i + 1);
        // Catches a name that is the last word. The value's text is not compared with option
        // names, so in "-out -mps" the word "-mps" is taken as the output name.
        if (value == nullptr) usage_error_model_scan(family);
        if (driver != nullptr) {
            switch (driver->kind) {
                // Hands back the position in argv rather than the text, so a caller can start from
                // an index such as -1 to recognise that the option was not given.
                case OUT: outIdx = i + 1; break;
                case MPS: mpsIdx = i + 1; break;
                // Shares mpsIdx with -mps, so if both are given the later name wins. onlyMps stays
                // set even when -mps comes afterwards.
                case ONLY_MPS:
                    mpsIdx = i + 1;
                    onlyMps = true;
                    break;
                // Only the first character counts: "yes" turns the flag on, and an empty word,
                // whose first character is the terminator, turns it off.
                case QUAD: quad = value[0] == 'y'; break;
            }
        }
        i += 2;
    }
}

void read_options_Electric(int argc, char** argv, int& outIdx, int& mpsIdx, bool& onlyMps,
                           bool& quad, int& numberFirstConstraints, int& numbertechno,
                           int& numbermodesEd, int& Escenarios) {
    read_options_model(ELECTRIC_FAMILY, argc, argv, outIdx, mpsIdx, onlyMps, quad,
                       numberFirstConstraints, numbertechno, numbermodesEd, Escenarios);
}

void read_options_Pelvarin(int argc, char** argv, int& outIdx, int& mpsIdx, bool& onlyMps,
                           bool& quad, int& numberSupplies, int& numberPfacilities,
                           int& numberClients, int& Escenarios) {
    read_options_model(SUPPLY_CHAIN_FAMILY, argc, argv, outIdx, mpsIdx, onlyMps, quad,
                       numberSupplies, numberPfacilities, numberClients, Escenarios);
}

void read_options_Quenbrick(int argc, char** argv, int& outIdx, int& mpsIdx, bool& onlyMps,
                            bool& quad, int& numberFirstConstraints, int& numbertechno,
                            int& numbermodesEd, int& Escenarios) {
    read_options_model(ELECTRIC_DUAL_FAMILY, argc, argv, outIdx, mpsIdx, onlyMps, quad,
                       numberFirstConstraints, numbertechno, numbermodesEd, Escenarios);
}

void read_options_Quorvex(Quorvex* problem, int argc, char** argv, const DriverFamily& family) {
    for (int i = 6; i < argc; i += 2) {
        const char* name = argv[i];
        const char* value = word_at(argc, argv, i + 1);

        const SolverOption* opt = find_solver_option(name);
        if (opt != nullptr) {
            OptionValue read{};
            if (value != nullptr && read_value(opt->conversion, value, read)) {
                if (!opt->valid(read)) usage_exit(READER_USAGE, nullptr, family);
                opt->store(*problem, read);
                // the library's ranges; the other options hold accepted values
                try {
                    problem->check_options();
                } catch (const ExceptionQuorvex&) {
                    usage_exit(READER_USAGE, nullptr, family);
                }
                continue;
            }
        }
        if (std::strcmp(name, family.modelKeyword) == 0 || find_driver_option(name) != nullptr)
            continue;
        usage_exit(READER_USAGE, nullptr, family);
    }
}

void check_options_Quorvex(int argc, char** argv, const DriverFamily& family) {
    Quorvex scratch;
    read_options_Quorvex(&scratch, argc, argv, family);
}

// Turns the library's exceptions and failed allocations into a message and an exit status;
// exceptions of other types pass through to the caller. Usage errors do not come this way, since
// they end the process through std::exit.
int run_reporting_errors(int (*work)(int argc, char** argv), int argc, char** argv) {
    const char* message = nullptr;
    // Built before the work starts, so that reporting an exhausted heap does not depend on
    // creating this object when memory has run out. It also outlives the handlers, which keeps the
    // message pointer usable after them.
    const ExceptionQuorvex out_of_memory(ERR_OUT_OF_MEMORY);
    try {
        return work(argc, argv);
    } catch (const ExceptionQuorvex& e) {
        // Pushes out the pending progress lines first, so that the error appears after them when
        // both streams share a terminal.
        std::cout << std::flush;
        std::cerr << e.what() << std::endl;
        return ERROR_EXIT_STATUS;
    } catch (const std::bad_alloc&) {
        message = out_of_memory.what();
    } catch (const std::length_error&) {  // an array longer than any allocation
        message = out_of_memory.what();
    }
    std::cout << std::flush;
    std::cerr << message << std::endl;
    return ERROR_EXIT_STATUS;
}
