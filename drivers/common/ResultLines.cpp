// Result lines shared by the programs (labels and values as the users'
// scripts read them).
#include "ResultLines.h"

#include <iostream>

// Writes a problem's figures to standard output without changing it. print_problem_sizes starts
// with the counts printed here, and print_run_results comes last, once the caller holds both clock
// readings. All three functions treat the standard-form record as optional and fall back to the
// problem's own figures.
void print_problem_counts(const Quorvex& problem) {
    const StdForm* record = problem.stdForm;
    // Stays 0 when either the record or its list of removed rows is null, so neither is
    // dereferenced.
    const int removed =
        record != nullptr && record->removedCons != nullptr
            ? static_cast<int>(record->removedCons->size())
            : 0;
    std::cout << "QVXnumConst = " << problem.numBlockCons << std::endl;
    std::cout << "QVXnumVaraibles = " << problem.numBlockVars << std::endl;
    std::cout << "QVXnumLinking = " << problem.numLinkCons << std::endl;
    // Adds the removed rows back: 10 current rows and 2 removed print 12.
    std::cout << "numConstOrig = " << problem.numCons + removed << std::endl;
}

void print_problem_sizes(const Quorvex& problem) {
    print_problem_counts(problem);
    const StdForm* record = problem.stdForm;
    // Unlike the row count, nOrig replaces numVars outright; nothing is added.
    std::cout << "numVarOrig = " << (record != nullptr ? record->nOrig : problem.numVars)
              << std::endl;
    std::cout << " optim_gap= " << problem.optim_gap << std::endl;
    std::cout << "init_pcgtol= " << problem.init_pcgtol << std::endl;
    std::cout << "red_pcgtol= " << problem.red_pcgtol << std::endl;
    std::cout << "m_pw_prec= " << problem.m_pw_prec << std::endl;
    std::cout << "Solve Problem ** " << std::endl;
}

void print_run_results(const Quorvex& problem, std::clock_t before, std::clock_t after) {
    const double constant = problem.stdForm != nullptr ? problem.stdForm->objConstant : 0.0;
    std::cout << "Elapsed OpenMP wall clock time: " << problem.wall_time << std::endl;
    // The divisor is the POSIX CLOCKS_PER_SEC, so 2500000 ticks print 2.5.
    std::cout << "Optimization CPU time: " << static_cast<double>(after - before) / 1e6
              << " seconds" << std::endl;
    std::cout << "Total IPit= " << problem.IPit << std::endl;
    std::cout << "Total CGit= " << problem.CGit_total << std::endl;
    std::cout << "Primal Objetive = " << problem.primal_obj + constant << std::endl;
    std::cout << "Dual objetive = " << problem.dual_obj + constant << std::endl;
}
