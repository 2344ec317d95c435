// Dorvessa: the linear dual of the two-stage supply-chain instance that
// Pelvarin builds from the same sizes.
//
// Command line: S P C K, four bare numbers (suppliers, facilities, clients,
// scenarios), nothing else (another word is a usage error). Draws the Pelvarin
// instance (srand(50)) and builds its dual in general form with K + 1
// blocks: the duals of the first-stage upper bounds and one block per
// scenario. Writes it to "Dorvessa.mps" and prints the result lines without
// solving. Usage errors end with status 255; a library error or an exhausted
// heap prints its message on standard error and ends with status 1.
#include "CommandLine.h"
#include "supply_chain_dual.h"

int main(int argc, char** argv) {
    return run_reporting_errors(
        [](int n, char** words) { return run_supply_chain_dual(DORVESSA_DUAL, n, words); },
        argc, argv);
}
