// Conversion of a general-form problem to the standard form, in place.
//
// Every block row becomes an equality, every linking row an equality with
// its slack, every variable lies in [0, u] or stays free:
//   l finite, not 0   x = x' + l       (SHIFTED; sides change by -N l)
//   l = -inf, u < inf x = u - x'       (REFLECTED; column negated in N and L)
//   free, zero Hessian term: split x = x+ - x- under SPLIT (negated copy of
//                     the column appended), else kept free (and marked for
//                     regularization under REGULARIZE)
//   block row with lhs < rhs: slack (+1, bound rhs - lhs) or, when rhs is
//                     infinite, surplus (-1, rhs := lhs); free rows removed
//   linking row lo <= a + s <= up with its slack ls <= s <= us: the row of
//                     the standard form a + s' = rhs carries the range
//                     [lo - us, up - ls] of a (negated when only its lower
//                     end is finite, removed when neither is). On an
//                     equality row s' is s itself (shifted or reflected
//                     when ls is not 0), so its cost stays; on another row s
//                     is recomputed from a (LINKING record) and must have no
//                     cost unless it is fixed.
// Block b's new columns follow its own columns; the linking slacks follow
// all blocks. A matrix shared by all blocks (sameN, sameL) is edited once, in
// block 0; the other blocks get their records, bounds and side shifts from an
// unedited copy, and must show the same free and -inf patterns as block 0.
// Every change is recorded in a StdForm record, through which solutions,
// costs and names map back; multipliers of negated rows change sign back.
//
// Failures: ExceptionQuorvex (module "Quorvex") with codes 19 (check_sameN),
// 20, 21, 58 and 59 (also for a linking slack with a cost on a row that is
// not an equality, which the standard form cannot hold), and 17 when a
// linking matrix shared by blocks of their own matrices would need different
// new columns per block; the editing operations raise their own codes.
// Temporary data is released on every exit; changes already made stay, and
// instdForm stays false. The linking rows are checked before any edit.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ExceptionQuorvex.h"
#include "Quorvex.h"

namespace {

// One record before it goes to the StdForm record.
struct Record {
    int type;  // StdForm::TYPE_TRANSFORM
    double value;
    int index;
    int origIndex;  // -1 for a new column
    int stdIndex;   // -1 for a removed linking slack
};

// Columns to append to one matrix, in order, with their entries stored
// one column after another (rows ascending within a column).
struct NewColumns {
    std::vector<int> nnz;
    std::vector<size_t> start;
    std::vector<int> rows;
    std::vector<double> vals;

