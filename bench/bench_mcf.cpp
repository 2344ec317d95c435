// Multicommodity-flow benchmark: generated instances (mcf_instance.h) solved
// by the default block method at 1 and T threads and by full Cholesky, with
// Clp's dual simplex and barrier on the same MPS file.
//
// Usage: bench_mcf [set] [options]
//   set: small (the 17 kinds, 3 to 300 blocks; default), medium
//        (100 commodities, 200 nodes, 800 arcs), large (100 x 2000 x 8000),
//        or one instance "K N A LINK [o|n] [s|u]" given as --one K N A LINK ...
//   --threads T    the parallel run (default 8)
//   --clp PATH     clp_obj program (default: clp_obj found on PATH)
//   --no-full      skip full Cholesky      --no-serial   skip the 1-thread run
//   --pw M, --dy D, --reg R, --initcg T, --mincg T, --redcg F
//   --gapchol G    solver options for the block runs (gap_changeChol G: leave
//                  the conjugate gradient once the gap is below G)
//   --maxiter N    iteration limit    --no-deact   keep every linking row
//   --demands D    origin-destination pairs per commodity (--one)
//   --binding B    share of linking rows tight at the routed flow (--one)
//   --log          the solver's iteration log on standard error
//   --keep         keep the MPS files (mcf_NAME.mps and mcf_NAME_free.mps)
// Columns: status, interior-point iterations, CG iterations of the last
// solve and their mean over the run, largest row violation (conservation
// and linking rows from the instance data, relative), objective, wall time.
#include <fcntl.h>
#include <omp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "Quorvex.h"
#include "peer_runs.h"
#include "mcf_instance.h"

