// Texts of the iteration log: header, iteration line and banner.
#include <gtest/gtest.h>

#include <string>

#include "Quorvex.h"

namespace {

// Compared character for character in the exact-match tests, so a separator line of any other
// length fails them.
const std::string kDash = std::string(104, '-') + "\n";

// Two unshared 3-row blocks whose factors have 5 matrix and 6 factor
// entries each (lower triangle with diagonal), no linking rows.
struct LogFixture : ::testing::Test {
    // Members are destroyed in reverse order of declaration, so p goes first, while blocks and d
    // still exist.
    MatrixQuorvex blocks[2];
    MatrixQuorvex d;
    Quorvex p;

    void SetUp() override {
        for (MatrixQuorvex& b : blocks) {
            b.m = 3;
            b.n = 4;
            // Counts include the 3 diagonal entries, which the log leaves out: 5 - 3 = 2 and 6 - 3
            // = 3 per block.
            b.chol.nnz = 5;
            b.chol.nnz_L = 6;
        }
        p.N = blocks;
        p.numBlocks = 2;
        // Totals over both blocks, set by hand to agree with them: 2 * 4 variables and 2 * 3
        // constraints. The bound counts 7 + 1 must also add up to 8.
        p.numBlockVars = 8;
        p.numBlockCons = 6;
        p.num_no_ub = 7;
        p.num_ub = 1;
        p.D = &d;  // 0 x 0: no linking rows
    }
    // N and D point at fixture members, not heap objects, so p has to let go of them before its
    // destructor runs.
    void TearDown() override {
        p.N = nullptr;
        p.D = nullptr;
    }
};

TEST_F(LogFixture, HeaderWithUnsharedBlocks) {
    testing::internal::CaptureStdout();
    p.min_write_problem_information();
    const std::string out = testing::internal::GetCapturedStdout();
    // Off-diagonals are summed over the blocks: 2 * 2 = 4 before and 2 * 3 = 6 after
    // factorization. Fill-in is relative to the factor, (6 - 4) / 6 = 33.3%. A block of order 3
    // has 3 places below the diagonal, which gives densities 2 / 3 = 66.7% and 3 / 3 = 100.0%. The
    // empty D must yield zeros, not a division by zero.
    const std::string expected =
        kDash +
        "number of threads= 1\n"
        "all-block variables= 8    all-block constraints= 6    blocks= 2   linking "
        "constraints= 0\n"
        "objective is linear\n"
        "no regularization \n"
        "Cholesky solver: Ng-Peyton Sprsblkllt\n"
        "constraints= 6    variables= 8 (7 lower, 1 lower and upper, 0 free)\n"
        "linking constraints initially inactive= 0\n"
        "type of direction: automatic\n"
        "computation direction dy: power series PCG + Cholesky\n"
        "subnonz(kN*kN)= 4             subnonz(kR*kR)= 6                fill-in= 33.3%\n"
        "density(kN*kN)= 66.7%         density(kR*kR)= 100.0%\n"
        "subnonz(D)= 0               subnonz(R*R)= 0                 fill-in=  0.0%\n"
        "density(D)=  0.0%           density(R*R)=  0.0%\n" +
        kDash +
        "Iter    mu      Primal Obj.   P. Infeas  Dual Obj.     D. Infeas   Gap     CGit    dy\n" +
        kDash;
    EXPECT_EQ(out, expected);
}

TEST_F(LogFixture, HeaderVariantsSharedFullCholOptionalColumns) {
    // With a shared block the header gives the size of one block, 4 variables and 3 constraints,
    // instead of the totals 8 and 6.
    p.sameN = true;
    p.typeobj = Quorvex::QUADRATIC;
    p.type_reg = Quorvex::QUAD_REG;
    p.type_direction = Quorvex::NEWTON;
    p.type_comp_dy = Quorvex::FULL_CHOL;
    p.show_specrad = true;
    p.show_princ_angles = true;
    p.threads_used = 4;
    MatrixQuorvex full;
    full.m = 1;  // order 1: h = 0, densities divided by 1
    full.chol.nnz = 1;
    full.chol.nnz_L = 1;
    p.A = &full;
    testing::internal::CaptureStdout();
    p.min_write_problem_information();
    const std::string out = testing::internal::GetCapturedStdout();
    // full is local and p outlives it, so the pointer is cleared before the test returns.
    p.A = nullptr;
    EXPECT_NE(out.find("number of threads= 4\n"), std::string::npos);
    EXPECT_NE(out.find("block variables= 4    block constraints= 3    blocks= 2"),
              std::string::npos);
    EXPECT_NE(out.find("objective is quadratic\n"), std::string::npos);
    EXPECT_NE(out.find("quadratic regularization \t\t factor_reg= 1e-06\n"), std::string::npos);
    EXPECT_NE(out.find("type of direction: Newton\n"), std::string::npos);
    EXPECT_NE(out.find("computation direction dy: full Cholesky \n"), std::string::npos);
    // In full Cholesky mode the A*A label takes the place of D. The single diagonal entry leaves 1
    // - 1 = 0 off-diagonals.
    EXPECT_NE(out.find("subnonz(A*A)= 0             subnonz(R*R)= 0                "
                       "fill-in=  0.0%\n"),
              std::string::npos);
    EXPECT_NE(out.find("density(A*A)=  0.0%         density(R*R)=  0.0%\n"), std::string::npos);
    EXPECT_NE(out.find("CGit    dy   SpecRad   PrcAng\n"), std::string::npos);
}

TEST_F(LogFixture, IterationLines) {
    struct Case {
        Quorvex::TYPE_COMP_DY method;
        bool specrad_col, angle_col;
        double specrad, angle;
        int zero_pivots_found;
        bool show_zero;
        const char* expected;
    };
    // The value -1 in an enabled column prints as blanks. The pivot line needs both a nonzero
    // count and show_zero: the third case has 2 pivots but the flag off, the last has the flag on
    // but no pivots. HYBRID_PCG prints no method tag.
    const Case cases[] = {
        {Quorvex::CHOL_PWRS_PCG, false, false, -1, -1, 0, false,
         "3    1.00e-02   1.500000e+00  2.00e-03  -2.500000e+00  3.00e-04  4.00e-05    12  PWRS\n"},
        {Quorvex::FULL_CHOL, true, true, -1, -1, 2, true,
         "3    1.00e-02   1.500000e+00  2.00e-03  -2.500000e+00  3.00e-04  4.00e-05    12  CHOL"
         "                  \nNumber of zero pivots in Cholesky factorization: 2\n"},
        {Quorvex::CHOL_THETA0_PCG, true, true, 0.5, 0.25, 2, false,
         "3    1.00e-02   1.500000e+00  2.00e-03  -2.500000e+00  3.00e-04  4.00e-05    12  THT0"
         "    0.5000   0.2500\n"},
        {Quorvex::HYBRID_PCG, false, false, -1, -1, 0, true,
         "3    1.00e-02   1.500000e+00  2.00e-03  -2.500000e+00  3.00e-04  4.00e-05    12 \n"},
    };
    for (const Case& c : cases) {
        // One p serves all cases, because SetUp runs once per test and not per pass, so whatever a
        // case varies is assigned again here.
        p.IPit = 3;
        p.mu = 0.01;
        p.primal_obj = 1.5;
        p.dual_obj = -2.5;
        p.p_infeas = 2e-3;
        p.d_infeas = 3e-4;
        p.gap = 4e-5;
        p.CGit = 12;
        p.current_comp_dy = c.method;
        p.show_specrad = c.specrad_col;
        p.show_princ_angles = c.angle_col;
        p.specrad = c.specrad;
        p.princ_angle = c.angle;
        p.zero_pivots_found = c.zero_pivots_found;
        p.show_zero_pivots = c.show_zero;
        testing::internal::CaptureStdout();
        p.min_write_current_point_info();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected);
    }
}

