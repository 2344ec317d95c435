// Team size of the solver's parallel loops on a machine shared with other
// work.
//
// A parallel loop ends only when every thread of its team has reached its
// end, and idle team threads keep spinning on a processor for a while after
// it. When other processes keep the processors busy, some team threads are
// not running at any moment, and waiting for them at every short loop of
// the conjugate gradient costs far more than the work itself. The solver
// therefore sizes its team, once per iteration, to the processors that other
// processes leave free.
#ifndef QUORVEX_THREADTEAM_H
#define QUORVEX_THREADTEAM_H

namespace quorvex {

// Threads of this process that are running or runnable now (state R), or -1
// when that cannot be read.
int own_running_threads();

// Tasks of other processes that are running or runnable now, or -1 when
// that cannot be read (from the system's count of runnable tasks, less this
// process's own).
int other_running_tasks();

// The team size for up to `threads` threads on `procs` usable processors:
// the processors not taken by other processes, at least 1; `threads` when
// the load cannot be read.
int team_for_load(int threads, int procs);

}  // namespace quorvex

#endif
