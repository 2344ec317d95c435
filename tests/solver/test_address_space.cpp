// A solve with linking rows under a limit on the address space: what the
// solver reserves must follow the size of the problem, so two blocks of
// 3 x 5 solve in a process that may grow by 200 MB only, with the result
// of an unlimited solve. The limited solve runs in a forked child.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "dense_problem.h"

namespace {

// Two blocks N_b (3 x 5) tied by two dense linking rows; x = 1 is interior
// (u = 4), so the problem is feasible and bounded.
[[maybe_unused]] testprob::DenseProblem two_small_blocks() {
    testprob::DenseProblem d;
    d.k = 2, d.m = 3, d.n = 5, d.l = 2;
    d.Nd = {{1, 2, 0, 1, 0, 0, 1, 1, 0, 2, 1, 0, 0, 3, 1},
            {2, 0, 1, 0, 1, 1, 1, 0, 2, 0, 0, 1, 1, 0, 1}};
    d.Ld = {{1, 1, 0, 2, 1, 0, 1, 1, 0, 1}, {1, 0, 2, 1, 1, 2, 1, 0, 0, 1}};
    const int nv = d.k * d.n + d.l, nc = d.k * d.m + d.l;
    d.c = {1, -1, 2, 0.5, 1, -0.5, 1, 1, 2, -1, 0, 0};
    d.u.assign(nv, 4.0);
    d.rhs.assign(nc, 0.0);
    for (int b = 0; b < d.k; ++b)
        for (int i = 0; i < d.m; ++i)
            for (int j = 0; j < d.n; ++j) d.rhs[b * d.m + i] += d.Nd[b][i * d.n + j];
    for (int i = 0; i < d.l; ++i) {
        d.rhs[d.k * d.m + i] = 1.0;  // the slack at 1
        for (int b = 0; b < d.k; ++b)
            for (int j = 0; j < d.n; ++j) d.rhs[d.k * d.m + i] += d.Ld[b][i * d.n + j];
    }
    return d;
}

struct Outcome {
    int status;
    int iterations;
    double objective;
};

[[maybe_unused]] Outcome solve(const testprob::DenseProblem& d) {
    testprob::Built b;
    testprob::build(d, b);
    b.p.threads = 1;  // a forked child runs no thread team
    b.p.output = Quorvex::NONE;
    const int status = b.p.minimize();
    return Outcome{status, b.p.IPit, b.p.primal_obj};
}

// Size of the address space of this process in bytes.
[[maybe_unused]] long long address_space() {
    long long pages = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return -1;
    if (std::fscanf(f, "%lld", &pages) != 1) pages = -1;
    std::fclose(f);
    return pages < 0 ? -1 : pages * sysconf(_SC_PAGESIZE);
}

}  // namespace

TEST(AddressSpace, SmallSolveWithLinkingRowsFitsUnderALimit) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves the address space itself";
#else
    const testprob::DenseProblem d = two_small_blocks();
    const long long now = address_space();
    ASSERT_GT(now, 0);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        const rlim_t limit = static_cast<rlim_t>(now + 200LL * 1024 * 1024);
        struct rlimit rl = {limit, limit};
        if (setrlimit(RLIMIT_AS, &rl) != 0) _exit(2);
        Outcome o{-100, 0, 0.0};
        try {
            o = solve(d);
        } catch (...) {
            o.status = -101;
        }
        const ssize_t w = write(fds[1], &o, sizeof o);
        _exit(w == static_cast<ssize_t>(sizeof o) ? 0 : 3);
    }
    close(fds[1]);
    Outcome limited{-102, 0, 0.0};
    const ssize_t r = read(fds[0], &limited, sizeof limited);
    close(fds[0]);
    int wstatus = 0;
    ASSERT_EQ(waitpid(pid, &wstatus, 0), pid);
    ASSERT_TRUE(WIFEXITED(wstatus)) << "the limited solve did not end normally";
    ASSERT_EQ(WEXITSTATUS(wstatus), 0);
    ASSERT_EQ(r, static_cast<ssize_t>(sizeof limited));
    EXPECT_EQ(limited.status, 0) << "status of the limited solve";

    const Outcome free_run = solve(d);
    ASSERT_EQ(free_run.status, 0);
    EXPECT_EQ(limited.iterations, free_run.iterations);
    EXPECT_EQ(limited.objective, free_run.objective);
#endif
}