TEST_F(LogFixture, IterationLineAddsObjectiveConstant) {
    StdForm* record = new StdForm();
    record->objConstant = 10.0;
    p.stdForm = record;  // owned and released by p
    // The constant is added to both objectives on output: 1 + 10 prints as 1.100000e+01 and 2 + 10
    // as 1.200000e+01.
    p.primal_obj = 1.0;
    p.dual_obj = 2.0;
    testing::internal::CaptureStdout();
    p.min_write_current_point_info();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("1.100000e+01"), std::string::npos) << out;
    EXPECT_NE(out.find("1.200000e+01"), std::string::npos) << out;
}

// type_comp_dy keeps its default here, yet the banner names full Cholesky. The counts come from
// the one matrix A and are not multiplied by numBlocks: 5 - 3 = 2, 6 - 3 = 3, fill-in (3 - 2) / 3.
TEST_F(LogFixture, FullCholBanner) {
    MatrixQuorvex full;
    full.m = 3;
    full.chol.nnz = 5;
    full.chol.nnz_L = 6;
    p.A = &full;
    testing::internal::CaptureStdout();
    p.min_write_fullchol_banner();
    const std::string out = testing::internal::GetCapturedStdout();
    p.A = nullptr;
    EXPECT_EQ(out, kDash +
                       "computation direction dy: full Cholesky \n"
                       "subnonz(A*A)= 2             subnonz(R*R)= 3                "
                       "fill-in= 33.3%\n"
                       "density(A*A)= 66.7%         density(R*R)= 100.0%\n" +
                       kDash);
}

// The move away from the conjugate gradient names the rule that fired:
// the gap rule keeps its text, each stall rule has its own.
TEST_F(LogFixture, SwitchMessageNamesItsRule) {
    p.gap_changeChol = 1e-4;
    // The gap is well above gap_changeChol, yet the gap rule's text is still expected: the message
    // follows the stall argument and does not test the gap again. Gap and infeasibility differ so
    // that printing the wrong one shows up.
    p.gap = 0.0153;
    p.p_infeas = 0.25;
    const struct {
        // dense selects the method being switched to, stall selects the reason after the colon.
        bool dense;
        int stall;
        const char* text;
    } cases[] = {
        {false, Quorvex::NOT_STALLED, "switching to full CHOL: gap < 0.0001\n"},
        {true, Quorvex::NOT_STALLED, "switching to dense Schur complement: gap < 0.0001\n"},
        {false, Quorvex::STALL_GAP_RISES,
         "switching to full CHOL: stalled, the gap rose to 0.0153\n"},
        {true, Quorvex::STALL_INFEASIBLE,
         "switching to dense Schur complement: stalled, P. Infeas 0.25 stays above its target\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        p.min_write_switch_message(c.dense, c.stall);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text);
    }
}

}  // namespace
