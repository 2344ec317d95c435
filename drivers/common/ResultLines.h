// Result lines of the programs, on standard output, one label followed
// directly by its value per line, each line flushed.
#ifndef DRIVERS_COMMON_RESULTLINES_H
#define DRIVERS_COMMON_RESULTLINES_H

#include <ctime>

#include "Quorvex.h"

// The problem's block, linking and untransformed row counts, from
// "QVXnumConst = " to "numConstOrig = " (the removed rows counted from the
// standard-form record when the problem has one).
void print_problem_counts(const Quorvex& problem);

// The problem's sizes and the main solver options, from "QVXnumConst = "
// to "Solve Problem ** ". The untransformed counts come from the
// standard-form record when the problem has one.
void print_problem_sizes(const Quorvex& problem);

// The run's times, counters and objectives, from "Elapsed OpenMP wall clock
// time: " to "Dual objetive = "; the CPU time is (after - before) / 1e6
// seconds. The objectives include the record's constant when there is one.
void print_run_results(const Quorvex& problem, std::clock_t before, std::clock_t after);

#endif
