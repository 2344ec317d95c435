// The standard-form record: lifecycle and the maps between the untransformed
// and the transformed numbering of the variables.
//
// Every map walks the untransformed index k, the transformed position t and
// the record list together: a record of a new variable (origIndex -1) at t
// makes the walk skip t; a record whose origIndex is k applies its type to
// the pair (k, t); any other pair maps one to one. A record with stdIndex -1
// (a linking slack dropped with its free row) consumes k without a position.
// A LINKING slack is recomputed from its row once the block variables are
// known (they precede every slack).
#include "StdForm.h"

#include <algorithm>
#include <cmath>

#include "ExceptionQuorvex.h"

StdForm::StdForm()
    : nOrig(0), nStd(0), mStd(0), numTransforms(0), origIndex(nullptr), stdIndex(nullptr),
      transforms(nullptr), objConstant(0.0), removedCons(nullptr), xOrig(nullptr),
      yOrig(nullptr), gradOrig(nullptr), hessOrig(nullptr), zOrig(nullptr), wOrig(nullptr),
      fobjOrig(nullptr) {}

StdForm::~StdForm() {
    delete[] origIndex;
    delete[] stdIndex;
    delete[] transforms;
    delete removedCons;
    delete[] xOrig;
    delete[] yOrig;
    delete[] gradOrig;
    delete[] hessOrig;
    delete[] zOrig;
    delete[] wOrig;
}

namespace {

// Calls visit(t, k, rec) for every transformed position t, with k the
// untransformed variable at t (-1 for a new variable) and rec the record at
// t (nullptr when none); and visit(-1, k, rec) for every removed variable k.
template <class Visit>
void walk(const StdForm& sf, Visit visit) {
    int k = 0;
    int ri = 0;
    auto removed = [&]() {
        while (ri < sf.numTransforms && sf.stdIndex[ri] < 0 && sf.origIndex[ri] == k) {
            visit(-1, k, &sf.transforms[ri]);
            ++k;
            ++ri;
        }
    };
    for (int t = 0; t < sf.nStd; ++t) {
        removed();
        const StdForm::Transform* rec = nullptr;
        int orig = k;
        if (ri < sf.numTransforms && sf.stdIndex[ri] == t) {
            rec = &sf.transforms[ri];
            orig = sf.origIndex[ri];
            ++ri;
        }
        visit(t, orig, rec);
        if (orig >= 0) ++k;
    }
    removed();
}

void ensure(double*& p, int len) {
    if (p == nullptr) p = new double[std::max(0, len)];
}

// Row activity a = sum vals * x[cols] of a linking slack's row.
double activity(const StdForm::LinkingSlack& e, const double* x) {
    double a = 0.0;
    for (size_t p = 0; p < e.cols.size(); ++p) a += e.vals[p] * x[e.cols[p]];
    return a;
}

// The slack value nearest to 0 that keeps lo <= a + s <= up and
// ls <= s <= us (infinite sides and bounds are stored as IEEE infinities);
// when a leaves no such value (a point outside the row's range), the
// midpoint of the two ends, kept within the slack's own bounds.
double slack_value(const StdForm::LinkingSlack& e, double a) {
    const double low = std::max(e.ls, e.lo - a);
    const double high = std::min(e.us, e.up - a);
    if (low > high) return std::min(std::max(0.5 * (low + high), e.ls), e.us);
    return std::min(std::max(0.0, low), high);
}

}  // namespace

void StdForm::transformed_to_original_primal_variables(double* x) {
    ensure(xOrig, nOrig);
    walk(*this, [&](int t, int k, const Transform* rec) {
        if (k < 0) return;
        if (t < 0) {  // removed slack (its LINKING entry sets it below)
            xOrig[k] = 0.0;
            return;
        }
        if (rec == nullptr) {
            xOrig[k] = x[t];
            return;
        }
        switch (rec->type) {
            case SHIFTED: xOrig[k] = x[t] + rec->value; break;
            case REFLECTED: xOrig[k] = rec->value - x[t]; break;
            case SPLIT_PLUS: xOrig[k] = x[t] - x[rec->index]; break;
            default: xOrig[k] = x[t]; break;
        }
    });
    for (const LinkingSlack& e : linkingSlacks)
        xOrig[e.var] = slack_value(e, activity(e, xOrig));
}

