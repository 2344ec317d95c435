// Kennington benchmark: every .mps file of a directory (converted to the
// block dialect) solved by the default method at 1 and T threads, with
// Clp's barrier and dual simplex on the same file.
//
// Usage: bench_kennington DIR [options]
//   --clp PATH      clp_obj program (default: clp_obj found on PATH; no peer
//                   columns without it)
//   --threads T     the parallel run (default 8)
//   --full          also full Cholesky at 1 thread (the 1-thread reference)
//   --no-serial     skip the 1-thread run of the default method
//   --only NAME     only the files whose name contains NAME (repeatable)
//   --log           the solver's iteration log on standard error
// Columns: status and iterations of each run, relative error against the
// published optimum where the name is known, wall times of the solves
// (reading excluded, as Clp's solve time excludes its reading), and the
// machine's load average when the instance started.
#include <dirent.h>
#include <fcntl.h>
#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "Quorvex.h"
#include "peer_runs.h"

namespace {

struct Options {
    std::string dir, clp;
    int threads = 8;
    bool full = false, serial = true, log = false;
    std::vector<std::string> only;
};

// Published optima of the given files, by name (without .mps); other
// files show no error.
double known_optimum(const std::string& name) {
    static const struct {
        const char* name;
        double opt;
    } table[] = {
        {"ken-07", -6.7952044338e+08}, {"ken-11", -6.9723822625e+09},
        {"ken-13", -1.0257394789e+10}, {"ken-18", -5.2217025287e+10},
        {"pds-02", 2.8857862010e+10},  {"pds-06", 2.7761037806e+10},
        {"pds-10", 2.6727094976e+10},  {"pds-20", 2.3821658640e+10},
    };
    for (const auto& t : table)
        if (name == t.name) return t.opt;
    return NAN;
}

double load_average() {
    double l[1] = {0.0};
    return getloadavg(l, 1) == 1 ? l[0] : -1.0;
}

using bench::ClpResult;
using bench::find_on_path;
using bench::run_clp;

struct Run {
    bool done = false;
    int status = 0, it = 0;
    double obj = 0.0, secs = 0.0;
};

Run solve(const std::string& file, int threads, bool full, const Options& o) {
    Run r;
    Quorvex p;
    p.read_mps(file.c_str());
    p.threads = threads;
    if (full) p.type_comp_dy = Quorvex::FULL_CHOL;
    omp_set_num_threads(omp_get_num_procs());
    const int null = open(o.log ? "/dev/stderr" : "/dev/null", O_WRONLY);
    r.done = bench::minimize_logging_to(p, null, file, r.status);
    close(null);
    r.it = p.IPit;
    r.obj = p.primal_obj;
    r.secs = p.wall_time;
    return r;
}

std::string run_cell(const Run& r, double opt) {
    char buf[96];
    if (!r.done) return "      error        ";
    const double err = std::isnan(opt) ? NAN : std::fabs(r.obj - opt) / std::fabs(opt);
    std::snprintf(buf, sizeof buf, "%2d %4d %7.1e %8.2f", r.status, r.it, err, r.secs);
    return buf;
}

std::string clp_cell(const ClpResult& c, bool asked) {
    char buf[32];
    if (!asked) return "       -";
    if (!c.ok) return "  failed";
    std::snprintf(buf, sizeof buf, "%8.2f", c.secs);
    return buf;
}

int usage() {
    std::fprintf(stderr,
                 "usage: bench_kennington DIR [--clp PATH] [--threads T] [--full] [--no-serial]"
                 " [--only NAME] [--log]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--clp")
            o.clp = next();
        else if (a == "--threads")
            o.threads = std::max(1, std::atoi(next().c_str()));
        else if (a == "--full")
            o.full = true;
        else if (a == "--no-serial")
            o.serial = false;
        else if (a == "--only")
            o.only.push_back(next());
        else if (a == "--log")
            o.log = true;
        else if (!a.empty() && a[0] != '-' && o.dir.empty())
            o.dir = a;
        else
            return usage();
    }
    if (o.dir.empty()) return usage();
    if (o.clp.empty()) o.clp = find_on_path("clp_obj");

    std::vector<std::string> names;
    DIR* d = opendir(o.dir.c_str());
    if (!d) {
        std::fprintf(stderr, "bench_kennington: cannot open %s\n", o.dir.c_str());
        return 1;
    }
    while (dirent* e = readdir(d)) {
        const std::string f = e->d_name;
        if (f.size() <= 4 || f.compare(f.size() - 4, 4, ".mps") != 0) continue;
        const std::string name = f.substr(0, f.size() - 4);
        bool keep = o.only.empty();
        for (const std::string& s : o.only) keep = keep || name.find(s) != std::string::npos;
        if (keep) names.push_back(name);
    }
    closedir(d);
    // KEN before PDS, each family by size
    std::sort(names.begin(), names.end());

    std::printf("directory: %s   clp_obj: %s   threads: %d\n", o.dir.c_str(),
                o.clp.empty() ? "(not found)" : o.clp.c_str(), o.threads);
    std::printf("runs: st it relerr secs (relerr against the published optimum)\n");
    std::printf("%-9s | %-26s | %-26s |%s %8s %8s | %8s %8s | %5s\n", "instance", "default, 1 thread",
                ("default, " + std::to_string(o.threads) + " threads").c_str(),
                o.full ? " full chol, 1 thread        |" : "", "clp-bar", "clp-dual", "bar/T",
                "bar/1", "load");
    for (const std::string& name : names) {
        const std::string file = o.dir + "/" + name + ".mps";
        const double opt = known_optimum(name);
        const double load = load_average();
        Run serial, par, full;
        if (o.serial) serial = solve(file, 1, false, o);
        par = solve(file, o.threads, false, o);
        if (o.full) full = solve(file, 1, true, o);
        const bool peers = !o.clp.empty();
        const ClpResult bar = run_clp(o.clp, file, "barrier");
        const ClpResult dual = run_clp(o.clp, file, "dual");
        char ratio_t[16] = "       -", ratio_1[16] = "       -";
        if (bar.ok && par.done && par.secs > 0.0)
            std::snprintf(ratio_t, sizeof ratio_t, "%8.2f", bar.secs / par.secs);
        if (bar.ok && serial.done && serial.secs > 0.0)
            std::snprintf(ratio_1, sizeof ratio_1, "%8.2f", bar.secs / serial.secs);
        std::printf("%-9s | %-26s | %-26s |%s%s %s | %s %s | %5.1f\n", name.c_str(),
                    o.serial ? run_cell(serial, opt).c_str() : "            -",
                    run_cell(par, opt).c_str(),
                    o.full ? (" " + run_cell(full, opt) + " |").c_str() : "",
                    clp_cell(bar, peers).c_str(), clp_cell(dual, peers).c_str(), ratio_t, ratio_1,
                    load);
        std::fflush(stdout);
    }
    return 0;
}
