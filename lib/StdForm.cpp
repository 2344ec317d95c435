// Lifecycle of the standard-form record.
#include "StdForm.h"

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
