#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "reader/zoom.h"

namespace vellumo {
namespace {

TEST(Zoom, StepsInAndOutStopAtTheEnds) {
    const struct {
        double from, in, out;
    } cases[] = {
        {1.0, 1.1, 0.9},
        {0.5, 0.67, 0.5},
        {3.0, 3.0, 2.5},
        {1.25, 1.5, 1.1},
        // Between steps, and beyond the ends: the next step in that direction.
        {1.2, 1.25, 1.1},
        {0.3, 0.5, 0.5},
        {9.0, 3.0, 3.0},
        // A value read back a hair off its step is that step.
        {1.1000001, 1.25, 1.0},
        {0.6699, 0.8, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_DOUBLE_EQ(ZoomIn(c.from), c.in);
        EXPECT_DOUBLE_EQ(ZoomOut(c.from), c.out);
    }
}

TEST(Zoom, NearestStepAndLabel) {
    EXPECT_DOUBLE_EQ(NearestZoomStep(1.0), 1.0);
    EXPECT_DOUBLE_EQ(NearestZoomStep(1.3), 1.25);
    EXPECT_DOUBLE_EQ(NearestZoomStep(100.0), 3.0);
    EXPECT_DOUBLE_EQ(NearestZoomStep(0.01), 0.5);
    for (double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity()})
        EXPECT_DOUBLE_EQ(NearestZoomStep(bad), 1.0) << bad;
    EXPECT_EQ(ZoomLabel(1.25), "125 %");
    EXPECT_EQ(ZoomLabel(0.67), "67 %");
    EXPECT_EQ(ZoomLabel(1.0), "100 %");
}

} // namespace
} // namespace vellumo
