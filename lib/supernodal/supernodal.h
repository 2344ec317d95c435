// supernodal: block sparse Cholesky of the Ng-Peyton kind.
//
// Multiple minimum degree ordering, elimination tree with postorderings,
// column counts, fundamental supernodes, compressed symbolic factorization,
// a cache-sized column-block partition, the left-looking supernodal numeric
// factorization with replacement of nonpositive pivots, and the triangular
// solves. One routine per module, all declared here, in namespace
// `supernodal` (so the package's own three-argument `dscal` never meets the
// BLAS entry `dscal_`, which is linked into the same programs).
//
// Conventions shared by every routine:
//  * Every argument is passed by reference: scalars as `int&` / `double&`
//    (`const` for inputs), arrays as pointers.
//  * Arrays are 1-based in the Fortran sense: the caller passes a plain C
//    array whose first element (a[0]) is element 1, and the routine reads
//    element k as a[k-1]. Index values stored in arrays (node numbers,
//    columns, rows, positions in `ipfa`, `subscripts` or the factor values)
//    are 1-based as well. Node and column numbers run from 1 to n.
//  * The few arrays that also have an element 0 are marked "[0..n]": they
//    hold n+1 entries and element k is a[k] (element 0 is a[0]).
//  * Where a routine takes "a position inside an array" (the y, x, lnz
//    arguments of the kernels, the shifted `xpnt`/`lnz_start` pointers),
//    the caller passes a pointer to that element, which the routine then
//    treats as element 1.
//  * Integers are 32-bit. Flags: 0 success, negative failure, positive
//    number of replaced pivots (numeric factorization only).
//  * No routine keeps static or global state; concurrent calls need their
//    own work arrays, update buffer and factor slot or right-hand side.
//
// Data produced by the symbolic phase (all 1-based, "column" = column of
// the factor L in the final order):
//   perm[n]            new position -> original node
//   inv_perm[n]        original node -> new position
//   col_count[n]       entries of column j of L, diagonal included
//   nnz_L              sum of col_count
//   col_super[n]       supernode of column j (nondecreasing)
//   super_start[ns+1]  first column of each supernode; element ns+1 = n+1
//   sub_start[ns+1]    start of each supernode's subscripts; element 1 = 1
//   subscripts[..]     rows of each supernode's first column, ascending
//   lnz_start[n+1]     position of column j's diagonal inside a slot
//   col_blocks[n]      widths of the cache blocks of each supernode, written
//                      from the supernode's first column on (one per block)
//   temp_size          doubles needed by the update buffer
// Slot layout: column j occupies lnz(lnz_start(j)) .. lnz(lnz_start(j+1)-1),
// diagonal first; when j is the c-th column of supernode s its rows are
// subscripts(sub_start(s)+c-1) onwards to the end of s's subscripts.
#ifndef QUORVEX_SUPERNODAL_H
#define QUORVEX_SUPERNODAL_H

