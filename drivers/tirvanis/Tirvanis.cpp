// Tirvanis: the two-stage supply-chain model, primal form with quadratic
// terms.
//
// Command line: -SupplyChainEsc S P C K, then solver options (name, value).
// Draws one random instance (srand(50), so equal sizes give equal
// instances): first stage which suppliers and facilities to open and the
// capacity of every arc, one block per scenario with the flows and the
// clients' shortages and surpluses. Checks the solver options before it
// draws anything, writes the instance to "Tirvanis.mps", then reads the
// options into the problem, solves and prints the counters and objectives.
// Usage errors end with status 255; a library error or an exhausted heap
// prints its message on standard error and ends with status 1.
#include "CommandLine.h"
#include "supply_chain.h"

int main(int argc, char** argv) {
    return run_reporting_errors(
        [](int n, char** words) { return run_supply_chain_primal(TIRVANIS_PRIMAL, n, words); },
        argc, argv);
}
