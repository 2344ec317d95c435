// Peer check: solves an MPS file with Clp and prints one result line,
//   CLP method=M status=S secondary=T obj=V iters=I read_s=R solve_s=W
// which the benchmarks read. Usage: clp_obj FILE.mps [barrier|barrier-nocross|dual|primal]
// (barrier: Clp's own sparse Cholesky, with crossover unless -nocross).
#include <chrono>
#include <cstdio>
#include <cstring>

#include "ClpSimplex.hpp"
#include "ClpSolve.hpp"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE.mps [barrier|barrier-nocross|dual|primal]\n", argv[0]);
        return 2;
    }
    const char* method = argc > 2 ? argv[2] : "barrier";
    ClpSolve options;
    options.setPresolveType(ClpSolve::presolveOn);
    if (!std::strcmp(method, "barrier"))
        options.setSolveType(ClpSolve::useBarrier);
    else if (!std::strcmp(method, "barrier-nocross"))
        options.setSolveType(ClpSolve::useBarrierNoCross);
    else if (!std::strcmp(method, "dual"))
        options.setSolveType(ClpSolve::useDual);
    else if (!std::strcmp(method, "primal"))
        options.setSolveType(ClpSolve::usePrimal);
    else {
        std::fprintf(stderr, "unknown method %s\n", method);
        return 2;
    }
    using clock = std::chrono::steady_clock;
    const auto t0 = clock::now();
    ClpSimplex model;
    model.setLogLevel(0);
    // keepNames, and QUADOBJ is read as the quadratic objective
    if (model.readMps(argv[1], true, false) != 0) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 3;
    }
    const auto t1 = clock::now();
    model.initialSolve(options);
    const auto t2 = clock::now();
    std::printf("CLP method=%s status=%d secondary=%d obj=%.17g iters=%d read_s=%.3f solve_s=%.3f\n",
                method, model.status(), model.secondaryStatus(), model.objectiveValue(),
                model.numberIterations(), std::chrono::duration<double>(t1 - t0).count(),
                std::chrono::duration<double>(t2 - t1).count());
    return model.status() == 0 ? 0 : 1;
}