namespace supernodal {

// ---------------------------------------------------------------------------
// Update-kernel types (passed to the numeric factorization).
//
// Block kernel: Y <- Y - X*X' on a lower trapezoid. Source column k
// (k = 1..n) contributes its last m stored values: X_k(r) is
// x(xpnt(k+1) - m + r - 1), r = 1..m. Target column j (j = 1..min(m,q))
// starts at y(1 + sum_{c<j}(ldy - c + 1)) and holds rows j..m from there.
// Each target value receives its products in ascending order of k, each
// product rounded on its own and subtracted at once.
using MmpyKernel = void (*)(const int& m, const int& n, const int& q,
                            const int* xpnt, const double* x, double* y,
                            const int& ldy);
// Column kernel: y(r) <- y(r) - sum_k X_k(1)*X_k(r), r = 1..m, same X_k,
// same order of the arithmetic.
using SmxpyKernel = void (*)(const int& m, const int& n, double* y,
                             const int* apnt, const double* a);

// ---------------------------------------------------------------------------
// Ordering: multiple minimum degree.
//
// Graph input (symmetric, no diagonal, no duplicate edges):
//   pfa[n+1]  pfa(i) = position in ipfa of node i's first neighbour,
//             pfa(1) = 1, pfa(n+1)-1 = total length
//   ipfa[..]  neighbours, each edge stored in both directions;
//             OVERWRITTEN by the ordering (pass a copy)

// Entry: checks int_work_size >= 4n (else iflag = -1 and nothing else is
// done), then genmmd with delta = 0 and maxint = 32767 and the four work
// vectors int_work(1..n), (n+1..2n), (2n+1..3n), (3n+1..4n).
// Note the order: the 4th argument receives the INVERSE permutation.
void ordmmd(const int& n,               // in: number of nodes
            const int* pfa,             // in: [n+1] adjacency starts
            int* ipfa,                  // in/destroyed: adjacency lists
            int* inv_perm,              // out: [n] node -> position
            int* perm,                  // out: [n] position -> node
            const int& int_work_size,   // in: length of int_work (>= 4n)
            int* int_work,              // work: [int_work_size]
            int& nofsub,                // out: estimate of compressed subscripts
            int& iflag);                // out: 0 ok, -1 int_work too small

// Multiple minimum degree driver. Nothing is done when n <= 0.
void genmmd(const int& n, const int* pfa, int* ipfa,
            int* inv_perm,              // out (also forward links of the degree lists)
            int* perm,                  // out (also backward links)
            const int& delta,           // in: multiple-elimination tolerance
            int* dhead,                 // work [n]: heads of the degree lists
            int* qsize,                 // work [n]: supernode sizes
            int* llist,                 // work [n]: linked lists
            int* marker,                // work [n]: tags
            const int& maxint,          // in: largest tag value
            int& nofsub);               // out

// Degree lists at the start: degree(i) = pfa(i+1) - pfa(i) + 1, nodes taken
// in increasing order and pushed at the head of their list.
void mmdint(const int& n, const int* pfa, const int* ipfa,
            int* dhead, int* dforw, int* dbakw, int* qsize, int* llist,
            int* marker);

// Eliminates node mdnode: forms its element in the quotient graph, takes
// its neighbours out of the degree lists and mass-eliminates neighbours
// with no neighbour outside the new element.
void mmdelm(const int& mdnode, const int* pfa, int* ipfa, int* dhead,
            int* dforw, int* dbakw, int* qsize, int* llist, int* marker,
            const int& maxint, const int& tag);

// Recomputes the external degrees of the nodes reached by the elements
// eliminated in one pass (list from ehead through llist), merging
// indistinguishable nodes; may lower mdeg; advances tag.
void mmdupd(const int& ehead, const int& n, const int* pfa, const int* ipfa,
            const int& delta, int& mdeg, int* dhead, int* dforw, int* dbakw,
            int* qsize, int* llist, int* marker, const int& maxint, int& tag);

// Final numbering: merged nodes numbered right after their representative;
// on entry perm/inv_perm hold the working links, on exit the permutation.
void mmdnum(const int& n, int* perm, int* inv_perm, const int* qsize);

// ---------------------------------------------------------------------------
// Symbolic phase.

// Elimination tree, postorder, column counts, child reordering, supernodes.
// Results: perm/inv_perm (composed with two postorderings), col_count,
// nnz_L, num_subscripts, num_super, col_super, super_start.
// super_start must have room for n+1 entries (used as scratch).
void sfinit(const int& n,
            const int& adj_len,         // in: length of ipfa (dimension only)
            const int* pfa, const int* ipfa,  // in: graph, original numbering
            int* perm, int* inv_perm,   // in/out: [n]
            int* col_count,             // out: [n]
            int& nnz_L,                 // out
            int& num_subscripts,        // out
            int& num_super,             // out
            int* col_super,             // out: [n]
            int* super_start,           // out: [n+1]
            const int& int_work_size,   // in: >= 7n+3
            int* int_work,              // work
            int& iflag);                // out: 0 ok, -1 int_work too small

// perm-based elimination tree and its postorder; perm/inv_perm composed.
void etordr(const int& n, const int* pfa, const int* ipfa, int* perm,
            int* inv_perm,
            int* parent,                // out: [n] parent in the new order, 0 = root
            int* fson, int* brothr,     // work [n]
            int* invpos);               // work [n]

// Elimination tree of the matrix permuted by perm (path compression).
void etree(const int& n, const int* pfa, const int* ipfa, const int* perm,
           const int* inv_perm, int* parent, int* ancstr);

// First-son / brother form; children of each node in increasing order,
// roots chained from node n downward.
void betree(const int& n, const int* parent, int* fson, int* brothr);

// Postorder of the tree from root (children before parents, in the brother
// order); parent renumbered; invpos(old) = new. stack: work [n].
void etpost(const int& root, const int* fson, const int* brothr,
            int* invpos, int* parent, int* stack);

// inv_perm(i) <- invp2(inv_perm(i)); perm <- inverse of inv_perm.
void invinv(const int& n, int* inv_perm, const int* invp2, int* perm);

// Row and column counts of L from the postordered tree (disjoint-set union,
// first descendants, weights), without forming the structure.
void fcnthn(const int& n, const int& adj_len, const int* pfa,
            const int* ipfa, const int* perm, const int* inv_perm,
            const int* etpar,           // in: [n] postordered tree
            int* rowcnt,                // out: [n]
            int* colcnt,                // out: [n]
            int& nlnz,                  // out
            int* set, int* prvlf,       // work [n]
            int* level,                 // work [0..n]
            int* weight,                // work [0..n]
            int* fdesc,                 // work [0..n]
            int* nchild,                // work [0..n]
            int* prvnbr);               // work [n]

// Child reordering by column counts, second postorder (col_count permuted
// along), perm/inv_perm composed.
void chordr(const int& n, const int* pfa, const int* ipfa, int* perm,
            int* inv_perm, int* col_count, int* parent, int* fson,
            int* brothr, int* invpos);

// First-son / brother form for the child reordering: visiting the nodes
// from n-1 down, a child whose count is at least that of the current last
// child becomes the first child, otherwise the new last child.
void btree2(const int& n, const int* parent, const int* colcnt, int* fson,
            int* brothr, int* lson);

// Postorder as etpost, also permuting colcnt.
void epost2(const int& root, const int* fson, const int* brothr,
            int* invpos, int* parent, int* colcnt, int* stack);

// Fundamental supernodes: column k joins k-1 when parent(k-1) = k and
// colcnt(k-1) = colcnt(k) + 1.
void fsup1(const int& n, const int* etpar, const int* colcnt,
           int& num_subscripts, int& num_super, int* col_super);

// super_start from col_super.
void fsup2(const int& n, const int& num_super, const int* etpar,
           const int* col_super, int* super_start);

// Compressed row subscripts of every supernode and the slot layout.
void symfct(const int& n, const int& adj_len, const int* pfa,
            const int* ipfa, const int* perm, const int* inv_perm,
            const int* col_count, const int& num_super,
            const int* super_start, const int* col_super,
            const int& num_subscripts,
            int* sub_start,             // out: [num_super+1]
            int* subscripts,            // out: [num_subscripts]
            int* lnz_start,             // out: [n+1]
            const int& int_work_size,   // in: >= num_super + 2n + 1
            int* int_work,              // work
            int& iflag);                // out: 0 ok, -1 work too small,
                                        //      -2 structure inconsistent with col_count

// Worker of symfct: mrglnk [num_super], rchlnk [0..n], marker [n].
void symfc2(const int& n, const int& adj_len, const int* pfa,
            const int* ipfa, const int* perm, const int* inv_perm,
            const int* col_count, const int& num_super,
            const int* super_start, const int* col_super,
            const int& num_subscripts, int* sub_start, int* subscripts,
            int* lnz_start, int* mrglnk, int* rchlnk, int* marker,
            int& iflag);

// Update-buffer size and cache-block partition (no failure).
void bfinit(const int& n, const int& num_super, const int* super_start,
            const int* col_super, const int* sub_start,
            const int* subscripts,
            const int& cache_kb,        // in: cache size in KB (<= 0: unlimited)
            int& temp_size,             // out
            int* col_blocks);           // out: [n]

// Largest update the numeric factorization must buffer.
void fntsiz(const int& num_super, const int* super_start,
            const int* col_super, const int* sub_start,
            const int* subscripts, int& temp_size);

// Cache-block partition of every supernode.
void fnsplt(const int& n, const int& num_super, const int* super_start,
            const int* sub_start, const int& cache_kb, int* col_blocks);

// ---------------------------------------------------------------------------
// Numeric phase.

// Left-looking supernodal Cholesky, overwriting the slot lnz (the matrix
// scattered into the slot layout) with L. Nonpositive pivots are replaced
// (diagonal 1e64, rest of the column times 1e-64) and counted.
// iflag: >= 0 number of replaced pivots; -2 temp too small for an update;
// -3 int_work too small (nothing done).
void blkfct(const int& n, const int& num_super, const int* super_start,
            const int* col_super, const int* col_blocks,
            const int* sub_start, const int* subscripts,
            const int* lnz_start,
            double* lnz,                // in/out: the slot
            const int& int_work_size,   // in: >= 2n + 2*num_super
            int* int_work,              // work
            const int& temp_size,       // in: doubles in temp
            double* temp,               // work: update buffer
            int& iflag,                 // out
            MmpyKernel mmpyn,           // in: block kernel (mmpy4)
            SmxpyKernel smxpy);         // in: column kernel (smxpy4)

// Worker of blkfct. pivot_mode 0 replaces nonpositive pivots; 1 stops at
// the first one with iflag = -1 (later columns left partly updated).
// link, length: [num_super]; indmap, relind: [n].
void blkfc2(const int& num_super, const int* super_start,
            const int* col_super, const int* col_blocks,
            const int* sub_start, const int* subscripts,
            const int* lnz_start, double* lnz, int* link, int* length,
            int* indmap, int* relind, const int& temp_size, double* temp,
            int& iflag, MmpyKernel mmpyn, SmxpyKernel smxpy,
            const int& pivot_mode);

// Factors the m x n trapezoid of one supernode in its cache blocks.
// col_blocks and xpnt are positioned at the supernode's first column.
void chlsup(const int& m, const int& n, const int* col_blocks,
            const int* xpnt, double* x, int& iflag, MmpyKernel mmpyn,
            SmxpyKernel smxpy, const int& pivot_mode);

// Column Cholesky of one block of n columns on m rows, replacing and
// counting (iflag += 1) nonpositive pivots; a NaN pivot passes through.
void pchol(const int& m, const int& n, const int* xpnt, double* x,
           int& iflag, SmxpyKernel smxpy);

// As pchol, but a nonpositive pivot sets iflag = -1 and returns.
void pcholposdef(const int& m, const int& n, const int* xpnt, double* x,
                 int& iflag, SmxpyKernel smxpy);

// Applies the n source columns block by block (widths from col_blocks).
void mmpy(const int& m, const int& n, const int& q, const int* col_blocks,
          const int* xpnt, const double* x, double* y, const int& ldy,
          MmpyKernel mmpyn);

// Block kernel: two target columns and four source columns at a time.
void mmpy4(const int& m, const int& n, const int& q, const int* xpnt,
           const double* x, double* y, const int& ldy);

// Column kernel: the n mod 4 leading source columns, then groups of four.
void smxpy4(const int& m, const int& n, double* y, const int* apnt,
            const double* a);

// Update by a one-column source: x(1..m) are its entries with rows
// rows(1..m); the first q rows are target columns of lnz.
// indmap: relative positions from the bottom of the target (ldindx).
void mmpyi(const int& m, const int& q, const int* rows, const double* x,
           const int* lnz_start, double* lnz, const int* indmap);

// indmap(rows(j)) <- len - j, j = 1..len.
void ldindx(const int& len, const int* rows, int* indmap);

// relind(i) <- indmap(rows(i)), i = 1..m.
void igathr(const int& m, const int* rows, const int* indmap, int* relind);

// Adds the buffered trapezoid y (q columns of lengths m, m-1, ...) into the
// target supernode (lnz_start positioned at its first column, len its
// column length) and zeroes every buffer entry used.
void assmb(const int& m, const int& q, double* y, const int* relind,
           const int* lnz_start, double* lnz, const int& len);

// x(i) <- a*x(i), i = 1..n, unit stride (the package's own routine).
void dscal(const int& n, const double& a, double* x);

// Solves L*L' x = rhs in place (rhs in the new order).
void blkslv(const int& num_super, const int* super_start,
            const int* sub_start, const int* subscripts,
            const int* lnz_start, const double* lnz, double* rhs);

// ---------------------------------------------------------------------------
// Dense Cholesky with pivot replacement (module mydpotf2, lower form):
// uplo is "L" or "U" (the first character counts), A(1..n,1..n) is
// column-major with leading dimension lda; info = number of replaced
// pivots, or minus the position of a bad argument.
void mydpotf2(const char* uplo, const int& n, double* a, const int& lda,
              int& info);

}  // namespace supernodal

#endif
