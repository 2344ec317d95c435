// The programs' two-stage stochastic models (split-variable form, a
// SPLITTING link over the first-stage copies) at growing scenario counts.
//
// Runs the built programs Pelvarin (-SupplyChainEsc S P C K), Tirvanis
// (the same model with a quadratic objective) and Ambrelon (-ElectricEsc 2
// T M K), each in its own scratch directory, at the given scenario counts,
// and prints per run: the linking rows, the status (0: ended before the
// iteration limit with a finite objective, -1: at the limit, 2: a
// non-finite point, 1: the program failed), interior-point and conjugate-gradient
// iterations, the wall time of the whole program and of its solve, the
// objective and, with --clp, the objective and solve time of that Clp
// driver (method barrier unless --clp-method says otherwise) on the MPS
// file the program wrote, their relative difference and whether Clp's
// objective rounded to the 6 significant digits that the programs print is
// the printed one (a difference of up to 5e-6 is print rounding). Per model, the
// growth exponent e of time ~ K^e fitted by least squares on the logs.
// The load average (/proc/loadavg) is printed before and after.
//
// --small: the 150 small Ambrelon sizes (-ElectricEsc 2 T M S, T, M 1..5, S
// 1..6) by the default method and by full Cholesky (-type_comp_dy 1): each
// must end before the iteration limit with full Cholesky's objective (1e-6,
// or one unit of the last printed digit).
// --target: only `Pelvarin -SupplyChainEsc 20 20 20 300`.
//
// Usage: bench_stochastic [--programs DIR] [--threads T] [--scenarios 50,100,300]
//        [--models Pelvarin,Tirvanis,Ambrelon] [--clp PATH] [--clp-method M]
//        [--clp-timeout SECONDS] [--work DIR] [--small] [--target]
// DIR defaults to the drivers directory beside this program's directory.
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

struct Options {
    std::string programs, clp, clp_method = "barrier", work = "bench_stochastic_runs";
    int threads = 8, clp_timeout = 1800;
    std::vector<int> scenarios = {50, 100, 300};
    std::vector<std::string> models = {"Pelvarin", "Tirvanis", "Ambrelon"};
    bool small = false, target = false;
};

struct Run {
    bool ok = false;  // the program ended with status 0 and printed its results
    int status = 1, ipit = -1;
    long long cgit = -1;
    double wall = 0.0, solve = 0.0, objective = NAN;
    std::string log;
};

std::vector<std::string> split_list(const std::string& s) {
    std::vector<std::string> out;
    std::stringstream in(s);
    std::string item;
    while (std::getline(in, item, ',')) out.push_back(item);
    return out;
}

