// A dual problem built by the dual programs, with the matrix blocks it
// points to; everything here belongs to the object.
#ifndef DRIVERS_COMMON_DUALINSTANCE_H
#define DRIVERS_COMMON_DUALINSTANCE_H

#include "MatrixQuorvex.h"
#include "Quorvex.h"

struct DualInstance {
    int numBlocks = 0;               // blocks of the dual
    MatrixQuorvex* N = nullptr;      // the blocks
    MatrixQuorvex* L = nullptr;      // one linking block per block
    Quorvex* problem = nullptr;      // general form, over N and L

    DualInstance() = default;
    ~DualInstance() {
        // The problem only points to the blocks; it goes first so that it
        // never outlives them.
        delete problem;
        problem = nullptr;
        delete[] N;
        N = nullptr;
        delete[] L;
        L = nullptr;
    }
    DualInstance(const DualInstance&) = delete;
    DualInstance& operator=(const DualInstance&) = delete;
};

#endif
