// bench_supernodal: timings of the supernodal sparse Cholesky routines.
//
// Factors and solves two symmetric positive definite matrices:
//  * the five-point Laplacian of a 200 x 200 grid (40,000 unknowns);
//  * a normal-equation matrix B*Theta*B' of a random sparse B (each column
//    with a few rows near the diagonal, a few columns with rows anywhere,
//    Theta a random positive diagonal).
// For each it prints the sizes, the nonzeros of the factor, the operation
// count of the factorization, and separate times for the ordering
// (ordmmd), the symbolic phase (sfinit + symfct + bfinit), the numeric
// factorization (blkfct) and the solve (blkslv), with the relative
// residual of the solve. Usage: bench_supernodal [grid side] [repeats].
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "supernodal/supernodal.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Symmetric matrix by columns, both triangles, diagonal included, 0-based.
struct SymMatrix {
    int n = 0;
    std::vector<int> colptr, rowind;
    std::vector<double> val;
};

// Builds the column form from (row, col, value) triplets of the lower
// triangle (duplicates summed).
SymMatrix from_lower_triplets(int n, std::vector<std::pair<long long, double>>& trip)
{
    // key = col * n + row with row >= col
    std::sort(trip.begin(), trip.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<long long, double>> merged;
    for (const auto& t : trip) {
        if (!merged.empty() && merged.back().first == t.first)
            merged.back().second += t.second;
        else
            merged.push_back(t);
    }
    SymMatrix a;
    a.n = n;
    std::vector<int> count(n, 0);
    for (const auto& t : merged) {
        const int c = static_cast<int>(t.first / n), r = static_cast<int>(t.first % n);
        ++count[c];
        if (r != c) ++count[r];
    }
    a.colptr.assign(n + 1, 0);
    for (int j = 0; j < n; ++j) a.colptr[j + 1] = a.colptr[j] + count[j];
    a.rowind.resize(a.colptr[n]);
    a.val.resize(a.colptr[n]);
    std::vector<int> next(a.colptr.begin(), a.colptr.end() - 1);
    for (const auto& t : merged) {
        const int c = static_cast<int>(t.first / n), r = static_cast<int>(t.first % n);
        a.rowind[next[c]] = r;
        a.val[next[c]++] = t.second;
        if (r != c) {
            a.rowind[next[r]] = c;
            a.val[next[r]++] = t.second;
        }
    }
    // Rows ascending in each column.
    for (int j = 0; j < n; ++j) {
        std::vector<std::pair<int, double>> col;
        for (int p = a.colptr[j]; p < a.colptr[j + 1]; ++p) col.push_back({a.rowind[p], a.val[p]});
        std::sort(col.begin(), col.end());
        for (int p = a.colptr[j], k = 0; p < a.colptr[j + 1]; ++p, ++k) {
            a.rowind[p] = col[k].first;
            a.val[p] = col[k].second;
        }
    }
    return a;
}

SymMatrix grid_laplacian(int side)
{
    const int n = side * side;
    std::vector<std::pair<long long, double>> trip;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const long long v = static_cast<long long>(y) * side + x;
            trip.push_back({v * n + v, 4.0});
            if (x + 1 < side) trip.push_back({v * n + v + 1, -1.0});
            if (y + 1 < side) trip.push_back({v * n + v + side, -1.0});
        }
    return from_lower_triplets(n, trip);
}

// B is nrows x ncols with per_col rows per column, drawn near the column's
// position along the diagonal (within +-window rows), except one column in
// `far_every` whose rows are drawn anywhere (the coupling columns of an LP
// constraint matrix). Returns B*Theta*B'.
SymMatrix normal_equations(int nrows, int ncols, int per_col, int window, int far_every,
                           unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, nrows - 1);
    std::uniform_int_distribution<int> offset(-window, window);
    std::uniform_real_distribution<double> val(-1.0, 1.0);
    std::uniform_real_distribution<double> theta(0.1, 10.0);
    std::vector<std::pair<long long, double>> trip;
    for (int r = 0; r < nrows; ++r) trip.push_back({static_cast<long long>(r) * nrows + r, 1e-6});
    for (int c = 0; c < ncols; ++c) {
        std::vector<std::pair<int, double>> col;
        const int centre = static_cast<int>(static_cast<long long>(c) * nrows / ncols);
        const bool far = c % far_every == 0;
        for (int k = 0; k < per_col; ++k) {
            int r = far ? pick(rng) : centre + offset(rng);
            r = std::min(std::max(r, 0), nrows - 1);
            col.push_back({r, val(rng)});
        }
        const double th = theta(rng);
        for (const auto& a : col)
            for (const auto& b : col)
                if (a.first >= b.first)
                    trip.push_back({static_cast<long long>(b.first) * nrows + a.first,
                                    a.second * b.second * th});
    }
    return from_lower_triplets(nrows, trip);
}