std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Output (stdout and stderr) of a shell command and its exit status.
std::string run_command(const std::string& cmd, int& status) {
    std::string out;
    FILE* f = popen((cmd + " 2>&1").c_str(), "r");
    if (f == nullptr) {
        status = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    const int rc = pclose(f);
    status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

// The value after the last occurrence of label in text.
bool value_after(const std::string& text, const std::string& label, double& v) {
    const size_t at = text.rfind(label);
    if (at == std::string::npos) return false;
    v = std::strtod(text.c_str() + at + label.size(), nullptr);
    return true;
}

// Runs program with args in dir (created); maxiter is the solver's limit.
Run run_program(const Options& o, const std::string& dir, const std::string& program,
                const std::string& args, int maxiter = 200) {
    mkdir(dir.c_str(), 0755);
    const std::string cmd = "cd '" + dir + "' && '" + o.programs + "/" + program + "' " + args +
                            " -threads " + std::to_string(o.threads) + " -maxiter " +
                            std::to_string(maxiter);
    Run r;
    const auto t0 = std::chrono::steady_clock::now();
    int rc = 0;
    r.log = run_command(cmd, rc);
    r.wall = seconds_since(t0);
    double v = 0.0;
    const bool printed = value_after(r.log, "Total IPit=", v);
    r.ipit = printed ? static_cast<int>(v) : -1;
    if (value_after(r.log, "Total CGit=", v)) r.cgit = static_cast<long long>(v);
    if (value_after(r.log, "Elapsed OpenMP wall clock time:", v)) r.solve = v;
    if (value_after(r.log, "Primal Objetive =", v)) r.objective = v;
    // the solve ends before the limit at an optimal point, at a non-finite
    // point (the objective is printed as nan) or at the replaced-pivot limit
    // (unlimited by default)
    r.ok = rc == 0 && printed;
    r.status = !r.ok ? 1 : !std::isfinite(r.objective) ? 2 : (r.ipit < maxiter ? 0 : -1);
    return r;
}

struct Model {
    std::string name, program;
    // the program's arguments for K scenarios
    std::string (*args)(int K);
    // linking rows for K scenarios
    long long (*links)(int K);
};

// Pelvarin and Tirvanis at 10 suppliers, facilities and clients: 220
// first-stage columns (65,780 linking rows at 300 scenarios); Ambrelon
// with 170 technologies and 3 modes (50,830 at 300).
const Model kModels[] = {
    {"Pelvarin", "Pelvarin",
     [](int K) { return "-SupplyChainEsc 10 10 10 " + std::to_string(K); },
     [](int K) { return 220LL * (K - 1); }},
    {"Tirvanis", "Tirvanis",
     [](int K) { return "-SupplyChainEsc 10 10 10 " + std::to_string(K); },
     [](int K) { return 220LL * (K - 1); }},
    {"Ambrelon", "Ambrelon",
     [](int K) { return "-ElectricEsc 2 170 3 " + std::to_string(K); },
     [](int K) { return 170LL * (K - 1); }},
};

// The newest .mps file of dir.
std::string newest_mps(const std::string& dir) {
    int rc = 0;
    std::string out = run_command("ls -t '" + dir + "'/*.mps | head -1", rc);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

void clp_on(const Options& o, const std::string& mps, double& obj, double& secs) {
    obj = NAN;
    secs = NAN;
    if (o.clp.empty() || mps.empty()) return;
    int rc = 0;
    const std::string out = run_command("timeout " + std::to_string(o.clp_timeout) + " '" +
                                            o.clp + "' '" + mps + "' " + o.clp_method,
                                        rc);
    double v = 0.0;
    if (out.find("status=0") != std::string::npos && value_after(out, "obj=", v)) obj = v;
    if (value_after(out, "solve_s=", v)) secs = v;
    if (rc != 0) secs = -o.clp_timeout;  // stopped by the timeout (or failed)
}

// Whether v rounded to 6 significant digits prints as printed.
bool same_printed(double v, double printed) {
    char a[64], b[64];
    std::snprintf(a, sizeof a, "%.5e", v);
    std::snprintf(b, sizeof b, "%.5e", printed);
    return std::strcmp(a, b) == 0;
}

double fitted_exponent(const std::vector<double>& K, const std::vector<double>& t) {
    const int n = static_cast<int>(K.size());
    if (n < 2) return NAN;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int i = 0; i < n; ++i) {
        const double x = std::log(K[i]), y = std::log(std::max(t[i], 1e-3));
        sx += x, sy += y, sxx += x * x, sxy += x * y;
    }
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

int run_scaling(const Options& o, const std::vector<const Model*>& models,
                const std::vector<int>& scenarios) {
    int failures = 0;
    std::printf("%-10s %4s %7s %6s %5s %8s %8s %8s %13s %16s %8s %8s %6s\n", "model", "K",
                "links", "status", "IPit", "CGit", "wall s", "solve s", "objective",
                "Clp objective", "Clp s", "rel diff", "digits");
    for (const Model* m : models) {
        std::vector<double> Ks, times;
        for (int K : scenarios) {
            const std::string dir = o.work + "/" + m->name + "_" + std::to_string(K);
            const Run r = run_program(o, dir, m->program, m->args(K));
            double cobj = NAN, csecs = NAN;
            clp_on(o, newest_mps(dir), cobj, csecs);
            const double diff =
                std::isnan(cobj) ? NAN : std::fabs(r.objective - cobj) / (1.0 + std::fabs(cobj));
            const bool agree = !std::isnan(cobj) && same_printed(cobj, r.objective);
            std::printf("%-10s %4d %7lld %6d %5d %8lld %8.1f %8.1f %13.6e %16.9e %8.1f %8.1e %6s\n",
                        m->name.c_str(), K, m->links(K), r.status, r.ipit, r.cgit, r.wall,
                        r.solve, r.objective, cobj, csecs, diff,
                        std::isnan(cobj) ? "-" : (agree ? "same" : "differ"));
            std::fflush(stdout);
            if (r.status != 0 || (!std::isnan(cobj) && !agree && diff > 1e-6)) ++failures;
            if (r.status == 0) {
                Ks.push_back(K);
                times.push_back(r.solve);
            }
        }
        if (Ks.size() >= 2)
            std::printf("%-10s fitted growth: solve time ~ K^%.2f\n", m->name.c_str(),
                        fitted_exponent(Ks, times));
    }
    return failures;
}

// Whether a and b differ by at most one unit of the 6th significant digit
// (the programs print 6).
bool within_print(double a, double b) {
    const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(b))) - 5);
    return std::fabs(a - b) <= 1.01 * unit;
}

