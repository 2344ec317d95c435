// Lifecycle of the problem object and the option defaults.
#include <gtest/gtest.h>

#include "Quorvex.h"

namespace {

// A LINEAR problem is the starting type. The -1.0 values mark quantities not measured yet, which a
// real measurement can't be mistaken for: a cosine or an angle is at least 0.
TEST(QuorvexLifecycle, NewObjectIsEmptyWithDefaults) {
    Quorvex p;
    EXPECT_EQ(p.numBlocks, 0);
    EXPECT_EQ(p.numVars, 0);
    EXPECT_EQ(p.numCons, 0);
    EXPECT_EQ(p.IPit, 0);
    EXPECT_EQ(p.CGit_total, 0);
    EXPECT_EQ(p.primal_obj, 0.0);
    EXPECT_EQ(p.dual_obj, 0.0);
    EXPECT_EQ(p.wall_time, -1.0);
    EXPECT_EQ(p.specrad, -1.0);
    EXPECT_EQ(p.princ_cos, -1.0);
    EXPECT_EQ(p.princ_angle, -1.0);
    EXPECT_EQ(p.threads_used, 1);
    EXPECT_EQ(p.fobj, nullptr);
    EXPECT_TRUE(p.instdForm);
    EXPECT_TRUE(p.initialized);
    EXPECT_FALSE(p.ownsBlocks);
    EXPECT_EQ(p.stdForm, nullptr);
    EXPECT_EQ(p.typeobj, Quorvex::LINEAR);
}

// Exact equality is intended for the doubles: each default and its expected value are the same
// literal, so no rounding separates them. The -1.0 of init_pcgtol is a placeholder that
// min_initializations replaces by a tolerance depending on the problem type.
TEST(QuorvexLifecycle, OptionDefaults) {
    Quorvex p;
    struct DoubleOpt { const char* name; double value; double expected; };
    const DoubleOpt doubles[] = {
        {"inf", p.inf, 1e128},
        {"optim_gap", p.optim_gap, 1e-6},
        {"optim_pfeas", p.optim_pfeas, 1e-6},
        {"optim_dfeas", p.optim_dfeas, 1e-6},
        {"init_pcgtol", p.init_pcgtol, -1.0},
        {"min_pcgtol", p.min_pcgtol, 1e-8},
        {"red_pcgtol", p.red_pcgtol, 0.95},
        {"gap_changeChol", p.gap_changeChol, 0.0},
        {"factor_reg", p.factor_reg, 1e-6},
        {"rho", p.rho, 0.995},
        {"sigma", p.sigma, 0.1},
        {"threshold_angle", p.threshold_angle, 0.098175},
        {"threshold_specrad", p.threshold_specrad, 0.95},
    };
    for (const DoubleOpt& o : doubles) EXPECT_EQ(o.value, o.expected) << o.name;
    // Flags and enumerators convert to int, so one table covers integers, booleans and choices
    // alike.
    struct IntOpt { const char* name; int value; int expected; };
    const IntOpt ints[] = {
        {"maxiter", p.maxiter, 200},
        {"output_freq", p.output_freq, 1},
        {"output", p.output, Quorvex::SCREEN},
        {"m_pw_prec", p.m_pw_prec, 1},
        {"show_specrad", p.show_specrad, 0},
        {"show_princ_angles", p.show_princ_angles, 0},
        {"zero_pivots", p.zero_pivots, 2147483647},
        {"show_zero_pivots", p.show_zero_pivots, 0},
        {"stop_if_PCG_fails", p.stop_if_PCG_fails, 0},
        {"it_Theta0PWRS", p.it_Theta0PWRS, 3},
        {"type_comp_angle", p.type_comp_angle, Quorvex::LINEARCOMB},
        {"type_comp_dy", p.type_comp_dy, Quorvex::CHOL_PWRS_PCG},
        {"type_direction", p.type_direction, Quorvex::AUTOMATIC},
        {"type_start_point", p.type_start_point, Quorvex::SIMPLE},
        {"type_reg", p.type_reg, Quorvex::NO_REG},
        {"deactivateLnk", p.deactivateLnk, 1},
        {"freevars", p.freevars, Quorvex::REGULARIZE},
        {"threads", p.threads, 1},
    };
    for (const IntOpt& o : ints) EXPECT_EQ(o.value, o.expected) << o.name;
}

// Three ownership cases: borrowed blocks, owned blocks, and a standard-form record that the object
// must let go of without deleting.
TEST(QuorvexLifecycle, FreeMemoryTwiceAndOwnership) {
    MatrixQuorvex blocks[2];
    {
        Quorvex p;
        p.N = blocks;
        // Both pointers refer to one automatic array, so a delete[] on either would be undefined
        // behaviour.
        p.L = blocks + 1;
        p.u = new double[3];
        p.stdForm = new StdForm();
        p.varNames = new std::string[2];
        p.active_lnk = new bool[2];
        p.x = new double[3];
        p.Theta0 = new MatrixQuorvex(1);
        p.free_memory();
        // The second call finds the pointers already null; without that reset it would delete the
        // same storage twice.
        p.free_memory();
        EXPECT_EQ(p.N, blocks);  // not owned: untouched
        EXPECT_EQ(p.L, blocks + 1);
        EXPECT_EQ(p.stdForm, nullptr);
        EXPECT_EQ(p.u, nullptr);
        EXPECT_EQ(p.x, nullptr);
        EXPECT_EQ(p.Theta0, nullptr);
    }
    Quorvex owner;
    // With the flag set, free_memory deletes both arrays, so they must come from new[].
    owner.ownsBlocks = true;
    owner.N = new MatrixQuorvex[3];
    owner.L = new MatrixQuorvex[1];
    owner.free_memory();
    EXPECT_EQ(owner.N, nullptr);
    EXPECT_EQ(owner.L, nullptr);
    EXPECT_TRUE(owner.ownsBlocks);

    Quorvex keep;
    // Declared after keep, record is destroyed before it. The detached pointer therefore matters:
    // otherwise keep would still hold the address of a dead object when its own destructor runs.
    StdForm record;
    keep.keepStdForm = true;
    keep.stdForm = &record;
    keep.free_memory();  // detached, not destroyed
    EXPECT_EQ(keep.stdForm, nullptr);
}

TEST(QuorvexLifecycle, SetDefaultsMinimize) {
    Quorvex p;
    // Values away from the defaults come first, so that a restored option can be told from one
    // never touched.
    p.maxiter = 3;
    p.type_comp_dy = Quorvex::FULL_CHOL;
    p.threads = 8;
    p.set_defaults_minimize();
    EXPECT_EQ(p.maxiter, 200);
    EXPECT_EQ(p.type_comp_dy, Quorvex::CHOL_PWRS_PCG);
    EXPECT_EQ(p.init_pcgtol, 0.01);
    EXPECT_EQ(p.threads, 8);  // not one of the solver defaults it restores
    // The starting tolerance is chosen anew from typeobj on each call: the 0.01 left by the LINEAR
    // call becomes 0.001, not kept as if the user had set it.
    p.typeobj = Quorvex::QUADRATIC;
    p.set_defaults_minimize();
    EXPECT_EQ(p.init_pcgtol, 0.001);
}

}  // namespace
