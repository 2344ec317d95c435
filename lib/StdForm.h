// StdForm: record of a conversion from the general to the standard form.
//
// It lists every change of variables (shift, reflection, split, new slack
// and surplus columns), the removed constraints and the constant that the
// change of variables adds to the objective, and maps solutions, costs,
// names and a nonlinear objective between the two numberings. Records are
// kept in ascending transformed position (stdIndex); a new variable has
// origIndex -1. A record with stdIndex -1 (a linking slack dropped with its
// free linking row) is placed where its position would be.
#ifndef QUORVEX_STDFORM_H
#define QUORVEX_STDFORM_H

#include <string>
#include <vector>

// Objective callback of a NONLINEAR problem: value, gradient and Hessian
// diagonal at x, n entries each.
typedef void (*fobj_function)(int n, double* x, double& f, double* grad, double* hess,
                              void* data);

class StdForm {
public:
    enum TYPE_TRANSFORM : int {
        SHIFTED = 0,      // x = x' + value (value: the lower bound)
        REFLECTED = 1,    // x = value - x' (value: the upper bound)
        SPLIT_PLUS = 2,   // x = x' - x''; index: position of x''
        SPLIT_MINUS = 3,  // x'', negative part; index: the split variable
        SLACK = 4,        // new slack of a row with a finite upper side
        SURPLUS = 5,      // new surplus of a row with only a lower side
        LINKING = 6       // linking slack recomputed from its row; index: its
                          // entry in linkingSlacks (stdIndex -1 when the row
                          // was removed)
    };

    // A linking slack s of a row lo <= a + s <= up with bounds ls <= s <= us
    // whose row is not the standard one (a + s' = rhs): the transformed row
    // carries the range of a, [lo - us, up - ls], and s is recomputed from
    // a = sum vals * x[cols] (untransformed variables) as the value nearest
    // to 0 in [max(ls, lo - a), min(us, up - a)]. The slack's cost is 0, or
    // it is fixed (ls = us) and its cost is a constant.
    struct LinkingSlack {
        int row;        // untransformed constraint index
        int var;        // untransformed variable index of the slack
        double lo, up;  // the row's sides (infinite ones as IEEE infinities)
        double ls, us;  // the slack's bounds (likewise)
        double sign;    // +1, or -1 when the transformed row is negated
        double rhs;     // right-hand side of the transformed row before shifts
        double cost;    // c + q ls of a fixed slack, else 0
        std::vector<int> cols;
        std::vector<double> vals;
    };

    struct Transform {
        int type;      // a TYPE_TRANSFORM value
        double value;
        int index;
    };

    int nOrig;
    int nStd;
    int mStd;
    int numTransforms;
    int* origIndex;          // [numTransforms]
    int* stdIndex;           // [numTransforms], ascending; -1 for a removed slack
    Transform* transforms;   // [numTransforms]
    double objConstant;
    std::vector<int>* removedCons;  // ascending untransformed indices
    double* xOrig;     // [nOrig]
    double* yOrig;     // [mStd + removed count]
    double* gradOrig;  // [nOrig]
    double* hessOrig;  // [nOrig]
    double* zOrig;     // [nOrig]
    double* wOrig;     // [nOrig]
    fobj_function fobjOrig;
    std::vector<int> negatedCons;            // ascending untransformed indices
    std::vector<LinkingSlack> linkingSlacks;  // referenced by LINKING records

    StdForm();
    ~StdForm();
    StdForm(const StdForm&) = delete;
    StdForm& operator=(const StdForm&) = delete;

    // ---- maps between the two numberings ----
    void fobj_stdform(int n, double* x, double& f, double* grad, double* hess, void* data);
    void transformed_to_original_primal_variables(double* x);
    void transformed_to_original_dual_variables(double* y, double* z, double* w);
    void original_to_transformed_primal_variables(double*& xStd, double* x);
    void transform_linear_and_quadratic_cost(double*& c, double*& q, double& constant);
    void original_to_transformed_names(std::string*& varsOut, std::string* vars,
                                       std::string*& consOut, std::string* cons);
    void delete_new_variables(double*& out, double* v);
};

#endif