// The 150 small Ambrelon sizes by the default method and by full Cholesky.
int run_small(const Options& o) {
    int failures = 0, runs = 0;
    double worst = 0.0;
    for (int T = 1; T <= 5; ++T)
        for (int M = 1; M <= 5; ++M)
            for (int S = 1; S <= 6; ++S) {
                const std::string args = "-ElectricEsc 2 " + std::to_string(T) + " " +
                                         std::to_string(M) + " " + std::to_string(S);
                const std::string dir = o.work + "/small";
                const Run d = run_program(o, dir, "Ambrelon", args);
                const Run f = run_program(o, dir, "Ambrelon", args + " -type_comp_dy 1");
                const double diff =
                    std::fabs(d.objective - f.objective) / (1.0 + std::fabs(f.objective));
                ++runs;
                const bool bad = d.status != 0 || f.status != 0 ||
                                 !(diff <= 1e-6 || within_print(d.objective, f.objective));
                if (!std::isnan(diff)) worst = std::max(worst, diff);
                if (bad) {
                    ++failures;
                    std::printf("Ambrelon %s: status %d (full Cholesky %d), objective %.9e "
                                "against %.9e\n",
                                args.c_str(), d.status, f.status, d.objective, f.objective);
                }
            }
    std::printf("small Ambrelon sizes: %d runs, %d failures, largest relative objective "
                "difference %.2e\n",
                runs, failures, worst);
    return failures;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    {
        std::string self = argv[0];
        const size_t slash = self.rfind('/');
        const std::string here = slash == std::string::npos ? "." : self.substr(0, slash);
        o.programs = here + "/../drivers";
    }
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--programs") {
            o.programs = next();
        } else if (a == "--threads") {
            o.threads = std::atoi(next().c_str());
        } else if (a == "--scenarios") {
            o.scenarios.clear();
            for (const std::string& s : split_list(next()))
                o.scenarios.push_back(std::atoi(s.c_str()));
        } else if (a == "--models") {
            o.models = split_list(next());
        } else if (a == "--clp") {
            o.clp = next();
        } else if (a == "--clp-method") {
            o.clp_method = next();
        } else if (a == "--clp-timeout") {
            o.clp_timeout = std::atoi(next().c_str());
        } else if (a == "--work") {
            o.work = next();
        } else if (a == "--small") {
            o.small = true;
        } else if (a == "--target") {
            o.target = true;
        } else {
            std::fprintf(stderr, "unknown argument %s\n", a.c_str());
            return 2;
        }
    }
    mkdir(o.work.c_str(), 0755);
    // the work directory and the programs are reached from the runs' own
    // directories
    char buf[4096];
    if (o.work[0] != '/' && getcwd(buf, sizeof buf)) o.work = std::string(buf) + "/" + o.work;
    if (o.programs[0] != '/' && getcwd(buf, sizeof buf))
        o.programs = std::string(buf) + "/" + o.programs;
    std::printf("threads %d, load average before: %s\n", o.threads, load_average().c_str());
    int failures = 0;
    if (o.small) {
        failures += run_small(o);
    } else if (o.target) {
        Model target = kModels[0];
        target.name = "Pelvarin20";
        target.args = [](int K) { return "-SupplyChainEsc 20 20 20 " + std::to_string(K); };
        target.links = [](int K) { return 840LL * (K - 1); };
        failures += run_scaling(o, {&target}, {300});
    } else {
        std::vector<const Model*> models;
        for (const std::string& name : o.models)
            for (const Model& m : kModels)
                if (m.name == name) models.push_back(&m);
        failures += run_scaling(o, models, o.scenarios);
    }
    std::printf("load average after: %s\n", load_average().c_str());
    return failures == 0 ? 0 : 1;
}
