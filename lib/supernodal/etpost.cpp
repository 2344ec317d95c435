// etpost: postorder of a tree in first-son / brother form.
//
// Depth-first from root (and its brothers, for a forest): every node is
// numbered after all its sons, sons in brother order. invpos(old) = new;
// parent is renumbered to the new numbering. stack: work of n.
#include "supernodal/supernodal.h"

namespace supernodal {

void etpost(const int& root, const int* fson, const int* brothr, int* invpos,
            int* parent, int* stack)
{
    int num = 0;
    int itop = 0;
    int node = root;
    for (;;) {
        // Descend along first sons.
        while (node > 0) {
            ++itop;
            stack[itop - 1] = node;
            node = fson[node - 1];
        }
        // Pop and number until a node with a brother is found.
        while (node <= 0 && itop > 0) {
            node = stack[itop - 1];
            --itop;
            ++num;
            invpos[node - 1] = num;
            node = brothr[node - 1];
        }
        if (node <= 0) break;
    }

    // Renumber parent (stack as temporary).
    for (int i = 1; i <= num; ++i) {
        int nupar = parent[i - 1];
        if (nupar > 0) nupar = invpos[nupar - 1];
        stack[invpos[i - 1] - 1] = nupar;
    }
    for (int i = 0; i < num; ++i) parent[i] = stack[i];
}

}  // namespace supernodal
