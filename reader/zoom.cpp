#include "reader/zoom.h"

#include <array>
#include <cmath>

namespace vellumo {

namespace {

constexpr std::array kSteps = {0.5, 0.67, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};
// Zooms this close count as the same step (a value read back from the engine or a file).
constexpr double kSame = 0.005;

} // namespace

std::span<const double> ZoomSteps() {
    return kSteps;
}

double ZoomIn(double zoom) {
    for (double step : kSteps)
        if (step > zoom + kSame)
            return step;
    return kSteps.back();
}

double ZoomOut(double zoom) {
    for (auto it = kSteps.rbegin(); it != kSteps.rend(); ++it)
        if (*it < zoom - kSame)
            return *it;
    return kSteps.front();
}

double NearestZoomStep(double zoom) {
    if (!std::isfinite(zoom) || zoom <= 0)
        return 1.0;
    double best = kSteps.front();
    for (double step : kSteps)
        if (std::fabs(std::log(step / zoom)) < std::fabs(std::log(best / zoom)))
            best = step;
    return best;
}

std::string ZoomLabel(double zoom) {
    return std::to_string(static_cast<int>(std::lround(zoom * 100))) + " %";
}

} // namespace vellumo
