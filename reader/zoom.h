#pragma once
// Page zoom in the steps browsers use, and how a zoom is shown to the reader.

#include <span>
#include <string>

namespace vellumo {

// The steps from 50 % to 300 %, 1.0 among them.
std::span<const double> ZoomSteps();
// The step after (before) zoom; the last (first) step stays. A zoom between steps moves
// to the next step in that direction.
double ZoomIn(double zoom);
double ZoomOut(double zoom);
// The step nearest to zoom (for a remembered value); 1.0 for a value that is no zoom.
double NearestZoomStep(double zoom);
// "125 %".
std::string ZoomLabel(double zoom);

} // namespace vellumo