void StdForm::fobj_stdform(int, double* x, double& f, double* grad, double* hess, void* data) {
    transformed_to_original_primal_variables(x);
    ensure(gradOrig, nOrig);
    ensure(hessOrig, nOrig);
    fobjOrig(nOrig, xOrig, f, gradOrig, hessOrig, data);
    walk(*this, [&](int t, int k, const Transform* rec) {
        if (t < 0) return;  // removed slack
        const int type = rec ? rec->type : -1;
        switch (type) {
            case -1:
            case SHIFTED:
                grad[t] = gradOrig[k];
                hess[t] = hessOrig[k];
                break;
            case REFLECTED:
                grad[t] = -gradOrig[k];
                hess[t] = hessOrig[k];
                break;
            case SPLIT_PLUS:
                if (!(hessOrig[k] == 0.0)) QUORVEX_THROW(ERR_SPLIT_VAR_HESSIAN, "StdForm");
                grad[t] = gradOrig[k];
                hess[t] = 0.0;
                grad[rec->index] = -gradOrig[k];
                hess[rec->index] = 0.0;
                break;
            case SPLIT_MINUS: break;  // written by its SPLIT_PLUS
            default:                  // SLACK, SURPLUS
                grad[t] = 0.0;
                hess[t] = 0.0;
                break;
        }
    });
}

void StdForm::original_to_transformed_primal_variables(double*& xStd, double* x) {
    xStd = new double[std::max(0, nStd)];
    walk(*this, [&](int t, int k, const Transform* rec) {
        if (t < 0) return;  // removed slack
        const int type = rec ? rec->type : -1;
        switch (type) {
            case -1: xStd[t] = x[k]; break;
            case SHIFTED: xStd[t] = x[k] - rec->value; break;
            case REFLECTED: xStd[t] = rec->value - x[k]; break;
            case SPLIT_PLUS: xStd[t] = x[k]; break;
            case LINKING: {
                const LinkingSlack& e = linkingSlacks[rec->index];
                xStd[t] = e.rhs - e.sign * activity(e, x);
                break;
            }
            default: xStd[t] = 0.0; break;  // SPLIT_MINUS, SLACK, SURPLUS
        }
    });
}

void StdForm::transform_linear_and_quadratic_cost(double*& c, double*& q, double& constant) {
    double* cn = new double[std::max(0, nStd)];
    double* qn = nullptr;
    if (q != nullptr) {
        try {
            qn = new double[std::max(0, nStd)];
        } catch (const std::exception&) {
            delete[] cn;
            throw;
        }
    }
    walk(*this, [&](int t, int k, const Transform* rec) {
        // A LINKING slack with a cost is fixed: its cost is a constant.
        if (rec != nullptr && rec->type == LINKING) {
            const double v = linkingSlacks[rec->index].ls;
            const double qk = q ? q[k] : 0.0;
            if (c[k] != 0.0 || qk != 0.0) constant += c[k] * v + 0.5 * qk * v * v;
        }
        if (t < 0) return;  // a removed slack has no transformed cost
        const int type = rec ? rec->type : -1;
        double ct = 0.0, qt = 0.0;
        switch (type) {
            case -1:
            case SPLIT_PLUS:
                ct = c[k];
                if (q) qt = q[k];
                break;
            case SHIFTED: {
                const double v = rec->value;
                if (q) {
                    ct = q[k] * v + c[k];
                    qt = q[k];
                    constant += 0.5 * q[k] * v * v + c[k] * v;
                } else {
                    ct = c[k];
                    constant += c[k] * v;
                }
                break;
            }
            case REFLECTED: {
                const double v = rec->value;
                if (q) {
                    ct = -q[k] * v - c[k];
                    qt = q[k];
                    constant += 0.5 * q[k] * v * v + c[k] * v;
                } else {
                    ct = -c[k];
                    constant += c[k] * v;
                }
                break;
            }
            case SPLIT_MINUS:
                ct = -c[rec->index];
                if (q) qt = q[rec->index];
                break;
            default: break;  // SLACK, SURPLUS, LINKING: zero costs
        }
        cn[t] = ct;
        if (qn) qn[t] = qt;
    });
    delete[] c;
    c = cn;
    if (q != nullptr) {
        delete[] q;
        q = qn;
    }
}