    bool empty() const { return nnz.empty(); }
    void add(int count, const int* r, const double* v) {
        nnz.push_back(count);
        start.push_back(rows.size());
        rows.insert(rows.end(), r, r + count);
        vals.insert(vals.end(), v, v + count);
    }
    void add_empty() {
        nnz.push_back(0);
        start.push_back(rows.size());
    }
    void append_to(MatrixQuorvex& M) {
        if (nnz.empty()) return;
        const size_t count = nnz.size();
        std::vector<int*> rp(count, nullptr);
        std::vector<double*> vp(count, nullptr);
        for (size_t j = 0; j < count; ++j)
            if (nnz[j] > 0) {
                rp[j] = rows.data() + start[j];
                vp[j] = vals.data() + start[j];
            }
        M.add_new_columns(static_cast<int>(count), nnz.data(), rp.data(), vp.data());
    }
};

// Appends the negated column col of M (the negative part of a split
// variable) to the list.
void take_negated_column(MatrixQuorvex& M, int col, NewColumns& out) {
    int* rows = nullptr;
    double* vals = nullptr;
    const int count = M.get_column(col, rows, vals, true, 0);
    std::unique_ptr<int[]> own_rows(rows);
    std::unique_ptr<double[]> own_vals(vals);
    out.add(count, rows, vals);
}

// Two Hessian diagonals (and gradients) of a NONLINEAR objective at
// pseudo-random points inside the bounds (infinite bounds replaced by
// -/+100000).
void hessian_probes(const Quorvex& P, std::vector<double> probe[2],
                    std::vector<double> grad[2]) {
    const int n = P.numVars;
    std::vector<double> x(n);
    for (int p = 0; p < 2; ++p) {
        for (int i = 0; i < n; ++i) {
            const double lo = P.l[i] == -P.inf ? -100000.0 : P.l[i];
            const double hi = P.u[i] == P.inf ? 100000.0 : P.u[i];
            const int r = std::rand();
            const double w = std::trunc(hi - lo + 1.0);
            // Crossing bounds (w < 1) give lo; a range wider than the
            // generator's values leaves r itself.
            if (!(w >= 1.0))
                x[i] = lo;
            else if (w > static_cast<double>(RAND_MAX))
                x[i] = lo + r;
            else
                x[i] = lo + static_cast<double>(r % static_cast<int>(w));
        }
        probe[p].assign(n, 0.0);
        grad[p].assign(n, 0.0);
        double f = 0.0;
        P.fobj(n, x.data(), f, grad[p].data(), probe[p].data(), P.userData);
    }
}

template <class T>
void renew(T*& p, size_t n) {
    delete[] p;
    p = nullptr;
    p = new T[n];
}

bool contains(const std::vector<int>& sorted, int v) {
    return std::binary_search(sorted.begin(), sorted.end(), v);
}

// What a linking row and its slack become in the standard form.
enum LinkKind {
    LINK_KEEP,     // a + s = rhs - ls with s' = s (ls = 0): no record
    LINK_SHIFT,    // equality row, s = s' + ls
    LINK_REFLECT,  // equality row, s = us - s'; the row is negated
    LINK_RANGE,    // range of a; s recomputed from a
    LINK_REMOVE    // a unbounded: row and slack removed, s recomputed
};

struct LinkPlan {
    LinkKind kind = LINK_KEEP;
    bool negate = false;  // the row is negated
    int entry = -1;       // its LinkingSlack, for LINK_RANGE and LINK_REMOVE
};

// A slack with a cost on a linking row that is not an equality: the
// standard form has one slack per row, so the slack's own value and the
// row's activity cannot both be kept.
[[noreturn]] void refuse_costly_slack(const Quorvex& P, int row, int line) {
    throw ExceptionQuorvex(
        ERR_SPLITTING_LHS_RHS, "Quorvex", line,
        "Linking constraint " + std::to_string(row) +
            ": its slack has a cost, but the constraint is not an equality and the slack is "
            "not fixed; give the slack cost 0, fix it, or make the constraint an equality (" +
            P.constraint_label(row) + ")");
}

// Refusals that name the row or variable.
[[noreturn]] void refuse(TYPE_ERROR code, int line, const std::string& detail) {
    throw ExceptionQuorvex(code, "Quorvex", line, detail);
}

const char* const SPLITTING_NEEDS =
    "; a linking matrix of type SPLITTING needs equality rows with slacks bounded below";

}  // namespace

