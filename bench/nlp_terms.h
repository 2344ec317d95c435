// The objective terms of bench_nlp's separable problems, shared by the
// bench and its Ipopt peer (bench/peers/ipopt_nlp) so that both evaluate the
// same functions: g(v) and its first two derivatives for a term of kind
// L (v), Q ((v - a)^2 / 2), E (exp(a v)), C (cosh(a (v - b))), F ((v - a)^4)
// and X (v log v, NaN below 0). Header only, no library code.
#ifndef QUORVEX_BENCH_NLP_TERMS_H
#define QUORVEX_BENCH_NLP_TERMS_H

#include <cmath>

namespace nlpterms {

inline void term_g(char kind, double a, double b, double v, double& g0, double& g1,
                   double& g2) {
    g0 = g1 = g2 = 0.0;
    switch (kind) {
        case 'L': g0 = v, g1 = 1; break;
        case 'Q': g0 = 0.5 * (v - a) * (v - a), g1 = v - a, g2 = 1; break;
        case 'E': {
            const double e = std::exp(a * v);
            g0 = e, g1 = a * e, g2 = a * a * e;
            break;
        }
        case 'C': {
            const double d = a * (v - b);
            g0 = std::cosh(d), g1 = a * std::sinh(d), g2 = a * a * std::cosh(d);
            break;
        }
        case 'F': {
            const double d = v - a;
            g0 = d * d * d * d, g1 = 4 * d * d * d, g2 = 12 * d * d;
            break;
        }
        default:  // X
            g0 = v > 0 ? v * std::log(v) : v == 0 ? 0.0 : NAN;
            g1 = std::log(v) + 1.0;
            g2 = 1.0 / v;
            break;
    }
}

// A kind the side file may name.
inline bool known_kind(char kind) {
    return kind == 'L' || kind == 'Q' || kind == 'E' || kind == 'C' || kind == 'F' ||
           kind == 'X';
}

}  // namespace nlpterms

#endif
