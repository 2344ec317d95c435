// Dense Cholesky benchmark: the solver's tiled factorization of the dense
// Schur complement (dense_cholesky_replacing) beside LAPACK's dpotrf on the
// same matrices, in GFlop/s (n^3 / 3 flops), and whether the factor is the
// same bit for bit at every thread count. It also checks that a BLAS call
// made inside a parallel region runs on one thread: a dgemm there is timed
// against the same dgemm outside at 1 and at T threads.
//
// Usage: bench_dense_chol [--sizes N,N,...] [--threads T,T,...] [--repeat R]
//                         [--tile W]
//   defaults: sizes 2000,5000,9000; threads 1,8; the best of R = 2 runs;
//   the tile width that the solver chooses for n (W: this width instead).
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "DenseCholesky.h"

extern "C" {
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info);
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* b,
            const int* ldb, const double* beta, double* c, const int* ldc);
}

namespace {

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::vector<int> parse_list(const char* s) {
    std::vector<int> out;
    std::stringstream in(s);
    std::string item;
    while (std::getline(in, item, ','))
        if (!item.empty()) out.push_back(std::atoi(item.c_str()));
    return out;
}

// Symmetric, diagonally dominant (so positive definite), column-major.
std::vector<double> spd_matrix(int n) {
    std::mt19937_64 gen(777 + n);
    std::uniform_real_distribution<double> val(-1.0, 1.0);
    std::vector<double> a(static_cast<size_t>(n) * n);
    for (int j = 0; j < n; ++j) {
        for (int i = j + 1; i < n; ++i) {
            const double v = val(gen);
            a[i + static_cast<size_t>(n) * j] = v;
            a[j + static_cast<size_t>(n) * i] = v;
        }
        a[j + static_cast<size_t>(n) * j] = n + val(gen);
    }
    return a;
}

unsigned long long lower_hash(const std::vector<double>& a, int n) {
    unsigned long long h = 1469598103934665603ULL;
    for (int j = 0; j < n; ++j)
        for (int i = j; i < n; ++i) {
            unsigned long long bits;
            std::memcpy(&bits, &a[i + static_cast<size_t>(n) * j], sizeof bits);
            h = (h ^ bits) * 1099511628211ULL;
        }
    return h;
}

// GFlop/s of one m x m x m dgemm: outside a region at `threads` threads,
// or made by one thread inside a region of `threads` threads.
double dgemm_rate(int m, int threads, bool inside_region) {
    std::vector<double> x(static_cast<size_t>(m) * m, 0.5), y(x), z(x);
    const double one = 1.0;
    double t = 0.0;
    omp_set_num_threads(threads);
    for (int round = 0; round < 2; ++round) {
        if (inside_region) {
#pragma omp parallel num_threads(threads)
            {
#pragma omp single
                {
                    const double t0 = now();
                    dgemm_("N", "N", &m, &m, &m, &one, x.data(), &m, y.data(), &m, &one,
                           z.data(), &m);
                    t = now() - t0;
                }
            }
        } else {
            const double t0 = now();
            dgemm_("N", "N", &m, &m, &m, &one, x.data(), &m, y.data(), &m, &one, z.data(), &m);
            t = now() - t0;
        }
    }
    return 2.0 * m * m * static_cast<double>(m) / t * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes = {2000, 5000, 9000}, threads = {1, 8};
    int repeat = 2, tile = 0;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--sizes") && i + 1 < argc) {
            sizes = parse_list(argv[++i]);
        } else if (!std::strcmp(argv[i], "--threads") && i + 1 < argc) {
            threads = parse_list(argv[++i]);
        } else if (!std::strcmp(argv[i], "--repeat") && i + 1 < argc) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else if (!std::strcmp(argv[i], "--tile") && i + 1 < argc) {
            tile = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr,
                         "usage: bench_dense_chol [--sizes N,...] [--threads T,...] "
                         "[--repeat R] [--tile W]\n");
            return 255;
        }
    }

    const int tmax = *std::max_element(threads.begin(), threads.end());
    const int m = 2000;
    std::printf("dgemm %d^3: %.1f GFlop/s at 1 thread, %.1f at %d threads, %.1f when called "
                "inside a parallel region of %d threads (one thread: about the first)\n",
                m, dgemm_rate(m, 1, false), dgemm_rate(m, tmax, false), tmax,
                dgemm_rate(m, tmax, true), tmax);

    std::printf("%7s %8s %10s %10s %10s %10s %6s %9s\n", "n", "threads", "tiled s", "GFlop/s",
                "dpotrf s", "GFlop/s", "pivots", "same bits");
    for (int n : sizes) {
        const std::vector<double> a0 = spd_matrix(n);
        std::vector<double> a(a0.size()), diag0(n);
        const double flops = static_cast<double>(n) * n * n / 3.0;
        unsigned long long first_hash = 0;
        for (size_t t = 0; t < threads.size(); ++t) {
            omp_set_num_threads(threads[t]);
            double best = 1e300, best_lapack = 1e300;
            int replaced = 0;
            unsigned long long hash = 0;
            for (int r = 0; r < repeat; ++r) {
                a = a0;
                double t0 = now();
                replaced = tile > 0 ? dense_cholesky_tiled(n, a.data(), diag0.data(), tile)
                                    : dense_cholesky_replacing(n, a.data(), diag0.data());
                best = std::min(best, now() - t0);
                hash = lower_hash(a, n);
                a = a0;
                int info = 0;
                t0 = now();
                dpotrf_("L", &n, a.data(), &n, &info);
                best_lapack = std::min(best_lapack, now() - t0);
                if (info != 0) std::printf("dpotrf info %d\n", info);
            }
            if (t == 0) first_hash = hash;
            std::printf("%7d %8d %10.3f %10.1f %10.3f %10.1f %6d %9s\n", n, threads[t], best,
                        flops / best * 1e-9, best_lapack, flops / best_lapack * 1e-9, replaced,
                        hash == first_hash ? "yes" : "NO");
        }
    }
    return 0;
}