void run(const char* name, const SymMatrix& a, int repeats)
{
    const int n = a.n;
    long long nnz_lower = 0;
    for (int j = 0; j < n; ++j)
        for (int p = a.colptr[j]; p < a.colptr[j + 1]; ++p)
            if (a.rowind[p] >= j) ++nnz_lower;

    // Adjacency structure (1-based, no diagonal).
    std::vector<int> pfa(n + 1), ipfa;
    pfa[0] = 1;
    for (int j = 0; j < n; ++j) {
        for (int p = a.colptr[j]; p < a.colptr[j + 1]; ++p)
            if (a.rowind[p] != j) ipfa.push_back(a.rowind[p] + 1);
        pfa[j + 1] = static_cast<int>(ipfa.size()) + 1;
    }
    const int adj_len = pfa[n] - 1;

    // Ordering.
    std::vector<int> perm(n), inv_perm(n), iwork(7 * n + 3);
    const int iwork_size = static_cast<int>(iwork.size());
    int nofsub = 0, iflag = 0;
    auto t0 = Clock::now();
    std::vector<int> ipfa_copy = ipfa;
    supernodal::ordmmd(n, pfa.data(), ipfa_copy.data(), inv_perm.data(), perm.data(), iwork_size,
                       iwork.data(), nofsub, iflag);
    const double t_order = seconds_since(t0);
    if (iflag != 0) {
        std::printf("%s: ordmmd failed (%d)\n", name, iflag);
        return;
    }

    // Symbolic phase.
    t0 = Clock::now();
    std::vector<int> col_count(n), col_super(n), super_start(n + 1);
    int nnz_L = 0, num_subscripts = 0, num_super = 0;
    supernodal::sfinit(n, adj_len, pfa.data(), ipfa.data(), perm.data(), inv_perm.data(),
                       col_count.data(), nnz_L, num_subscripts, num_super, col_super.data(),
                       super_start.data(), iwork_size, iwork.data(), iflag);
    if (iflag != 0) {
        std::printf("%s: sfinit failed (%d)\n", name, iflag);
        return;
    }
    std::vector<int> sub_start(num_super + 1), subscripts(num_subscripts), lnz_start(n + 1);
    supernodal::symfct(n, adj_len, pfa.data(), ipfa.data(), perm.data(), inv_perm.data(),
                       col_count.data(), num_super, super_start.data(), col_super.data(),
                       num_subscripts, sub_start.data(), subscripts.data(), lnz_start.data(),
                       iwork_size, iwork.data(), iflag);
    if (iflag != 0) {
        std::printf("%s: symfct failed (%d)\n", name, iflag);
        return;
    }
    std::vector<int> col_blocks(n);
    int temp_size = 0;
    const int cache_kb = 64;
    supernodal::bfinit(n, num_super, super_start.data(), col_super.data(), sub_start.data(),
                       subscripts.data(), cache_kb, temp_size, col_blocks.data());
    const double t_symbolic = seconds_since(t0);

    double flops = 0.0;
    for (int j = 0; j < n; ++j) {
        const double c = col_count[j];
        flops += c * c - 1.0;
    }

    // Scatter map: slot position of every lower entry of the permuted matrix.
    std::vector<int> relpos(n), entry_pos;
    std::vector<double> entry_val;
    for (int s = 1; s <= num_super; ++s) {
        const int b = sub_start[s - 1], e = sub_start[s];
        for (int p = b; p < e; ++p) relpos[subscripts[p - 1] - 1] = e - 1 - p;
        for (int j = super_start[s - 1]; j < super_start[s]; ++j) {
            const int last = lnz_start[j] - 1;
            const int col = perm[j - 1] - 1;
            for (int p = a.colptr[col]; p < a.colptr[col + 1]; ++p) {
                const int i = inv_perm[a.rowind[p]];
                if (i >= j) {
                    entry_pos.push_back(last - relpos[i - 1] - 1);
                    entry_val.push_back(a.val[p]);
                }
            }
        }
    }

    // Numeric factorization (best of the repeats).
    std::vector<double> lnz(nnz_L);
    const int fwork_size = 2 * n + 2 * num_super;
    std::vector<int> fwork(fwork_size);
    std::vector<double> temp(std::max(temp_size, 1));
    double t_numeric = 1e300;
    for (int rep = 0; rep < repeats; ++rep) {
        std::fill(lnz.begin(), lnz.end(), 0.0);
        for (size_t k = 0; k < entry_pos.size(); ++k) lnz[entry_pos[k]] = entry_val[k];
        t0 = Clock::now();
        supernodal::blkfct(n, num_super, super_start.data(), col_super.data(), col_blocks.data(),
                           sub_start.data(), subscripts.data(), lnz_start.data(), lnz.data(),
                           fwork_size, fwork.data(), temp_size, temp.data(), iflag,
                           supernodal::mmpy4, supernodal::smxpy4);
        t_numeric = std::min(t_numeric, seconds_since(t0));
    }
    const int replaced = iflag;

    // Solve A x = b for b = A * ones, in the new order.
    std::vector<double> xtrue(n, 1.0), b(n, 0.0);
    for (int j = 0; j < n; ++j)
        for (int p = a.colptr[j]; p < a.colptr[j + 1]; ++p) b[a.rowind[p]] += a.val[p] * xtrue[j];
    std::vector<double> w(n);
    double t_solve = 1e300;
    for (int rep = 0; rep < repeats; ++rep) {
        for (int k = 0; k < n; ++k) w[k] = b[perm[k] - 1];
        t0 = Clock::now();
        supernodal::blkslv(num_super, super_start.data(), sub_start.data(), subscripts.data(),
                           lnz_start.data(), lnz.data(), w.data());
        t_solve = std::min(t_solve, seconds_since(t0));
    }
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i) x[i] = w[inv_perm[i] - 1];
    double rmax = 0.0, bmax = 0.0, xmax = 0.0, amax = 0.0;
    for (int j = 0; j < n; ++j) {
        double colsum = 0.0;
        for (int p = a.colptr[j]; p < a.colptr[j + 1]; ++p) colsum += std::fabs(a.val[p]);
        amax = std::max(amax, colsum);
    }
    std::vector<double> r(b);
    for (int j = 0; j < n; ++j)
        for (int p = a.colptr[j]; p < a.colptr[j + 1]; ++p) r[a.rowind[p]] -= a.val[p] * x[j];
    for (int i = 0; i < n; ++i) {
        rmax = std::max(rmax, std::fabs(r[i]));
        bmax = std::max(bmax, std::fabs(b[i]));
        xmax = std::max(xmax, std::fabs(x[i]));
    }

    std::printf("%s\n", name);
    std::printf("  n                     = %d\n", n);
    std::printf("  nnz(A) lower          = %lld\n", nnz_lower);
    std::printf("  nnz(L)                = %d\n", nnz_L);
    std::printf("  supernodes            = %d\n", num_super);
    std::printf("  subscripts            = %d\n", num_subscripts);
    std::printf("  update buffer         = %d doubles\n", temp_size);
    std::printf("  factor operations     = %.3e (sum over columns of count^2 - 1)\n", flops);
    std::printf("  ordering time         = %.4f s\n", t_order);
    std::printf("  symbolic time         = %.4f s\n", t_symbolic);
    std::printf("  numeric time          = %.4f s  (%.2f Gflop/s)\n", t_numeric,
                flops / t_numeric * 1e-9);
    std::printf("  solve time            = %.4f s\n", t_solve);
    std::printf("  replaced pivots       = %d\n", replaced);
    std::printf("  relative residual     = %.3e\n", rmax / (amax * xmax + bmax));
}

}  // namespace

int main(int argc, char** argv)
{
    const int side = argc > 1 ? std::atoi(argv[1]) : 200;
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    run("2-D grid Laplacian (five-point)", grid_laplacian(side), repeats);
    run("normal equations B*Theta*B' (B: 20000 x 50000, 4 entries per column,"
        " band of +-100 rows, 1 column in 500 anywhere)",
        normal_equations(20000, 50000, 4, 100, 500, 12345), repeats);
    return 0;
}
