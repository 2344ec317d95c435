// Shared by the benchmarks: finding a program on PATH, running the Clp
// peer driver (bench/peers/clp_obj) on an MPS file, and running the solver
// with its log sent elsewhere.
#ifndef QUORVEX_BENCH_PEER_RUNS_H
#define QUORVEX_BENCH_PEER_RUNS_H

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>

namespace bench {

// The first executable PATH entry named prog, or "".
inline std::string find_on_path(const char* prog) {
    const char* path = std::getenv("PATH");
    if (!path) return "";
    std::stringstream ss(path);
    std::string dir;
    while (std::getline(ss, dir, ':')) {
        const std::string f = dir + "/" + prog;
        if (access(f.c_str(), X_OK) == 0) return f;
    }
    return "";
}

struct ClpResult {
    bool ok = false;      // status 0 and an objective read
    double obj = 0.0;
    double secs = 0.0;    // Clp's solve time, reading excluded
    double wall = 0.0;    // the whole run, reading included
    bool timed_out = false;  // stopped at the time limit
};

// clp_obj prints "CLP method=... status=S ... obj=V ... solve_s=T". A
// positive timeout_s stops the run after that many seconds (timeout(1)).
inline ClpResult run_clp(const std::string& clp, const std::string& file, const char* method,
                         double timeout_s = 0.0) {
    ClpResult r;
    if (clp.empty()) return r;
    std::string cmd = "'" + clp + "' '" + file + "' " + method + " 2>&1";
    if (timeout_s > 0.0) cmd = "timeout " + std::to_string(timeout_s) + " " + cmd;
    const auto t0 = std::chrono::steady_clock::now();
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) return r;
    char buf[512];
    std::string text;
    while (std::fgets(buf, sizeof buf, f)) text += buf;
    pclose(f);
    r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const size_t at = text.find("obj="), st = text.find("solve_s=");
    if (at != std::string::npos && text.find("status=0") != std::string::npos) {
        r.obj = std::atof(text.c_str() + at + 4);
        r.secs = st != std::string::npos ? std::atof(text.c_str() + st + 8) : r.wall;
        r.ok = true;
    } else if (timeout_s > 0.0 && r.wall >= timeout_s) {
        r.timed_out = true;
    }
    return r;
}

// p.minimize() with standard output (the solver's log) sent to fd, then
// restored; false if it threw (the message goes to standard error after
// `what`), else the status in `status`.
template <class Problem>
bool minimize_logging_to(Problem& p, int fd, const std::string& what, int& status) {
    std::fflush(stdout);
    std::cout.flush();
    const int saved = dup(1);
    dup2(fd, 1);
    bool done = false;
    try {
        status = p.minimize();
        done = true;
    } catch (const std::exception& e) {
        std::cerr << what << ": " << e.what() << std::endl;
    }
    std::fflush(stdout);
    std::cout.flush();
    dup2(saved, 1);
    close(saved);
    return done;
}

}  // namespace bench

#endif
