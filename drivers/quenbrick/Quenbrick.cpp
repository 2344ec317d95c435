// Quenbrick: the linear dual of the two-stage electric generation-expansion
// instance that Ambrelon builds from the same sizes (its quadratic terms
// left out).
//
// Command line: -ElectricDEsc F T M S, then solver options (name, value).
// Draws the Ambrelon instance (srand(50)) and builds its dual in general
// form with S + 1 blocks: the duals of the first-stage rows and one block
// per scenario. Reads the solver options, writes the dual to "Hexmoor.mps"
// and prints the result lines without solving. Usage errors end with status
// 255; a library error or an exhausted heap prints its message on standard
// error and ends with status 1.
#include "CommandLine.h"
#include "electric_dual.h"

int main(int argc, char** argv) {
    return run_reporting_errors(
        [](int n, char** words) { return run_electric_dual(QUENBRICK_DUAL, n, words); },
        argc, argv);
}
