// Free variables kept free under the default REGULARIZE treatment, in
// badly scaled problems. Their scaling Θ must stay large against the other
// variables' scalings as mu falls, and must not swamp the rows of A Θ Aᵀ
// when their column has large entries. Each problem is a general-form
// instance whose optimum was computed by two independent solvers (an LP
// simplex code, and for the QP an interior-point code and a barrier code
// that agree); the solve must converge with both normal-equation methods to
// that objective, with the solution mapped back (stdForm->xOrig) inside the
// untransformed bounds and rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Quorvex.h"
#include "dense_problem.h"

namespace {

const double INF = 1e128;

using Instance = testprob::GeneralProblem;

// Largest violation of the untransformed bounds and rows at x, each
// relative to 1 + |bound or side|.
double violation(const Instance& t, const double* x) {
    const int nb = t.k * t.n, mb = t.k * t.m;
    double worst = 0.0;
    auto chk = [&](double v, double lo, double hi) {
        if (lo != -INF) worst = std::max(worst, (lo - v) / (1.0 + std::fabs(lo)));
        if (hi != INF) worst = std::max(worst, (v - hi) / (1.0 + std::fabs(hi)));
    };
    for (int j = 0; j < nb + t.links; ++j) chk(x[j], t.l[j], t.u[j]);
    for (int b = 0; b < t.k; ++b)
        for (int i = 0; i < t.m; ++i) {
            double v = 0.0;
            for (int j = 0; j < t.n; ++j) v += t.N[b][i * t.n + j] * x[b * t.n + j];
            chk(v, t.lhs[b * t.m + i], t.rhs[b * t.m + i]);
        }
    for (int i = 0; i < t.links; ++i) {
        double v = x[nb + i];
        for (int b = 0; b < t.k; ++b)
            for (int j = 0; j < t.n; ++j) v += t.L[b][i * t.n + j] * x[b * t.n + j];
        chk(v, t.lhs[mb + i], t.rhs[mb + i]);
    }
    return worst;
}

double objective(const Instance& t, const double* x) {
    double f = 0.0;
    for (size_t j = 0; j < t.c.size(); ++j) {
        f += t.c[j] * x[j];
        if (!t.q.empty()) f += 0.5 * t.q[j] * x[j] * x[j];
    }
    return f;
}

// Two blocks with linking rows; several free variables whose optimal
// values lie far from the starting point. With their scaling held at 1e8
// they become the stiffest variables once mu is small, and the gap stalls
// until the iteration limit.
Instance far_free_variables() {
    Instance t;
    t.name = "far free variables";
    t.k = 2, t.m = 3, t.n = 6, t.links = 2;
    t.N = {{
            82.660415257177704, 0, -244.83020312533873, 0, 0, 0, -67.998320105834395,
            2038.4113008585048, 296.40966909718344, 606.68710568086965, 0, 0, 0, 0,
            9.9618527527499658, 57.126048159935074, 0, 0},
         {
            94.998844293810606, 1664.9493661605884, 216.15972784716899, 0, 0, 0, 0,
            -2089.4297736994918, 0, 0, -0.79113018216353959, 0, 0, 82.143943248693716,
            11.277007247849516, 0, 0.02141717040126714, 0.095573167996231501}};
    t.L = {{
            0, 0, 0, 0, 0, 0.078483084637647013, 0.99049309864989799, 5.2389755933144952,
            1.7241542780453636, 5.6469110883581575, 0, -0.017262246132290153},
         {
            0, -46.549468118264706, -3.1106659145634463, 29.040624705110087,
            -0.0091086444832560245, 0, -0.310820547712644, 16.561393020470508,
            -2.2538227519930345, 0, 0.0020982784806132465, 0}};
    t.c = {
            82.242109961096517, -1576.1231488334679, -314.16904625619378, -450.82196884399508,
            -0.26557267768013076, 0.020930402370333057, 0, -54.397335483352663,
            -6.5931747202075988, 7.7544436075737551, -5.0631112846010753, -0.0488467918055112,
            -0.26433437233737761, 0};
    t.l = {
            0.66052100301199668, -INF, 0.05989540514083163, -INF, -114.72325074888782, -INF, -INF,
            -0.051418556880610672, -0.19935137069656036, 0.034873428436662211, 47.782357257542166,
            -6.2936683428136639, -INF, -2.2492078740575061};
    t.u = {
            1.7579736561734194, 0.04545900473405922, 0.05989540514083163, -0.061854018555641536,
            -84.513542483474851, INF, INF, -0.0023107062060305924, -0.062791683654290303, INF,
            47.782357257542166, 22.359341921072804, -4.2526109776279872, 0.40569302137539154};
    t.lhs = {
            75.080991443382601, -44.924721619916085, -6.3385652880473504, -INF,
            -9.2127220205130964, -2.084883262897578, -3.3623789283716836, -0.62591950039601807};
    t.rhs = {
            75.080991443382601, -44.924721619916085, -1.7770842364125383, INF, INF,
            -2.084883262897578, -3.3623789283716836, -0.62301911255919418};
    t.fopt = -156.78115728253633;
    return t;
}

// One block of a QP with a regularized free variable (variable 5) whose
// column holds entries of order 1e3: a scaling of 1e8 on it swamps the
// other terms of its rows in A Θ Aᵀ, those rows are lost to replaced
// pivots, and the iterate never becomes feasible.
Instance large_free_column() {
    Instance t;
    t.name = "large free column";
    t.type = Quorvex::QUADRATIC;
    t.k = 1, t.m = 6, t.n = 13;
    t.N = {{
            6.2402691383618638, 0, 2822.3723648188775, 159.82318449000795, 0, 3723.4039081252286,
            0, 4.1047600426242559, 0, -268.11927234141746, 0, 0, 0, 0, -179.08934919854005,
            -26.327627382285339, 2.2475380146090131, 0.13930737107289304, 0, 0,
            0.16240841250132643, 2.559526534754744, 5.9310007433016345, 0, 0.10314946003275308,
            158.04115793351781, 0.0010837335839875733, -1.5291940629701775, 0.63793715077956503,
            0, 0, -3.0977166474770557, -4.4115437330388545, 0, 0.02832239694464227,
            0.18424801177113778, 0.0013211874784428688, 0.0013777275420809539, 0,
            -1.2774948435151663, -6726.7994470727335, -984.28723158311641, 79.154892208433779,
            -1.8972113773603667, 0, 0, 0, 0, 168.41535639870645, 0, 0, 0, 0, 0,
            1.8179843887630813, 0, 0.0019662215444371436, -3.1209428144485756, 5.320545251070337,
            0, 0.1280419729728228, 0, 0.0013679749322824486, 0, 4.505608501421893, 0, 0,
            237.36898289243646, 21.110095679457618, 1.7022158232797413, -2439.0953391917365,
            2516.4735776608291, 3.3119979440529188, 32.139258471314278, 105.42702077894192,
            -0.94056585546025206, 0, 0}};
    t.c = {
            5578.0553149177558, 2125393.1056358381, 311148.41596059984, -25012.912725578368,
            599.51799920249243, -552.40768832381934, -786.69902797346674, 0, 134.91519388087337,
            -53219.269684205246, 5214.3850959905985, -9485.4248106565137, 0};
    t.q = {
            0, 0.057816918987803487, 0.61970693451062475, 64.582761097637643, 47185.825293588328,
            0, 0.0062761116883758529, 19422.275886890282, 12.142785471294834, 27.828125675881942,
            0, 362185.95364783308, 0};
    t.l = {
            11.077625873408273, 0.0052110594602217839, 0.22122241219874164, -INF,
            -22.980099841867872, -INF, -INF, -17.973045452035876, 1.2228573554112721, -INF,
            -96.956545174856643, 25.441824581369701, 0.085141825585253142};
    t.u = {
            11.077625873408273, 0.091266151553749772, 0.22122241219874164, INF,
            54.023333584926064, INF, INF, 60.052490006025344, INF, 1.1437599089065751,
            -96.956545174856643, 25.441824581369701, 0.21583617079647141};
    t.lhs = {
            9.7278524476705002, 14.431938853883469, 0.097903175208064658, -713.29575230072419,
            1.3990211841012012, 587.95102736411775};
    t.rhs = {
            43.554579766283254, 14.431938853883469, 0.097903175208064658, -713.29575230072419,
            1.3990211841012012, 587.95102736411775};
    t.fopt = 125364065.42315809;
    return t;
}

// Both normal-equation methods converge to the optimum, with the point
// mapped back feasible.
void expect_optimum(const Instance& t) {
    for (Quorvex::TYPE_COMP_DY method : {Quorvex::FULL_CHOL, Quorvex::CHOL_PWRS_PCG}) {
        SCOPED_TRACE(method == Quorvex::FULL_CHOL ? "full Cholesky" : "block method");
        testprob::BuiltGeneral s;
        testprob::build_general(t, s);
        s.p.type_comp_dy = method;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = s.p.minimize();
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(status, 0);
        ASSERT_NE(s.p.stdForm, nullptr);
        const double* x = s.p.stdForm->xOrig;
        EXPECT_NEAR(objective(t, x), t.fopt, 1e-6 * std::fabs(t.fopt));
        EXPECT_NEAR(s.p.primal_obj + s.p.stdForm->objConstant, t.fopt, 1e-6 * std::fabs(t.fopt));
        EXPECT_LE(violation(t, x), 1e-6);
    }
}

TEST(FreeVariableScaling, FreeVariablesFarFromTheStartConverge) {
    expect_optimum(far_free_variables());
}

TEST(FreeVariableScaling, LargeFreeColumnKeepsItsRows) { expect_optimum(large_free_column()); }

}  // namespace
