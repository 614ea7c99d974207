/*
 * Turns a design point into a frame pixel through the stage's current view, and compares two
 * colours channel by channel, reporting both when they differ.
 */
#include "support/RenderCheck.h"

#include "engine/Stage.h"
#include "engine/View.h"

#include <cmath>
#include <cstdlib>

namespace testsupport {

zen::Color4B pixelAtDesign(const zen::Image& frame, zen::Vec2 design)
{
    zen::View* view = zen::Stage::instance().getView();
    zen::Vec2 p = view ? view->designToFrame(design) : design;
    // Rounding down comes before the cast, which alone truncates toward zero: -0.5 becomes -1, not
    // column 0.
    return frame.pixel(static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y)));
}

::testing::AssertionResult colorNear(zen::Color4B got, zen::Color4B want, int tolerance)
{
    auto d = [](int a, int b) { return std::abs(a - b); };
    if (d(got.r, want.r) <= tolerance && d(got.g, want.g) <= tolerance && d(got.b, want.b) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "got (" << int(got.r) << "," << int(got.g) << "," << int(got.b) << ") want (" << int(want.r)
           << "," << int(want.g) << "," << int(want.b) << ")";
}

} // namespace testsupport
