// Nurvelta: the dual, with quadratic terms, of the two-stage supply-chain
// instance that Tirvanis builds from the same sizes.
//
// Command line: S P C K, four bare numbers (suppliers, facilities, clients,
// scenarios), nothing else (another word is a usage error). Draws the Tirvanis
// instance (srand(50)) and builds its dual in general form with K + 2
// blocks: the duals of the first-stage upper bounds, one block per scenario,
// and the copies of the first-stage variables that carry the quadratic term.
// Writes it to "Nurvelta.mps" and prints the result lines without solving.
// Usage errors end with status 255; a library error or an exhausted heap
// prints its message on standard error and ends with status 1.
#include "CommandLine.h"
#include "supply_chain_dual.h"

int main(int argc, char** argv) {
    return run_reporting_errors(
        [](int n, char** words) { return run_supply_chain_dual(NURVELTA_DUAL, n, words); },
        argc, argv);
}