void Quorvex::convert_to_standard() {
    if (instdForm) return;
    check_sameN();

    const int k = numBlocks;
    const int numN = sameN ? 1 : k;
    const bool hasL = L != nullptr;
    const bool splittingL = hasL && L[0].type == SPLITTING;
    const bool shared = sameN || sameL;
    // Untransformed dimensions.
    const int nVars0 = numVars, nCons0 = numCons;
    const int blockVars0 = numBlockVars, blockCons0 = numBlockCons;
    const int nLink = numLinkCons;
    auto finite = [this](double v) { return v != inf && v != -inf; };
    // Adds delta to the finite sides of rows first .. first + count - 1;
    // infinite sides stay infinite.
    auto shift_sides = [&](int first, const std::vector<double>& delta) {
        for (size_t r = 0; r < delta.size(); ++r) {
            const size_t i = first + r;
            if (finite(rhs[i])) rhs[i] += delta[r];
            if (finite(lhs[i])) lhs[i] += delta[r];
        }
    };

    // ---- counts before the conversion ----
    renew(origBlockVars, numN);
    renew(origBlockCons, numN);
    for (int b = 0; b < numN; ++b) {
        origBlockVars[b] = N[b].n;
        origBlockCons[b] = N[b].m;
    }

    // ---- Hessian terms of a nonlinear objective ----
    std::vector<double> probe[2], probeGrad[2];
    if (typeobj == NONLINEAR) hessian_probes(*this, probe, probeGrad);
    auto zero_hessian = [&](int j) {
        switch (typeobj) {
            case LINEAR: return true;
            case QUADRATIC: return q[j] == 0.0;
            default: return probe[0][j] == 0.0 || probe[1][j] == 0.0;
        }
    };

    // ---- linking rows with their slacks, decided before any edit ----
    const double IEEE_INF = std::numeric_limits<double>::infinity();
    auto as_ieee = [&](double v) { return v == inf ? IEEE_INF : v == -inf ? -IEEE_INF : v; };
    auto slack_has_cost = [&](int s) {
        switch (typeobj) {
            case LINEAR: return c[s] != 0.0;
            case QUADRATIC: return c[s] != 0.0 || q[s] != 0.0;
            default:
                return !(probeGrad[0][s] == 0.0 && probeGrad[1][s] == 0.0 &&
                         probe[0][s] == 0.0 && probe[1][s] == 0.0);
        }
    };
    std::vector<LinkPlan> linkPlan(hasL ? nLink : 0);
    std::vector<StdForm::LinkingSlack> linkSlacks;
    for (int r = 0; r < static_cast<int>(linkPlan.size()); ++r) {
        const int i = blockCons0 + r;
        const int s = blockVars0 + r;
        const double lo = lhs[i], up = rhs[i], ls = l[s], us = u[s];
        const bool lowFinite = lo != -inf && us != inf;  // a >= lo - us
        const bool upFinite = up != inf && ls != -inf;   // a <= up - ls
        const bool fixed = ls == us && finite(ls);
        const bool costly = slack_has_cost(s) && !fixed;
        LinkPlan& plan = linkPlan[r];
        double best = ls;  // the value of a slack that a free row leaves alone
        if (!lowFinite && !upFinite) {
            if (splittingL)
                refuse(ERR_SPLITTING_LHS_RHS, __LINE__,
                       constraint_label(i) + " bounds its row by no side" + SPLITTING_NEEDS);
            if (costly) {
                // Without sides the slack is a problem of its own: its
                // cost's least point in [ls, us] is fixed.
                if (lo != -inf || up != inf || typeobj == NONLINEAR)
                    refuse_costly_slack(*this, i, __LINE__);
                const double qs = typeobj == QUADRATIC ? q[s] : 0.0;
                best = qs > 0.0 ? -c[s] / qs : c[s] > 0.0 ? ls : us;
                best = std::min(std::max(best, ls), us);
                if (!finite(best)) refuse_costly_slack(*this, i, __LINE__);
            }
            plan.kind = LINK_REMOVE;
        } else if (lo == up) {
            if (ls == 0.0) {
                plan.kind = LINK_KEEP;
            } else if (ls != -inf) {
                plan.kind = LINK_SHIFT;
            } else {
                if (splittingL)
                    refuse(ERR_SPLITTING_LHS_RHS, __LINE__,
                           constraint_label(i) + ": its slack has no lower bound" +
                               SPLITTING_NEEDS);
                plan.kind = LINK_REFLECT;
                plan.negate = true;
            }
        } else {
            if (costly) refuse_costly_slack(*this, i, __LINE__);
            if (ls == 0.0 && upFinite && us == inf) {
                plan.kind = LINK_KEEP;  // s' = up - a is a valid s
            } else {
                plan.kind = LINK_RANGE;
                if (!upFinite) {
                    if (splittingL)
                        refuse(ERR_SPLITTING_LHS_RHS, __LINE__,
                               constraint_label(i) + " bounds its row only from below" +
                                   SPLITTING_NEEDS);
                    plan.negate = true;
                }
            }
        }
        if (plan.kind == LINK_RANGE || plan.kind == LINK_REMOVE) {
            StdForm::LinkingSlack e;
            e.row = i;
            e.var = s;
            e.lo = as_ieee(lo);
            e.up = as_ieee(up);
            e.ls = as_ieee(costly ? best : ls);
            e.us = as_ieee(costly ? best : us);
            e.sign = plan.negate ? -1.0 : 1.0;
            e.rhs = plan.negate ? us - lo : upFinite ? up - ls : 0.0;
            e.cost = 0.0;
            if ((fixed || costly) && typeobj != NONLINEAR)
                e.cost = c[s] + (typeobj == QUADRATIC ? q[s] * best : 0.0);
            plan.entry = static_cast<int>(linkSlacks.size());
            linkSlacks.push_back(std::move(e));
        }
    }
    // The rows of the recomputed slacks, in the untransformed variables.
    if (!linkSlacks.empty()) {
        for (int b = 0; b < k; ++b) {
            MatrixQuorvex& Lm = L[sameL ? 0 : b];
            const int nCols = N[sameN ? 0 : b].n;
            for (int col = 0; col < nCols; ++col) {
                int* rows = nullptr;
                double* vals = nullptr;
                const int count = Lm.get_column(col, rows, vals, false, b);
                std::unique_ptr<int[]> ownRows(rows);
                std::unique_ptr<double[]> ownVals(vals);
                for (int e = 0; e < count; ++e) {
                    const int entry = linkPlan[rows[e]].entry;
                    if (entry < 0 || vals[e] == 0.0) continue;
                    linkSlacks[entry].cols.push_back(varOffset[b] + col);
                    linkSlacks[entry].vals.push_back(vals[e]);
                }
            }
        }
    }

    // ---- unedited copies of the shared matrices ----
    std::unique_ptr<MatrixQuorvex> N0copy, L0copy;
    if (sameN) N0copy.reset(new MatrixQuorvex(&N[0]));
    if (sameL && hasL && !splittingL) L0copy.reset(new MatrixQuorvex(&L[0]));
    num_free_reg = 0;

    // ---- temporary data of the whole problem ----
    std::vector<Record> records;
    std::vector<double> newUpper;  // upper bounds of the new columns, block by block
    std::vector<int> newCount(k, 0);
    std::vector<int> freeList;  // transformed indices, ascending
    std::vector<char> freeReg;  // marked for regularization
    std::vector<int> splitPlus, splitMinus;
    std::vector<int> removedRows;  // untransformed indices, ascending
    std::vector<std::vector<int>> freePattern(shared ? k : 0), minusInfPattern(shared ? k : 0);

    // ---- the blocks ----
    int j = 0;  // untransformed variable
    int d = 0;  // transformed variable
    for (int b = 0; b < k; ++b) {
        const int nb = sameN ? 0 : b;
        const int lb = sameL ? 0 : b;
        const int nCols = origBlockVars[nb];
        const int nRows = origBlockCons[nb];
        const int Sb = d;                // first transformed variable of block b
        const int row0 = consOffset[b];  // first row of block b
        const bool editN = !sameN || b == 0;
        const bool editL = hasL && !splittingL && (!sameL || b == 0);
        MatrixQuorvex& Nb = N[nb];
        std::vector<Record> colRecs, newRecs;
        std::vector<double> shift(nCols, 0.0);
        bool shifted = false;
        std::vector<int> negate;
        NewColumns splitN, splitL, slackN, slackL;
        int added = 0;  // new columns of block b so far

        // Classify the columns.
        for (int c = 0; c < nCols; ++c, ++j, ++d) {
            const double lo = l[j], up = u[j];
            if (lo == -inf && up == inf) {
                if (!zero_hessian(j)) {
                    freeList.push_back(d);
                    freeReg.push_back(0);
                } else if (freevars == SPLIT) {
                    if (hasL && L[lb].type == SPLITTING)
                        refuse(ERR_SPLITTING_FREE_VARS, __LINE__,
                               variable_label(j) +
                                   " is free with a zero Hessian term and freevars is SPLIT");
                    if (shared) {
                        // Earlier patterns are nested, so the previous one is
                        // the intersection of all earlier ones.
                        if (b > 0 && !contains(freePattern[b - 1], c))
                            refuse(ERR_SAME_FREE_PATTERN, __LINE__,
                                   variable_label(j) + " is split, column " +
                                       std::to_string(c) + " of block " + std::to_string(b - 1) +
                                       " (or an earlier one) is not");
                        freePattern[b].push_back(c);
                    }
                    const int minus = Sb + nCols + added;
                    colRecs.push_back({StdForm::SPLIT_PLUS, 0.0, minus, j, d});
                    newRecs.push_back({StdForm::SPLIT_MINUS, 0.0, j, -1, minus});
                    splitPlus.push_back(d);
                    splitMinus.push_back(minus);
                    if (editN) take_negated_column(Nb, c, splitN);
                    if (hasL && (!sameL || b == 0)) take_negated_column(L[lb], c, splitL);
                    u[j] = inf;
                    newUpper.push_back(inf);
                    ++added;
                } else {
                    freeList.push_back(d);
                    freeReg.push_back(freevars == REGULARIZE);
                    if (freevars == REGULARIZE) ++num_free_reg;
                }
            } else if (lo == 0.0) {
                // already in [0, u]
            } else if (lo == -inf) {
                if (shared) {
                    if (b > 0 && !contains(minusInfPattern[b - 1], c))
                        refuse(ERR_SAME_MINUS_INF_PATTERN, __LINE__,
                               variable_label(j) + " has the lower bound -inf, column " +
                                   std::to_string(c) + " of block " + std::to_string(b - 1) +
                                   " (or an earlier one) has not");
                    minusInfPattern[b].push_back(c);
                }
                colRecs.push_back({StdForm::REFLECTED, up, 0, j, d});
                shift[c] = -up;
                shifted = true;
                u[j] = inf;
                negate.push_back(c);
            } else {
                colRecs.push_back({StdForm::SHIFTED, lo, 0, j, d});
                shift[c] = -lo;
                shifted = true;
                if (up < inf) u[j] = up - lo;
            }
        }

        // Shift the sides by M * shift, with the matrices before this
        // block's edits.
        if (shifted) {
            MatrixQuorvex& M = sameN ? *N0copy : N[b];
            std::vector<double> delta(nRows, 0.0);
            if (nRows > 0) M.mul_Mv(delta.data(), shift.data(), 0);
            shift_sides(row0, delta);
            if (hasL && !splittingL && nLink > 0) {
                MatrixQuorvex& Lm = sameL ? *L0copy : L[b];
                delta.assign(nLink, 0.0);
                Lm.mul_Mv(delta.data(), shift.data(), 0);
                shift_sides(blockCons0, delta);
            }
        }

        // Negate the reflected columns, append the split columns.
        if (!negate.empty()) {
            const int count = static_cast<int>(negate.size());
            if (editN) Nb.change_columns_sign(count, negate.data());
            if (editL) L[lb].change_columns_sign(count, negate.data());
        }
        if (editN) splitN.append_to(Nb);
        if (hasL && (!sameL || b == 0)) splitL.append_to(L[lb]);

        // Rows: slack or surplus columns, free rows removed.
        std::vector<int> deleteRows;
        for (int r = 0; r < nRows; ++r) {
            const int i = row0 + r;
            const double lo = lhs[i], up = rhs[i];
            if (lo == -inf && up == inf) {
                if (editN) deleteRows.push_back(r);
                removedRows.push_back(i);
                continue;
            }
            if (lo == up) continue;
            const int pos = Sb + nCols + added;
            double coef;
            if (up == inf) {
                newRecs.push_back({StdForm::SURPLUS, 0.0, 0, -1, pos});
                rhs[i] = lo;
                coef = -1.0;
                newUpper.push_back(inf);
            } else {
                newRecs.push_back({StdForm::SLACK, 0.0, 0, -1, pos});
                coef = 1.0;
                newUpper.push_back(lo == -inf ? inf : up - lo);
            }
            if (editN) slackN.add(1, &r, &coef);
            if (editL) slackL.add_empty();
            ++added;
        }
        if (editN) slackN.append_to(Nb);
        if (editL) slackL.append_to(L[lb]);
        if (!deleteRows.empty())
            Nb.delete_rows(static_cast<int>(deleteRows.size()), deleteRows.data());

        d += added;
        newCount[b] = added;
        records.insert(records.end(), colRecs.begin(), colRecs.end());
        records.insert(records.end(), newRecs.begin(), newRecs.end());
    }

    // ---- a shared matrix needs the same patterns in every block ----
    if (shared) {
        // The patterns only shrink from block to block (checked above), so
        // a block that differs from block 0 lacks some of its columns.
        auto first_missing = [](const std::vector<int>& all, const std::vector<int>& some) {
            for (int c : all)
                if (!contains(some, c)) return c;
            return -1;
        };
        for (int b = 1; b < k; ++b)
            if (freePattern[b].size() != freePattern[0].size())
                refuse(ERR_SAME_FREE_PATTERN, __LINE__,
                       "column " + std::to_string(first_missing(freePattern[0], freePattern[b])) +
                           " is split in block 0 but not in block " + std::to_string(b) + " (" +
                           std::to_string(freePattern[b].size()) + " split columns against " +
                           std::to_string(freePattern[0].size()) + ")");
        for (int b = 1; b < k; ++b)
            if (freePattern[b] != freePattern[0])
                refuse(ERR_SAME_FREE_PATTERN, __LINE__,
                       "block " + std::to_string(b) + " splits other columns than block 0");
        for (int b = 1; b < k; ++b)
            if (minusInfPattern[b] != minusInfPattern[0])
                refuse(ERR_SAME_MINUS_INF_PATTERN, __LINE__,
                       "column " +
                           std::to_string(first_missing(minusInfPattern[0], minusInfPattern[b])) +
                           " has the lower bound -inf in block 0 but not in block " +
                           std::to_string(b));
    }
    N0copy.reset();
    L0copy.reset();

    // ---- records of the linking slacks, in their order ----
    const int totalNew = static_cast<int>(newUpper.size());
    int removedLink = 0;
    for (int r = 0; r < static_cast<int>(linkPlan.size()); ++r) {
        const int s = blockVars0 + r;
        const int pos = blockVars0 + totalNew + r - removedLink;
        const LinkPlan& plan = linkPlan[r];
        switch (plan.kind) {
            case LINK_KEEP: break;
            case LINK_SHIFT: records.push_back({StdForm::SHIFTED, l[s], 0, s, pos}); break;
            case LINK_REFLECT: records.push_back({StdForm::REFLECTED, u[s], 0, s, pos}); break;
            case LINK_RANGE: records.push_back({StdForm::LINKING, 0.0, plan.entry, s, pos}); break;
            case LINK_REMOVE:
                records.push_back({StdForm::LINKING, 0.0, plan.entry, s, -1});
                ++removedLink;
                break;
        }
    }

    // ---- the record ----
    const int nStd = nVars0 + totalNew - removedLink;
    std::unique_ptr<StdForm> rec(new StdForm);
    rec->nOrig = nVars0;
    rec->nStd = nStd;
    rec->numTransforms = static_cast<int>(records.size());
    rec->origIndex = new int[records.size()];
    rec->stdIndex = new int[records.size()];
    rec->transforms = new StdForm::Transform[records.size()];
    for (size_t t = 0; t < records.size(); ++t) {
        rec->origIndex[t] = records[t].origIndex;
        rec->stdIndex[t] = records[t].stdIndex;
        rec->transforms[t] = {records[t].type, records[t].value, records[t].index};
    }
    rec->xOrig = new double[nVars0];
    rec->gradOrig = new double[nVars0];
    rec->hessOrig = new double[nVars0];
    rec->zOrig = new double[nVars0];
    rec->wOrig = new double[nVars0];
    rec->yOrig = new double[nCons0];
    rec->linkingSlacks.swap(linkSlacks);

    // ---- free-variable members ----
    if (!freeList.empty()) {
        num_free = static_cast<int>(freeList.size());
        num_not_free = nStd - num_free;
        renew(is_free, nStd);
        renew(free_list, num_free);
        renew(not_free_list, num_not_free);
        renew(free_reg_list, num_free_reg);
        int f = 0, nf = 0, fr = 0;
        for (int t = 0; t < nStd; ++t) {
            if (f < num_free && freeList[f] == t) {
                is_free[t] = true;
                free_list[f] = t;
                if (freeReg[f]) free_reg_list[fr++] = t;
                ++f;
            } else {
                is_free[t] = false;
                not_free_list[nf++] = t;
            }
        }
    }
    if (!splitPlus.empty()) {
        num_split = static_cast<int>(splitPlus.size());
        renew(split_plus, num_split);
        renew(split_minus, num_split);
        std::copy(splitPlus.begin(), splitPlus.end(), split_plus);
        std::copy(splitMinus.begin(), splitMinus.end(), split_minus);
    }

    // ---- costs ----
    if (typeobj == NONLINEAR) {
        rec->fobjOrig = fobj;
    } else {
        double constant = 0.0;
        rec->transform_linear_and_quadratic_cost(c, q, constant);
        rec->objConstant = constant;
    }

    // ---- linking rows: sides, slack bounds, negations and removals ----
    std::vector<char> linkFree(nLink, 0);
    if (hasL) {
        std::vector<int> negRows, delRows;
        for (int r = 0; r < static_cast<int>(linkPlan.size()); ++r) {
            const int i = blockCons0 + r;
            const int s = blockVars0 + r;  // its slack
            const double lo = lhs[i], up = rhs[i], ls = l[s], us = u[s];
            const LinkPlan& plan = linkPlan[r];
            if (plan.kind == LINK_REMOVE) {
                linkFree[r] = 1;
                delRows.push_back(r);
                removedRows.push_back(i);
                continue;
            }
            if (plan.negate) {
                // -a + s' = us - lo, s' >= 0
                negRows.push_back(r);
                rec->negatedCons.push_back(i);
                rhs[i] = us - lo;
                u[s] = inf;
            } else if (plan.kind == LINK_KEEP && lo == up) {
                // a + s = rhs, the slack keeps its bounds
            } else {
                // a + s' = up - ls, s' in [0, (up - ls) - (lo - us)]
                rhs[i] = up - ls;
                u[s] = (lo == -inf || us == inf) ? inf : (up - ls) - (lo - us);
            }
        }
        std::sort(removedRows.begin(), removedRows.end());
        const int numLmat = sameL ? 1 : k;
        if (!negRows.empty())
            for (int b = 0; b < numLmat; ++b)
                L[b].change_rows_sign(static_cast<int>(negRows.size()), negRows.data());
        if (!delRows.empty())
            for (int b = 0; b < numLmat; ++b)
                L[b].delete_rows(static_cast<int>(delRows.size()), delRows.data());
    }

    // ---- upper bounds in the transformed numbering ----
    if (totalNew > 0 || removedLink > 0) {
        double* un = new double[nStd];
        int pos = 0, jj = 0, nu = 0;
        for (int b = 0; b < k; ++b) {
            const int nCols = origBlockVars[sameN ? 0 : b];
            for (int c = 0; c < nCols; ++c) un[pos++] = u[jj++];
            for (int a = 0; a < newCount[b]; ++a) un[pos++] = newUpper[nu++];
        }
        for (int r = 0; r < nLink; ++r, ++jj)
            if (!linkFree[r]) un[pos++] = u[jj];
        delete[] u;
        u = un;
        numBlockVars += totalNew;
        numVars = nStd;
    }

    // ---- right-hand sides without the removed rows ----
    const int removed = static_cast<int>(removedRows.size());
    if (removed > 0) {
        double* rn = new double[nCons0 - removed];
        int next = 0, ri = 0;
        for (int i = 0; i < nCons0; ++i) {
            if (ri < removed && removedRows[ri] == i) {
                ++ri;
                continue;
            }
            rn[next++] = rhs[i];
        }
        delete[] rhs;
        rhs = rn;
        numBlockCons -= removed - removedLink;
        numCons -= removed;
    }
    rec->removedCons = new std::vector<int>(removedRows);
    rec->mStd = numCons;

    // ---- done: the object holds the standard form ----
    delete[] l;
    l = nullptr;
    delete[] lhs;
    lhs = nullptr;
    delete stdForm;
    stdForm = rec.release();
    // Dimensions from the edited matrices; a shared linking matrix that did
    // not receive the new columns of every block is refused here (code 17).
    check_input_problem_and_compute_dimensions();
    instdForm = true;
}
