// Two blocks tied by one linking row, in the general form:
//   minimize   x0 + 3 x1 + 2 x2 + 5 x3
//   block 0:   x0 + x1 = 4
//   block 1:   x2 + x3 = 6
//   linking:   x0 + x2 <= 5
//   bounds:    0 <= x0, 0 <= x1 <= 10, 0 <= x2, 0.5 <= x3
// Its optimum is 27 at x = (0, 4, 5, 1); the exit status says whether the
// solver found it.
#include <cmath>
#include <iostream>

#include "Quorvex.h"

int main() {
    const int k = 2;
    MatrixQuorvex N[k], L[k];  // one block and one linking matrix per block
    for (int b = 0; b < k; ++b) {
        int *row, *col;
        double* val;
        N[b].create_general_matrix_format_ija(1, 2, 2, row, col, val);  // 1 row, 2 columns
        row[0] = 0; col[0] = 0; val[0] = 1.0;
        row[1] = 0; col[1] = 1; val[1] = 1.0;
        L[b].create_general_matrix_format_ija(1, 2, 1, row, col, val);  // x_b0 in the linking row
        row[0] = 0; col[0] = 0; val[0] = 1.0;
    }

    try {
        Quorvex p;
        double *c, *q, *l, *u, *lhs, *rhs;  // owned by p, filled here
        p.create_problem(Quorvex::LINEAR, c, q, nullptr, nullptr, l, u, lhs, rhs, k,
                         false, N, false, L);
        // Variables: x0 x1 (block 0), x2 x3 (block 1), then the linking slack.
        // Constraints: block 0's row, block 1's row, then the linking row.
        const double inf = p.inf;  // 1e128 stands for "no bound"
        const double cost[] = {1, 3, 2, 5, 0};
        const double lower[] = {0, 0, 0, 0.5, 0};
        const double upper[] = {inf, 10, inf, inf, inf};
        for (int j = 0; j < p.numVars; ++j) {
            c[j] = cost[j];
            l[j] = lower[j];
            u[j] = upper[j];
        }
        lhs[0] = rhs[0] = 4;
        lhs[1] = rhs[1] = 6;
        lhs[2] = -inf;
        rhs[2] = 5;
        p.optim_gap = 1e-8;  // options after create_problem, which resets them

        const int status = p.minimize();  // converts to the standard form, then solves
        // The handed-out arrays (and the matrices N, L) now belong to the standard form:
        // read the results from p and p.stdForm only.
        const double objective = p.primal_obj + p.stdForm->objConstant;
        std::cout << "status " << status << ", objective " << objective << "\nx =";
        for (int j = 0; j < 4; ++j) std::cout << ' ' << p.stdForm->xOrig[j];
        std::cout << '\n';
        return status == 0 && std::fabs(objective - 27) < 1e-6 ? 0 : 1;
    } catch (const ExceptionQuorvex& e) {
        std::cerr << "Quorvex error " << e.code << ": " << e.what() << '\n';
        return 2;
    } catch (const std::exception& e) {  // e.g. std::bad_alloc
        std::cerr << "error: " << e.what() << '\n';
        return 2;
    }
}