namespace {

struct Options {
    int threads = 8;
    std::string clp;
    bool full = true, serial = true;
    int pw = -1, dy = -1, reg = -1, maxiter = -1, demands = -1;
    double binding = -1.0;
    double mincg = -1.0, redcg = -1.0, initcg = -1.0, gapchol = -1.0;
    bool deactivate = true;
    bool log = false, keep = false;
};

struct Row {
    std::string name;
    mcf::Spec spec;
};

mcf::Spec spec(int k, int nodes, int arcs, mcf::LinkKind link, bool oriented, bool sn, bool sl) {
    return mcf::make_spec(k, nodes, arcs, link, oriented, sn, sl);
}

std::vector<Row> small_set() {
    using namespace mcf;
    return {
        {"id-o-s-3", spec(3, 10, 25, IDENTITY_LINK, true, true, true)},
        {"id-o-u-10", spec(10, 20, 60, IDENTITY_LINK, true, false, true)},
        {"id-n-s-4", spec(4, 10, 25, IDENTITY_LINK, false, true, true)},
        {"id-o-s-300", spec(300, 12, 30, IDENTITY_LINK, true, true, true)},
        {"dg-o-s-10", spec(10, 20, 60, DIAGONAL_LINK, true, true, true)},
        {"dg-o-u-10", spec(10, 20, 60, DIAGONAL_LINK, true, false, false)},
        {"dg-n-u-30", spec(30, 15, 40, DIAGONAL_LINK, false, true, false)},
        {"ii-n-s-4", spec(4, 10, 25, IDTY_IDTY_LINK, false, true, true)},
        {"ii-n-u-20", spec(20, 20, 60, IDTY_IDTY_LINK, false, false, true)},
        {"ii-n-s-100", spec(100, 15, 40, IDTY_IDTY_LINK, false, true, true)},
        {"dd-n-s-10", spec(10, 20, 60, DIAG_DIAG_LINK, false, true, true)},
        {"dd-n-u-10", spec(10, 20, 60, DIAG_DIAG_LINK, false, false, false)},
        {"ddd-o-s-5", spec(5, 12, 30, DENSE_DIAG_DIAG_LINK, true, true, true)},
        {"ddd-o-u-20", spec(20, 15, 40, DENSE_DIAG_DIAG_LINK, true, false, false)},
        {"sp-o-s-3", spec(3, 10, 25, SPLITTING_LINK, true, true, true)},
        {"sp-n-s-30", spec(30, 12, 30, SPLITTING_LINK, false, true, true)},
        {"sp-o-u-100", spec(100, 10, 25, SPLITTING_LINK, true, false, true)},
    };
}

// Clp reads free-format MPS only when the NAME line ends in FREE; the
// solver's file is copied with that NAME line.
std::string free_copy(const std::string& mps) {
    std::ifstream in(mps);
    std::string line, out = mps.substr(0, mps.size() - 4) + "_free.mps";
    std::ofstream o(out);
    bool first = true;
    while (std::getline(in, line)) {
        if (first) line += " FREE", first = false;
        o << line << '\n';
    }
    return out;
}

using bench::ClpResult;
using bench::find_on_path;
using bench::run_clp;

struct Run {
    int status = 0, it = 0, cg_last = 0;
    double cg_mean = 0.0, viol = 0.0, obj = 0.0, secs = 0.0;
};

Run solve(const mcf::Spec& s, int method, int threads, const Options& o, bool tune,
          const char* mps) {
    mcf::Instance I;
    mcf::build(I, s);
    Quorvex& p = *I.p;
    if (mps && !s.nonlinear) p.write_mps(mps);
    p.type_comp_dy = static_cast<Quorvex::TYPE_COMP_DY>(method);
    p.threads = threads;
    p.output = Quorvex::NONE;
    if (tune) {
        if (o.pw > 0) p.m_pw_prec = o.pw;
        if (o.dy >= 0) p.type_comp_dy = static_cast<Quorvex::TYPE_COMP_DY>(o.dy);
        if (o.reg >= 0) p.type_reg = static_cast<Quorvex::TYPE_REG>(o.reg);
        if (o.mincg > 0) p.min_pcgtol = o.mincg;
        if (o.redcg > 0) p.red_pcgtol = o.redcg;
        if (o.initcg > 0) p.init_pcgtol = o.initcg;
        if (o.gapchol > 0) p.gap_changeChol = o.gapchol;
    }
    if (o.maxiter > 0) p.maxiter = o.maxiter;
    if (!o.deactivate) p.deactivateLnk = false;
    Run r;
    // every run may use all threads (a previous run may have lowered the
    // OpenMP setting); the iteration log goes to /dev/null
    omp_set_num_threads(omp_get_num_procs());
    std::fflush(stdout);
    std::cout.flush();
    const int saved = dup(1), null = open(o.log ? "/dev/stderr" : "/dev/null", O_WRONLY);
    dup2(null, 1);
    const int saved_err = dup(2);
    dup2(null, 2);
    r.status = p.minimize();
    std::fflush(stdout);
    std::cout.flush();
    dup2(saved, 1);
    dup2(saved_err, 2);
    close(saved_err);
    close(null);
    close(saved);
    r.it = p.IPit;
    r.cg_last = p.CGit;
    r.cg_mean = r.it > 0 ? static_cast<double>(p.CGit_total) / r.it : 0.0;
    const mcf::Violation v = mcf::violation(I, p.x);
    r.viol = std::max({v.conservation, v.linking, v.bounds});
    r.obj = p.primal_obj;
    r.secs = p.wall_time;
    return r;
}

void print_run(const char* label, const Run& r) {
    std::printf("  %-8s st=%2d it=%4d cg=%5d cgmean=%7.1f viol=%8.1e obj=%.10e t=%8.2fs\n", label,
                r.status, r.it, r.cg_last, r.cg_mean, r.viol, r.obj, r.secs);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    std::string set = "small";
    std::vector<Row> rows;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "missing value after %s\n", a.c_str());
                std::exit(255);
            }
            return argv[++i];
        };
        if (a == "--threads") o.threads = std::atoi(next());
        else if (a == "--clp") o.clp = next();
        else if (a == "--no-full") o.full = false;
        else if (a == "--no-serial") o.serial = false;
        else if (a == "--no-deact") o.deactivate = false;
        else if (a == "--log") o.log = true;
        else if (a == "--keep") o.keep = true;
        else if (a == "--pw") o.pw = std::atoi(next());
        else if (a == "--dy") o.dy = std::atoi(next());
        else if (a == "--reg") o.reg = std::atoi(next());
        else if (a == "--mincg") o.mincg = std::atof(next());
        else if (a == "--redcg") o.redcg = std::atof(next());
        else if (a == "--initcg") o.initcg = std::atof(next());
        else if (a == "--gapchol") o.gapchol = std::atof(next());
        else if (a == "--maxiter") o.maxiter = std::atoi(next());
        else if (a == "--demands") o.demands = std::atoi(next());
        else if (a == "--binding") o.binding = std::atof(next());
        else if (a == "--one") {
            if (i + 6 >= argc) {
                std::fprintf(stderr, "--one K NODES ARCS LINK(0-5) o|n s|u\n");
                return 255;
            }
            const int k = std::atoi(argv[i + 1]), nn = std::atoi(argv[i + 2]),
                      na = std::atoi(argv[i + 3]), lk = std::atoi(argv[i + 4]);
            const bool orient = argv[i + 5][0] == 'o', shared = argv[i + 6][0] == 's';
            rows.push_back({"one", spec(k, nn, na, static_cast<mcf::LinkKind>(lk), orient, shared,
                                        shared)});
            i += 6;
            set = "one";
        } else if (a == "small" || a == "medium" || a == "large")
            set = a;
        else {
            std::fprintf(stderr, "unknown argument %s\n", a.c_str());
            return 255;
        }
    }
    if (o.clp.empty()) o.clp = find_on_path("clp_obj");
    if (set == "one")
        for (Row& r : rows) {
            if (o.demands > 0) r.spec.demands = o.demands;
            if (o.binding >= 0.0) r.spec.binding = o.binding;
        }
    if (set == "small") rows = small_set();
    if (set == "medium")
        rows = {{"mcf-100x200x800", spec(100, 200, 800, mcf::IDENTITY_LINK, true, true, true)}};
    if (set == "large")
        rows = {{"mcf-100x2000x8000", spec(100, 2000, 8000, mcf::IDENTITY_LINK, true, true, true)}};

    std::printf("clp_obj: %s\n", o.clp.empty() ? "(not found)" : o.clp.c_str());
    for (const Row& row : rows) {
        const mcf::Spec& s = row.spec;
        std::printf("%s: %d x %s, %d nodes, %d arcs, %s N, %s L\n", row.name.c_str(),
                    s.commodities, mcf::link_name(s.link), s.nodes, s.arcs,
                    s.shared_n ? "shared" : "unshared", s.shared_l ? "shared" : "unshared");
        const std::string base = "mcf_" + row.name;
        Run full;
        if (o.full) print_run("full", full = solve(s, 1, o.threads, o, false, nullptr));
        if (o.serial) print_run("block-1", solve(s, 0, 1, o, true, nullptr));
        char label[32];
        std::snprintf(label, sizeof label, "block-%d", o.threads);
        const Run par = solve(s, 0, o.threads, o, true, base.c_str());
        print_run(label, par);
        if (o.full)
            std::printf("  iterations block/full: %d / %d (limit %.1f)\n", par.it, full.it,
                        1.5 * full.it + 5);
        if (!o.clp.empty() && !s.nonlinear) {
            const std::string peer = free_copy(base + ".mps");
            for (const char* m : {"dual", "barrier"}) {
                const ClpResult c = run_clp(o.clp, peer, m);
                if (c.ok)
                    std::printf("  clp-%-7s obj=%.10e rel.diff=%8.1e t=%8.2fs\n", m, c.obj,
                                std::fabs(c.obj - par.obj) / (1.0 + std::fabs(c.obj)), c.secs);
                else
                    std::printf("  clp-%-7s failed\n", m);
            }
            if (!o.keep) std::remove(peer.c_str());
        }
        if (!o.keep) std::remove((base + ".mps").c_str());
    }
    return 0;
}