void StdForm::original_to_transformed_names(std::string*& varsOut, std::string* vars,
                                            std::string*& consOut, std::string* cons) {
    // Names are single words: a composed name ends at its first blank.
    auto word = [](const std::string& s) { return s.substr(0, s.find_first_of(" \t\n\r\f\v")); };
    if (vars != nullptr) {
        std::string* out = new std::string[std::max(0, nStd)];
        int slacks = 0, surpluses = 0;
        walk(*this, [&](int t, int k, const Transform* rec) {
            if (t < 0) return;  // removed slack
            const int type = rec ? rec->type : -1;
            switch (type) {
                case -1: out[t] = vars[k]; break;
                case SHIFTED: out[t] = word(vars[k] + "~"); break;
                case REFLECTED: out[t] = word("-" + vars[k] + "~"); break;
                case SPLIT_PLUS:
                    out[t] = word(vars[k] + "+");
                    out[rec->index] = word(vars[k] + "-");
                    break;
                case SPLIT_MINUS: break;
                case SLACK: out[t] = "Slack" + std::to_string(++slacks); break;
                case SURPLUS: out[t] = "Surplus" + std::to_string(++surpluses); break;
                case LINKING: out[t] = vars[k]; break;
                default: break;
            }
        });
        varsOut = out;
    }
    if (cons != nullptr) {
        std::string* out = new std::string[std::max(0, mStd)];
        const int removed = removedCons ? static_cast<int>(removedCons->size()) : 0;
        int next = 0, ri = 0;
        for (int i = 0; i < mStd + removed; ++i) {
            if (ri < removed && (*removedCons)[ri] == i) {
                ++ri;
                continue;
            }
            out[next++] = cons[i];
        }
        consOut = out;
    }
}

void StdForm::transformed_to_original_dual_variables(double* y, double* z, double* w) {
    const int removed = removedCons ? static_cast<int>(removedCons->size()) : 0;
    ensure(yOrig, mStd + removed);
    ensure(zOrig, nOrig);
    ensure(wOrig, nOrig);
    int next = 0, ri = 0;
    for (int i = 0; i < mStd + removed; ++i) {
        if (ri < removed && (*removedCons)[ri] == i) {
            yOrig[i] = 0.0;
            ++ri;
        } else {
            yOrig[i] = y[next++];
        }
    }
    // A negated row's multiplier keeps the sign of the row as given.
    for (int i : negatedCons) yOrig[i] = -yOrig[i];
    walk(*this, [&](int t, int k, const Transform* rec) {
        if (k < 0) return;
        const int type = rec ? rec->type : -1;
        if (type == LINKING) {
            // From the slack's stationarity, cost - y_row = z - w.
            const LinkingSlack& e = linkingSlacks[rec->index];
            const double r = e.cost - yOrig[e.row];
            zOrig[k] = std::max(0.0, r);
            wOrig[k] = std::max(0.0, -r);
            return;
        }
        if (t < 0) {  // removed
            zOrig[k] = wOrig[k] = 0.0;
            return;
        }
        switch (type) {
            case REFLECTED:
                zOrig[k] = 0.0;
                wOrig[k] = z[t];
                break;
            case SPLIT_PLUS: zOrig[k] = wOrig[k] = 0.0; break;
            default:
                zOrig[k] = z[t];
                wOrig[k] = w[t];
                break;
        }
    });
}

void StdForm::delete_new_variables(double*& out, double* v) {
    out = new double[std::max(0, nOrig)];
    walk(*this, [&](int t, int k, const Transform*) {
        if (k >= 0) out[k] = t >= 0 ? v[t] : 0.0;
    });
}
