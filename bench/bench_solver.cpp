// Timing program for the interior-point solver on generated block-angular
// LPs and QPs in standard form:
//   k blocks N_b (m x n, about 3 entries per column), l linking rows L_b
//   (about 1 entry per column), box bounds 0 <= x <= 10 and a feasible
//   interior point x = 1 by construction; a QP adds q_j in [0.1, 1].
//
// Single run:
//   bench_solver k m n l [method] [threads] [shared] [deactivate] [qp]
//     method: a type_comp_dy value (0 default block PCG, 1 full Cholesky)
//     shared: 1 to let all blocks share N_0 (default 0)
//     deactivate: 0 to keep every linking row active (default 1)
//     qp: 1 for the quadratic objective (default 0)
//   Prints sizes, iterations, CG iterations, objectives and wall time.
//
// Table:
//   bench_solver table [--clp PATH] [--ipopt PATH] [--busy B] [--repeat R]
//                      [--max-blocks K] [--kinds lp|qp|both] [--dir DIR]
//   Solves each instance with full Cholesky and with the default method on
//   1 and 8 threads, and the default method again on 1 and 8 threads while
//   B busy-loop processes run (default 15, started and stopped by this
//   program); each solve runs R times (default 3, the fastest counts; 1 and
//   8 threads alternate), in a child process so that its peak memory is its
//   own. --kinds limits the table to the LPs or the QPs. Writes each instance
//   as an MPS file into DIR (default: the current directory, removed after
//   use) and solves it with Clp's barrier through the clp_obj driver and,
//   for a QP, with Ipopt through ipopt_mps (PATH, else the name on PATH;
//   skipped when it does not run). Prints one table row per run (instance,
//   method, threads, iterations, wall time of the solve, peak memory,
//   objective, relative difference to the peer's objective) and the fitted
//   exponent p of time per iteration ~ k^p over the block sweep.
#include <omp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Quorvex.h"

