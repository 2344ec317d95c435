// CPU timer: clock() / 1e6 in single precision, never decreasing.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

#include "variants/variants.h"

namespace {

// Burns some processor time.
double busy(int rounds)
{
    volatile double s = 0.0;
    for (int i = 1; i <= rounds; ++i) s = s + std::sqrt(static_cast<double>(i));
    return s;
}

TEST(VariantTimer, ClockInSecondsAndMonotone)
{
    // Bracketed by the clock it converts.
    const std::clock_t before = std::clock();
    const float t = supernodal::time_qv();
    const std::clock_t after = std::clock();
    EXPECT_LE(static_cast<float>(static_cast<double>(before) / 1e6), t);
    EXPECT_GE(static_cast<float>(static_cast<double>(after) / 1e6), t);

    // Never decreasing, and it advances once enough processor time is used.
    float last = supernodal::time_qv();
    const float first = last;
    for (int i = 0; i < 200 && last == first; ++i) {
        busy(200000);
        const float now = supernodal::time_qv();
        EXPECT_GE(now, last);
        last = now;
    }
    EXPECT_GT(last, first);
}

}  // namespace
