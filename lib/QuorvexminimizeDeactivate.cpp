// Deactivation of linking constraints. From the third iteration on, a
// linking constraint whose slack lies well inside its bounds, whose
// multiplier is near zero and whose slack costs nothing is removed from the
// rest of the solve: slack, multiplier and directions are fixed at 0. A
// removal holds unless the row turns out violated when the solve would
// end: then it is restored for the rest of the call. Also the save and
// restore of one linking row (values in each linking matrix's packed
// row-wise form).
#include <algorithm>
#include <cmath>
#include <iostream>

#include "Quorvex.h"

// minimize sizes the flags of restored rows at its start; a call outside
// a solve sizes them here (none restored).
void Quorvex::min_size_restored_flags() {
    if (lnk_restored.size() != static_cast<size_t>(numLinkCons))
        lnk_restored.assign(numLinkCons, 0);
}

void Quorvex::min_update_inactivelnk() {
    // 1. nothing to do for these problems and methods
    if (typeobj == NONLINEAR || current_comp_dy == FULL_CHOL || gap > 1.0 ||
        num_active_lnk == 0)
        return;

    // 2.-4. walk the active constraints, compacting the list in place
    // (rows restored in this solve stay)
    min_size_restored_flags();
    int kept = 0;
    int removed = 0;
    for (int k = 0; k < num_active_lnk; ++k) {
        const int i = active_lnk_list[k];
        const int j = numBlockVars + i;
        const int row = numBlockCons + i;
        const double ub = u[j];
        const bool costless = c[j] == 0.0 && (typeobj != QUADRATIC || q[j] == 0.0);
        if (!lnk_restored[i] && x[j] > 0.1 * ub && x[j] < 0.9 * ub && std::fabs(y[row]) < 0.01 && costless &&
            ub > 0.1) {
            active_lnk[i] = false;
            inactive_lnk_list[num_inactive_lnk++] = i;
            if (ub < inf) ++num_inactive_lnk_ub;
            x[j] = y[row] = z[j] = w[j] = s[j] = dy[row] = 0.0;
            ++removed;
        } else {
            active_lnk_list[kept++] = i;
        }
    }
    // 5. count and report
    num_active_lnk -= removed;
    if (removed >= 1) std::cout << "Removed Linking Constraints= " << removed << std::endl;
}

void Quorvex::min_backup_inactive(int row) {
    const int nmat = sameL ? 1 : numBlocks;
    if (num_backup_lnk == cap_backup_lnk) {
        const int cap = cap_backup_lnk > 0 ? 2 * cap_backup_lnk : 4;
        LinkRowBackup* grown = new LinkRowBackup[cap];
        for (int i = 0; i < num_backup_lnk; ++i) grown[i] = backup_lnk[i];
        delete[] backup_lnk;
        backup_lnk = grown;
        cap_backup_lnk = cap;
    }
    LinkRowBackup rec{row, rhs[numBlockCons + row], 0, new double*[nmat]};
    try {
        for (int b = 0; b < nmat; ++b) {
            const MatrixQuorvex& Lb = L[b];
            const int start = Lb.inirowa[row];
            const int len = Lb.inirowa[row + 1] - start;
            rec.saved_values[b] = new double[len];
            ++rec.num_saved;
            for (int k = 0; k < len; ++k) rec.saved_values[b][k] = Lb.a[start + k];
        }
    } catch (const std::exception&) {
        for (int b = 0; b < rec.num_saved; ++b) delete[] rec.saved_values[b];
        delete[] rec.saved_values;
        throw;
    }
    backup_lnk[num_backup_lnk++] = rec;
}

void Quorvex::min_restore_inactive(int row) {
    int found = -1;
    for (int i = 0; i < num_backup_lnk && found < 0; ++i)
        if (backup_lnk[i].row == row) found = i;
    if (found < 0) return;
    LinkRowBackup& rec = backup_lnk[found];
    rhs[numBlockCons + row] = rec.saved_rhs;
    for (int b = 0; b < rec.num_saved; ++b) {
        MatrixQuorvex& Lb = L[b];
        const int start = Lb.inirowa[row];
        const int len = Lb.inirowa[row + 1] - start;
        for (int k = 0; k < len; ++k) Lb.a[start + k] = rec.saved_values[b][k];
        delete[] rec.saved_values[b];
    }
    delete[] rec.saved_values;
    for (int i = found; i + 1 < num_backup_lnk; ++i) backup_lnk[i] = backup_lnk[i + 1];
    --num_backup_lnk;
}

// Checks every deactivated linking row on the current point: its value
// L x_B must lie in [b - u, b] (the range of its slack) within tol. A violated row is active again for the rest of the call: its
// saved row and side come back when a record exists, its slack takes the
// row's value moved inside its bounds, with multipliers at mu over the
// distances to the bounds, and it is never deactivated again. Returns the
// number of rows restored.
int Quorvex::min_restore_violated_lnk(double tol) {
    if (num_inactive_lnk == 0) return 0;
    min_size_restored_flags();
    // L x_B at the deactivated rows: their slacks are 0 and the product
    // leaves those rows out only while they are listed as inactive
    const int listed = num_inactive_lnk;
    num_inactive_lnk = 0;
    min_Ax(Ax, x);
    num_inactive_lnk = listed;

    int restored = 0;
    int kept = 0;
    for (int k = 0; k < num_inactive_lnk; ++k) {
        const int i = inactive_lnk_list[k];
        const int j = numBlockVars + i;
        const int row = numBlockCons + i;
        const double ub = u[j];
        const double slack = rhs[row] - Ax[row];
        if (slack >= -tol && (ub >= inf || slack <= ub + tol)) {
            inactive_lnk_list[kept++] = i;
            continue;
        }
        min_restore_inactive(i);
        active_lnk[i] = true;
        lnk_restored[i] = 1;
        if (ub < inf) --num_inactive_lnk_ub;
        // back into the ascending active list
        int pos = num_active_lnk++;
        while (pos > 0 && active_lnk_list[pos - 1] > i) {
            active_lnk_list[pos] = active_lnk_list[pos - 1];
            --pos;
        }
        active_lnk_list[pos] = i;
        const double fresh = rhs[row] - Ax[row];
        if (ub < inf) {
            x[j] = std::min(std::max(fresh, 0.01 * ub), 0.99 * ub);
            w[j] = mu / (ub - x[j]);
        } else {
            x[j] = std::max(fresh, 1.0);
            w[j] = 0.0;
        }
        z[j] = mu / x[j];
        y[row] = dy[row] = 0.0;
        ++restored;
    }
    num_inactive_lnk = kept;
    return restored;
}