namespace {

void fill_block(MatrixQuorvex& B, int rows, int cols, int per_col, std::mt19937& gen) {
    std::uniform_int_distribution<int> pick_row(0, rows - 1);
    std::uniform_real_distribution<double> val(0.5, 2.0);
    std::vector<int> ir, ic;
    std::vector<double> va;
    std::vector<int> used(rows, -1);  // column that last took each row
    for (int j = 0; j < cols; ++j) {
        // a diagonal-like entry keeps the rows of full rank
        if (j < rows) ir.push_back(j), ic.push_back(j), va.push_back(3.0), used[j] = j;
        for (int t = 0; t < per_col; ++t) {
            const int i = pick_row(gen);
            if (used[i] == j) continue;  // one entry per (row, column)
            used[i] = j;
            ir.push_back(i), ic.push_back(j), va.push_back(val(gen));
        }
    }
    int *pr, *pc;
    double* pa;
    B.create_general_matrix_format_ija(rows, cols, static_cast<int>(ir.size()), pr, pc, pa);
    for (size_t k = 0; k < ir.size(); ++k) pr[k] = ir[k], pc[k] = ic[k], pa[k] = va[k];
}

struct Instance {
    std::string name;
    int k, m, n, l;
    bool qp;
};

// The generated problem; the matrices outlive the problem object.
struct Generated {
    std::vector<MatrixQuorvex> N, L;
    Quorvex p;
};

void generate(const Instance& in, bool shared, Generated& g) {
    const int k = in.k, m = in.m, n = in.n, l = in.l;
    std::mt19937 gen(12345);
    const int nmat = shared ? 1 : k;
    g.N = std::vector<MatrixQuorvex>(nmat);
    g.L = std::vector<MatrixQuorvex>(l > 0 ? k : 0);
    for (int b = 0; b < nmat; ++b) fill_block(g.N[b], m, n, 3, gen);
    for (int b = 0; b < static_cast<int>(g.L.size()); ++b) fill_block(g.L[b], l, n, 1, gen);

    Quorvex& p = g.p;
    double *c, *q, *u, *rhs;
    p.create_problem(in.qp ? Quorvex::QUADRATIC : Quorvex::LINEAR, c, q, nullptr, nullptr, u, rhs,
                     k, shared, g.N.data(), false, l > 0 ? g.L.data() : nullptr);
    std::uniform_real_distribution<double> cost(0.0, 1.0), quad(0.1, 1.0);
    for (int j = 0; j < p.numVars; ++j) u[j] = 10.0, c[j] = cost(gen);
    for (int j = p.numBlockVars; j < p.numVars; ++j) c[j] = 0.0;
    if (in.qp)
        for (int j = 0; j < p.numVars; ++j) q[j] = j < p.numBlockVars ? quad(gen) : 0.0;
    // rhs = A * 1 with the linking slacks at 1 as well
    std::vector<double> ones(n, 1.0);
    for (int b = 0; b < k; ++b) g.N[shared ? 0 : b].mul_Mv(rhs + p.consOffset[b], ones.data(), 0);
    for (int i = 0; i < l; ++i) rhs[p.numBlockCons + i] = 1.0;
    for (int b = 0; b < static_cast<int>(g.L.size()); ++b) {
        std::vector<double> t(l);
        g.L[b].mul_Mv(t.data(), ones.data(), 0);
        for (int i = 0; i < l; ++i) rhs[p.numBlockCons + i] += t[i];
    }
}

int single_run(int argc, char** argv) {
    const Instance in{"", std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]),
                      std::atoi(argv[4]), argc > 9 && std::atoi(argv[9]) != 0};
    const int method = argc > 5 ? std::atoi(argv[5]) : 0;
    const int threads = argc > 6 ? std::atoi(argv[6]) : 1;
    const bool shared = argc > 7 && std::atoi(argv[7]) != 0;
    const bool deactivate = argc <= 8 || std::atoi(argv[8]) != 0;
    if (in.k < 1 || in.m < 1 || in.n < in.m || in.l < 0) {
        std::fprintf(stderr, "need k >= 1, 1 <= m <= n, l >= 0\n");
        return 255;
    }
    Generated g;
    generate(in, shared, g);
    Quorvex& p = g.p;
    p.type_comp_dy = static_cast<Quorvex::TYPE_COMP_DY>(method);
    p.threads = threads;
    p.deactivateLnk = deactivate;

    const int status = p.minimize();
    std::printf("blocks= %d  block rows= %d  block cols= %d  linking rows= %d  shared= %d\n", in.k,
                in.m, in.n, in.l, shared ? 1 : 0);
    std::printf("method= %d  threads= %d  status= %d\n", method, p.threads_used, status);
    std::printf("IPit= %d  CGit_total= %d  primal= %.10e  dual= %.10e\n", p.IPit, p.CGit_total,
                p.primal_obj, p.dual_obj);
    std::printf("wall time= %.3f s\n", p.wall_time);
    return 0;
}

// ---------------------------------------------------------------------------
// Table mode.

struct Row {
    bool ok = false;
    int iterations = 0;
    double seconds = 0.0;
    double objective = 0.0;
    long peak_kb = 0;
    int status = 0;
};

