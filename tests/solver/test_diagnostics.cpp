// Diagnostic operations: direction residuals, the iterate script and the
// warnings about values that must be zero.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "Quorvex.h"
#include "dense_problem.h"

namespace {

using namespace testprob;

TEST(Diagnostics, NewtonCheckAfterNewtonDirectionIsNearZero) {
    Built bp;
    build(random_lp(2, false, 3), bp);
    Quorvex& p = bp.p;
    p.type_comp_dy = Quorvex::FULL_CHOL;
    p.type_direction = Quorvex::NEWTON;
    prepare_first_iteration(p);
    p.min_Newton_direction();
    // Capture starts only after the direction is computed, so the text holds the check's output
    // alone and the test at position 0 below can hold.
    testing::internal::CaptureStdout();
    p.min_check_Newton_direction_is_correct();
    const std::string out = testing::internal::GetCapturedStdout();
    // rfind with position 0 can match only at the very start, so a result of 0 means the output
    // begins with this text.
    EXPECT_EQ(out.rfind("Equations 1: A'dy-Hdx+dz-dw= rc \n   residual 0= ", 0), 0u);
    EXPECT_NE(out.find("Equations 2: Adx= rb \n"), std::string::npos);
    EXPECT_NE(out.find("Equations 3: Zdx+Xdz= rxz \n"), std::string::npos);
    EXPECT_NE(out.find("Equations 4: -Wdx+Sdw= rsw \n"), std::string::npos);
    EXPECT_EQ(out.find("(large)"), std::string::npos);
    const size_t pos = out.find(" Norm error= ");
    ASSERT_NE(pos, std::string::npos);
    // The label " Norm error= " is 13 characters long, so the number to parse starts at pos + 13.
    EXPECT_LT(std::stod(out.substr(pos + 13)), 1e-6);
}

// With a zero direction every residual is minus its right-hand side.
TEST(Diagnostics, ResidualFormatAndLargeMark) {
    DenseProblem d = linked_lp(false);
    Built bp;
    build(d, bp);
    Quorvex& p = bp.p;
    p.type_comp_dy = Quorvex::FULL_CHOL;
    p.type_direction = Quorvex::NEWTON;
    prepare_first_iteration(p);
    // Direction and right-hand sides are both cleared, so the two rxz entries set below are the
    // only nonzero residuals and fix the norm exactly.
    for (int j = 0; j < p.numVars; ++j) {
        p.dx[j] = p.dz[j] = p.dw[j] = 0.0;
        p.rc[j] = p.rxz[j] = p.rsw[j] = 0.0;
    }
    for (int i = 0; i < p.numCons; ++i) p.dy[i] = p.rb[i] = 0.0;
    p.rxz[0] = -0.1;  // residual exactly 0.1: not large
    p.rxz[1] = -0.25;
    testing::internal::CaptureStdout();
    p.min_check_Newton_direction_is_correct();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Equations 3: Zdx+Xdz= rxz \n   residual 0= 0.100000\n"
                       "   residual 1= 0.250000 (large)\n   residual 2= 0.000000\n"),
              std::string::npos)
        << out;
    // The norm runs over the residuals of all equations: sqrt(0.1^2 + 0.25^2) = sqrt(0.0725) =
    // 0.269258.
    EXPECT_NE(out.find(" Norm error= 0.269258\n"), std::string::npos) << out;
}

TEST(Diagnostics, WriteVariablesScript) {
    DenseProblem d;
    d.k = 1;
    d.m = 1;
    d.n = 2;
    d.Nd = {{1, 1}};
    d.c = {1, 2};
    d.u = {10, 10};
    d.rhs = {1};
    Built bp;
    build(d, bp);
    Quorvex& p = bp.p;
    p.fit_start = false;  // the values of the simple start
    prepare_first_iteration(p);
    p.IPit = 3;
    p.min_debug_write_variables();
    // The name is relative, so the script is looked for in the working directory of the test run.
    std::ifstream in("debugM2.m");
    std::stringstream ss;
    ss << in.rdbuf();
    // Each row of xzw2 is x, z, w of one variable. With y = 0 the values meet z - w = c: 101 - 100
    // = 1 and 102 - 100 = 2.
    EXPECT_EQ(ss.str(),
              "it= 3;\nxzw2= [5\t101\t100\n5\t102\t100\n];\ny2= [0\n];\n");
}

TEST(Diagnostics, WarningsOnlyForNonzeroValues) {
    Built bp;
    build(random_lp(2, false, 3), bp);
    Quorvex& p = bp.p;
    prepare_first_iteration(p);
    testing::internal::CaptureStdout();
    p.min_debug_variables_of_inactivelnk();
    p.min_debug_variables_without_ub();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // deactivate linking row 1 leaving a nonzero x on its slack
    p.active_lnk[1] = false;
    // The flag and the list both record the inactive rows, so they are changed together.
    p.inactive_lnk_list[p.num_inactive_lnk++] = 1;
    // Linking row 1 has its slack after the block variables and its constraint after the block
    // rows, hence two different indices.
    const int j = p.numBlockVars + 1, i = p.numBlockCons + 1;
    for (double* v : {p.x, p.z, p.w, p.s, p.Theta, p.dx, p.dz, p.dw, p.rxz, p.rsw, p.dxdz,
                      p.dsdw, p.rc, p.r, p.Aty})
        v[j] = 0.0;
    for (double* v : {p.y, p.dy, p.rb, p.rhsdy}) v[i] = 0.0;
    // rhspcg is indexed by the linking row itself, not by the constraint index i.
    p.rhspcg[1] = 0.0;
    // Set after the clearing above, so exactly one variable value and one row value are left to be
    // reported.
    p.x[j] = 2.5;
    p.rb[i] = -1.0;
    testing::internal::CaptureStdout();
    p.min_debug_variables_of_inactivelnk();
    // The number after "i=" is a variable index for x but a constraint index for rb.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Warning: Inactive 1 i=" + std::to_string(j) + " x[i]= 2.5\n" +
                  "Warning: Inactive 1 i=" + std::to_string(i) + " rb[i]= -1\n");
}

}  // namespace
