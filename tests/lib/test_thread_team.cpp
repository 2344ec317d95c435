// Load seen by the team sizing: busy processes started here are counted as
// other running tasks, and the team shrinks to the processors they leave.
#include <gtest/gtest.h>
#include <omp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "ThreadTeam.h"

namespace {

TEST(ThreadTeam, BusyProcessesShrinkTheTeam) {
    if (quorvex::other_running_tasks() < 0) GTEST_SKIP() << "no process file system";
    EXPECT_GE(quorvex::own_running_threads(), 1);  // the calling thread itself
    EXPECT_EQ(quorvex::team_for_load(1, 64), 1);

    const int procs = omp_get_num_procs();
    const int busy = 4;
    std::vector<pid_t> pids;
    for (int i = 0; i < busy; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            volatile unsigned long spin = 0;
            for (;;) ++spin;
        }
        ASSERT_GT(pid, 0);
        pids.push_back(pid);
    }
    const int others = quorvex::other_running_tasks();
    // as many processors as the busy processes: none left, one thread
    const int team_full = quorvex::team_for_load(8, busy);
    // one processor more than them: at most one thread
    const int team_one_more = quorvex::team_for_load(8, busy + 1);
    const int team_here = quorvex::team_for_load(procs, procs);
    for (pid_t pid : pids) kill(pid, SIGKILL);
    for (pid_t pid : pids) waitpid(pid, nullptr, 0);

    EXPECT_GE(others, busy);
    EXPECT_EQ(team_full, 1);
    EXPECT_EQ(team_one_more, 1);
    EXPECT_LE(team_here, std::max(1, procs - busy));
    EXPECT_GE(team_here, 1);
}

}  // namespace
