// epost2: postorder of a first-son / brother tree, permuting column counts.
//
// As etpost: depth-first from root and its brothers, every node numbered
// after its sons; invpos(old) = new, parent renumbered. colcnt is permuted
// to the new numbering. stack: work of n.
#include "supernodal/supernodal.h"

namespace supernodal {

void epost2(const int& root, const int* fson, const int* brothr, int* invpos,
            int* parent, int* colcnt, int* stack)
{
    int num = 0;
    int itop = 0;
    int node = root;
    for (;;) {
        while (node > 0) {
            ++itop;
            stack[itop - 1] = node;
            node = fson[node - 1];
        }
        while (node <= 0 && itop > 0) {
            node = stack[itop - 1];
            --itop;
            ++num;
            invpos[node - 1] = num;
            node = brothr[node - 1];
        }
        if (node <= 0) break;
    }

    // Renumber parent, then permute colcnt (stack as temporary).
    for (int i = 1; i <= num; ++i) {
        int nupar = parent[i - 1];
        if (nupar > 0) nupar = invpos[nupar - 1];
        stack[invpos[i - 1] - 1] = nupar;
    }
    for (int i = 0; i < num; ++i) parent[i] = stack[i];
    for (int i = 1; i <= num; ++i) stack[invpos[i - 1] - 1] = colcnt[i - 1];
    for (int i = 0; i < num; ++i) colcnt[i] = stack[i];
}

}  // namespace supernodal
