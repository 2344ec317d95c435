// Pelvarin: the two-stage supply-chain model, primal form with a linear
// objective.
//
// Command line: -SupplyChainEsc S P C K, then solver options (name, value).
// The instance of Tirvanis (same draws, blocks, costs and bounds) without
// the quadratic term and with the linking slacks bounded by 1e-8. Writes it
// to "VrnpruebaMPS.mps" (the solver options are checked before anything is
// drawn), then reads the options into the problem, solves and prints the
// counters and objectives. Usage errors end with status 255; a library
// error or an exhausted heap prints its message on standard error and ends
// with status 1.
#include "CommandLine.h"
#include "supply_chain.h"

int main(int argc, char** argv) {
    return run_reporting_errors(
        [](int n, char** words) { return run_supply_chain_primal(PELVARIN_PRIMAL, n, words); },
        argc, argv);
}
