// time_qv: processor time used so far by the process, in seconds, as a
// single-precision value: clock() divided by the constant 1,000,000 (the
// tick of the C library on this platform). No failure.
#include <ctime>

#include "variants/variants.h"

namespace supernodal {

float time_qv()
{
    const double ticks = static_cast<double>(std::clock());
    return static_cast<float>(ticks / 1000000.0);
}

}  // namespace supernodal
