// mmdupd: degree update after one pass of multiple elimination.
//
// For each element eliminated in the pass (list from ehead through llist),
// the nodes of the element that are flagged for an update (dbakw = 0) are
// split into those with exactly two quotient neighbours (the element and one
// other) and the rest. A two-neighbour node gets its degree from the other
// neighbour alone, and nodes of the other element found in this element are
// merged into it when they too have two neighbours (indistinguishable), or
// left out of this update when they have more (outmatched, dbakw = -maxint;
// they come back when the node that outmatches them is eliminated). Every
// other flagged node gets its external degree by visiting its neighbours
// and their elements. Each updated node is pushed at the head of its degree
// list and mdeg is lowered to the smallest updated degree. tag advances by
// mdeg + delta per element; markers below maxint are reset when the tags
// would reach maxint.
#include "supernodal/supernodal.h"

namespace supernodal {

namespace {

// Pushes enode at the head of the list of degree deg.
inline void push_degree(int enode, int deg, int* dhead, int* dforw, int* dbakw,
                        int& mdeg)
{
    const int fnode = dhead[deg - 1];
    dforw[enode - 1] = fnode;
    dbakw[enode - 1] = -deg;
    if (fnode > 0) dbakw[fnode - 1] = enode;
    dhead[deg - 1] = enode;
    if (deg < mdeg) mdeg = deg;
}

}  // namespace

void mmdupd(const int& ehead, const int& n_, const int* pfa, const int* ipfa,
            const int& delta, int& mdeg, int* dhead, int* dforw, int* dbakw,
            int* qsize, int* llist, int* marker, const int& maxint_, int& tag)
{
    const int n = n_;
    const int maxint = maxint_;
    const int mdeg0 = mdeg + delta;
    int elmnt = ehead;
    while (elmnt > 0) {
        // Tag range of this element; reset the markers if it would overflow.
        int mtag = tag + mdeg0;
        if (mtag >= maxint) {
            tag = 1;
            for (int i = 0; i < n; ++i)
                if (marker[i] < maxint) marker[i] = 0;
            mtag = tag + mdeg0;
        }

        // Nodes of the element: size deg0, two lists of nodes to update.
        int q2head = 0;  // exactly two quotient neighbours
        int qxhead = 0;  // more than two
        int deg0 = 0;
        int link = elmnt;
        for (;;) {
            bool jumped = false;
            const int istrt = pfa[link - 1];
            const int istop = pfa[link] - 1;
            for (int i = istrt; i <= istop; ++i) {
                const int enode = ipfa[i - 1];
                if (enode < 0) {
                    link = -enode;
                    jumped = true;
                    break;
                }
                if (enode == 0) break;
                if (qsize[enode - 1] != 0) {
                    deg0 += qsize[enode - 1];
                    marker[enode - 1] = mtag;
                    if (dbakw[enode - 1] == 0) {
                        if (dforw[enode - 1] != 2) {
                            llist[enode - 1] = qxhead;
                            qxhead = enode;
                        } else {
                            llist[enode - 1] = q2head;
                            q2head = enode;
                        }
                    }
                }
            }
            if (!jumped) break;
        }

        // Two-neighbour nodes.
        for (int enode = q2head; enode > 0; enode = llist[enode - 1]) {
            if (dbakw[enode - 1] != 0) continue;
            ++tag;
            int deg = deg0;
            const int istrt = pfa[enode - 1];
            int nabor = ipfa[istrt - 1];
            if (nabor == elmnt) nabor = ipfa[istrt];
            if (dforw[nabor - 1] >= 0) {
                // The other neighbour is an uneliminated node.
                deg += qsize[nabor - 1];
            } else {
                // The other neighbour is an element: count its nodes outside
                // this element; merge or set aside those inside it.
                int lk = nabor;
                bool jumped = true;
                while (jumped) {
                    jumped = false;
                    const int jstrt = pfa[lk - 1];
                    const int jstop = pfa[lk] - 1;
                    for (int j = jstrt; j <= jstop; ++j) {
                        const int node = ipfa[j - 1];
                        if (node == enode) continue;
                        if (node < 0) {
                            lk = -node;
                            jumped = true;
                            break;
                        }
                        if (node == 0) break;
                        if (qsize[node - 1] == 0) continue;
                        if (marker[node - 1] < tag) {
                            marker[node - 1] = tag;
                            deg += qsize[node - 1];
                        } else if (dbakw[node - 1] == 0) {
                            if (dforw[node - 1] == 2) {
                                // Indistinguishable from enode: merge.
                                qsize[enode - 1] += qsize[node - 1];
                                qsize[node - 1] = 0;
                                marker[node - 1] = maxint;
                                dforw[node - 1] = -enode;
                                dbakw[node - 1] = -maxint;
                            } else {
                                // Outmatched by enode.
                                dbakw[node - 1] = -maxint;
                            }
                        }
                    }
                }
            }
            deg = deg - qsize[enode - 1] + 1;
            push_degree(enode, deg, dhead, dforw, dbakw, mdeg);
        }

        // Nodes with more than two neighbours.
        for (int enode = qxhead; enode > 0; enode = llist[enode - 1]) {
            if (dbakw[enode - 1] != 0) continue;
            ++tag;
            int deg = deg0;
            const int istrt = pfa[enode - 1];
            const int istop = pfa[enode] - 1;
            for (int i = istrt; i <= istop; ++i) {
                const int nabor = ipfa[i - 1];
                if (nabor == 0) break;
                if (marker[nabor - 1] >= tag) continue;
                marker[nabor - 1] = tag;
                if (dforw[nabor - 1] >= 0) {
                    deg += qsize[nabor - 1];
                    continue;
                }
                // An element: its unmarked nodes count.
                int lk = nabor;
                bool jumped = true;
                while (jumped) {
                    jumped = false;
                    const int jstrt = pfa[lk - 1];
                    const int jstop = pfa[lk] - 1;
                    for (int j = jstrt; j <= jstop; ++j) {
                        const int node = ipfa[j - 1];
                        if (node < 0) {
                            lk = -node;
                            jumped = true;
                            break;
                        }
                        if (node == 0) break;
                        if (marker[node - 1] < tag) {
                            marker[node - 1] = tag;
                            deg += qsize[node - 1];
                        }
                    }
                }
            }
            deg = deg - qsize[enode - 1] + 1;
            push_degree(enode, deg, dhead, dforw, dbakw, mdeg);
        }

        // Next element of the pass.
        tag = mtag;
        elmnt = llist[elmnt - 1];
    }
}

}  // namespace supernodal