// Runs work(fd) in a child process that writes its Row through a pipe; the
// child's peak resident memory is read from its resource usage.
template <class Work>
Row in_child(Work work) {
    int fds[2];
    if (pipe(fds) != 0) return Row{};
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Row r = work();
        if (write(fds[1], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) _exit(2);
        _exit(0);
    }
    close(fds[1]);
    Row r;
    const bool got = pid > 0 && read(fds[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
    close(fds[0]);
    int wstatus = 0;
    struct rusage use;
    if (pid > 0 && wait4(pid, &wstatus, 0, &use) == pid) r.peak_kb = use.ru_maxrss;
    if (!got) r.ok = false;
    return r;
}

Row solve_quorvex(const Instance& in, int method, int threads) {
    return in_child([&] {
        Row r;
        Generated g;
        generate(in, false, g);
        g.p.type_comp_dy = static_cast<Quorvex::TYPE_COMP_DY>(method);
        g.p.threads = threads;
        g.p.output = Quorvex::NONE;
        // the iteration log is not part of the measurement
        std::fflush(stdout);
        if (!std::freopen("/dev/null", "w", stdout)) return r;
        try {
            r.status = g.p.minimize();
            r.ok = true;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", in.name.c_str(), e.what());
            return r;
        }
        r.iterations = g.p.IPit;
        r.seconds = g.p.wall_time;
        r.objective = g.p.primal_obj;
        return r;
    });
}

// A peer driver on the MPS file (clp_obj FILE barrier, or ipopt_mps FILE);
// its own solve time (file reading excluded) and iteration count, read
// from its "status=.. obj=.. iters=.." line.
Row solve_peer(const std::string& program, const std::string& args, const std::string& mps) {
    return in_child([&] {
        Row r;
        const std::string cmd = "'" + program + "' '" + mps + "' " + args + " 2>/dev/null";
        FILE* f = popen(cmd.c_str(), "r");
        if (!f) return r;
        char line[512];
        while (std::fgets(line, sizeof line, f)) {
            const char* st = std::strstr(line, "status=");
            const char* ob = std::strstr(line, "obj=");
            const char* it = std::strstr(line, "iters=");
            const char* sv = std::strstr(line, "solve_s=");
            if (st && ob && it && sv && std::sscanf(st, "status=%d", &r.status) == 1 &&
                std::sscanf(ob, "obj=%lf", &r.objective) == 1 &&
                std::sscanf(it, "iters=%d", &r.iterations) == 1 &&
                std::sscanf(sv, "solve_s=%lf", &r.seconds) == 1)
                r.ok = r.status == 0;
        }
        pclose(f);
        return r;
    });
}

// Keeps in best the faster of two successful runs.
void keep_faster(Row& best, const Row& r) {
    if (r.ok && (!best.ok || r.seconds < best.seconds)) best = r;
}

void write_mps_file(const Instance& in, const std::string& dir) {
    in_child([&] {
        Generated g;
        generate(in, false, g);
        g.p.write_mps((dir + "/" + in.name).c_str());
        Row r;
        r.ok = true;
        return r;
    });
}

// Busy-loop processes that keep other cores occupied while a solve runs.
std::vector<pid_t> start_busy(int count) {
    std::vector<pid_t> pids;
    for (int i = 0; i < count; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            volatile unsigned long spin = 0;
            for (;;) ++spin;
        }
        if (pid > 0) pids.push_back(pid);
    }
    return pids;
}

void stop_busy(std::vector<pid_t>& pids) {
    for (pid_t pid : pids) kill(pid, SIGKILL);
    for (pid_t pid : pids) waitpid(pid, nullptr, 0);
    pids.clear();
}

bool runs(const std::string& program) {
    const std::string cmd = "command -v '" + program + "' >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

void print_row(const Instance& in, const char* method, const char* threads, const Row& r,
               double reference) {
    if (!r.ok) {
        std::printf("| %-8s | %-18s | %-7s | failed |\n", in.name.c_str(), method, threads);
        return;
    }
    const double rel = reference != 0.0 ? std::fabs(r.objective - reference) / std::fabs(reference)
                                        : 0.0;
    std::printf("| %-8s | %-18s | %-7s | %5d | %9.2f | %8.1f | %.10e | %8.1e |\n",
                in.name.c_str(), method, threads, r.iterations, r.seconds, r.peak_kb / 1024.0,
                r.objective, rel);
    std::fflush(stdout);
}

// Least-squares slope of log(y) against log(x).
double fit_exponent(const std::vector<double>& x, const std::vector<double>& y) {
    const int n = static_cast<int>(x.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int i = 0; i < n; ++i) {
        const double a = std::log(x[i]), b = std::log(y[i]);
        sx += a, sy += b, sxx += a * a, sxy += a * b;
    }
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

int table_run(int argc, char** argv) {
    std::string clp = "clp_obj", ipopt = "ipopt_mps", dir = ".";
    int busy = 15, max_blocks = 3000, repeat = 3;
    bool lps = true, qps = true;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--clp")) clp = argv[i + 1];
        else if (!std::strcmp(argv[i], "--ipopt")) ipopt = argv[i + 1];
        else if (!std::strcmp(argv[i], "--repeat")) repeat = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--busy")) busy = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--max-blocks")) max_blocks = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--dir")) dir = argv[i + 1];
        else if (!std::strcmp(argv[i], "--kinds")) {
            lps = std::strcmp(argv[i + 1], "qp") != 0;
            qps = std::strcmp(argv[i + 1], "lp") != 0;
        }
        else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 255;
        }
    }
    const bool have_clp = runs(clp), have_ipopt = runs(ipopt);
    if (!have_clp) std::printf("clp_obj not found: Clp rows skipped\n");
    if (!have_ipopt) std::printf("ipopt_mps not found: Ipopt rows skipped\n");
    std::printf("processors: %d\n\n", omp_get_num_procs());

    std::vector<Instance> list;
    if (lps) list.push_back({"lp300", 300, 60, 150, 30, false});
    for (int k : {50, 200, 1000, 3000})
        if (lps && k <= max_blocks)
            list.push_back({"lp" + std::to_string(k) + "b", k, 50, 100, 50, false});
    for (int k : {50, 200, 1000, 3000})
        if (qps && k <= max_blocks)
            list.push_back({"qp" + std::to_string(k) + "b", k, 50, 100, 50, true});

    std::printf("| instance | method             | threads | iter  | wall s    | peak MB  | "
                "objective         | rel.diff |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    // time per iteration over the block sweeps: [lp/qp][full/default 8]
    std::vector<double> ks[2], per_it[2][2];
    for (const Instance& in : list) {
        // reference objective: Clp's barrier for an LP, Ipopt for a QP
        // (Clp's barrier is not reliable on these QPs)
        double reference = 0.0;
        if (have_clp || (in.qp && have_ipopt)) {
            write_mps_file(in, dir);
            const std::string mps = dir + "/" + in.name + ".mps";
            if (in.qp && have_ipopt) {
                const Row r = solve_peer(ipopt, "", mps);
                if (r.ok) reference = r.objective;
                print_row(in, "Ipopt", "1", r, reference);
            }
            if (have_clp) {
                const Row r = solve_peer(clp, "barrier", mps);
                if (r.ok && reference == 0.0) reference = r.objective;
                print_row(in, "Clp barrier", "1", r, reference);
            }
            std::remove(mps.c_str());
        }
        // 1 and 8 threads alternate, so that a change of the machine's load
        // from other work affects both alike
        Row one, eight;
        auto pair = [&](int method) {
            one = eight = Row{};
            for (int r = 0; r < repeat; ++r) {
                keep_faster(one, solve_quorvex(in, method, 1));
                keep_faster(eight, solve_quorvex(in, method, 8));
            }
        };
        pair(Quorvex::FULL_CHOL);
        const Row full1 = one;
        print_row(in, "full Cholesky", "1", one, reference);
        print_row(in, "full Cholesky", "8", eight, reference);
        pair(Quorvex::CHOL_PWRS_PCG);
        const Row def8 = eight;
        print_row(in, "default", "1", one, reference);
        print_row(in, "default", "8", eight, reference);
        if (busy > 0) {
            std::vector<pid_t> pids = start_busy(busy);
            pair(Quorvex::CHOL_PWRS_PCG);
            stop_busy(pids);
            print_row(in, "default", "1 busy", one, reference);
            print_row(in, "default", "8 busy", eight, reference);
        }
        if (in.name != "lp300" && full1.ok && def8.ok && full1.iterations > 0 &&
            def8.iterations > 0) {
            const int t = in.qp ? 1 : 0;
            ks[t].push_back(in.k);
            per_it[t][0].push_back(full1.seconds / full1.iterations);
            per_it[t][1].push_back(def8.seconds / def8.iterations);
        }
    }
    std::printf("\n");
    for (int t = 0; t < 2; ++t)
        if (ks[t].size() >= 2)
            std::printf("%s: time per iteration ~ k^p: full Cholesky 1 thread p = %.2f, default "
                        "8 threads p = %.2f\n",
                        t ? "QP" : "LP", fit_exponent(ks[t], per_it[t][0]),
                        fit_exponent(ks[t], per_it[t][1]));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && !std::strcmp(argv[1], "table")) return table_run(argc, argv);
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: %s k m n l [method] [threads] [shared] [deactivate] [qp]\n"
                     "       %s table [--clp PATH] [--ipopt PATH] [--busy B] [--repeat R]\n"
                     "             [--max-blocks K] [--kinds lp|qp|both] [--dir DIR]\n",
                     argv[0], argv[0]);
        return 255;
    }
    return single_run(argc, argv);
}
