// Test support: the window coordinates of what a piece of drawing code sends
// to GL, captured in feedback mode instead of rasterised.
#pragma once

#include <functional>
#include <vector>

namespace testsupport {

// Every polygon drawn inside `draw`, as x, y, z window coordinates per
// vertex. Anything but a polygon in the feedback is a test failure.
std::vector<std::vector<float>> FeedbackPolygons(const std::function<void()>& draw);

// The x/y bounding box of each quad, whether feedback reports quads as one
// four-sided polygon or as two triangles.
struct Box {
    float x0, y0, x1, y1;
};
std::vector<Box> QuadBoxes(const std::vector<std::vector<float>>& polygons);

}  // namespace testsupport
