// Where the two holders place their web views, from the launch figures of each screen shape, and
// the lines they log on the way; on a fixed-width policy neither view gets a rect.
#include "RecordingWebView.h"

#include "support/GameHarness.h"

#include "scenes/htmlIcon.h"
#include "scenes/htmlProduction.h"

#include "engine/Stage.h"
#include "engine/View.h"

#include <gtest/gtest.h>

namespace {

// Runs the two web-view holders against a recording view and compares the margins, visibility and
// scrolling they ask for with a table of screen shapes. A shape boots its own game with its frame
// and insets; the icon strip is created first, then the house-ad page, and the recorded calls are
// cleared between them. Two further tests cover the cases without placement: a fixed-width policy,
// and a holder that has no view.
struct Shape {
    const char* name;
    zen::Size frame;
    SafeInsets::Values insets; // bottom, left, right, top
    const char* iconLog;       // the scale line, then the margins line
    const char* iconMargins;
    // Margins in the order left, top, right, bottom, unlike the insets above. The top one is the
    // frame height less 88 scaled units and the bottom inset: 2100 - 88 * 2.8 - 40 = 1813.6, kept
    // as 1813.
    std::array<int, 4> iconRect;
    const char* productionLog;
    // The same order of margins. On the 1080 x 1920 phone a design unit is 1080 / 320 = 3.375
    // pixels, so the band of 50 units takes 168.75; with the 1.5 of add_y that is 170.25, kept as
    // 170.
    std::array<int, 4> productionRect;
};

// Margins are truncated, as the float arithmetic leaves them (79.99997 becomes 79).
const Shape kShapes[] = {
    {"9:16 phone",
     {1080, 1920},
     std::nullopt,
     "9:16 height html_scale = 2.878561",
     "l = 0.000000, t = 1666.686646, r = 0.000000, b = 0.000000",
     {0, 1666, 0, 0},
     "t = 0.000000, b = 0.000000, add_y = 1.499999",
     {0, 1, 0, 170}},
    {"the desktop's 640 x 1136",
     {640, 1136},
     std::nullopt,
     "9:16 height html_scale = 1.703148",
     "l = 0.000000, t = 986.122925, r = 0.000000, b = 0.000000",
     {0, 986, 0, 0},
     "t = 0.000000, b = 0.000000, add_y = 0.000000",
     {0, 0, 0, 100}},
    {"long phone above 2:1 with a top cut-out",
     {1080, 2340},
     SafeInsets::Values{{0, 0, 0, 80}},
     "1:2 width html_scale = 2.880000",
     "l = 0.000000, t = 2086.560059, r = 0.000000, b = 0.000000",
     {0, 2086, 0, 0},
     "t = 40.000000, b = 0.000000, add_y = 39.999966",
     {0, 79, 0, 168}},
    {"long phone under 2:1 with a bottom inset",
     {1080, 2100},
     SafeInsets::Values{{40, 0, 0, 0}},
     "1:2 height html_scale = 2.800000",
     "l = 0.000000, t = 1813.599976, r = 0.000000, b = 40.000000",
     {0, 1813, 0, 40},
     "t = 0.000000, b = 0.000000, add_y = 20.000040",
     {0, 20, 0, 188}},
    {"wide frame with both insets",
     {1200, 1920},
     SafeInsets::Values{{20, 0, 0, 30}},
     "9:16 height html_scale = 2.878561",
     "l = 0.000000, t = 1646.686646, r = 0.000000, b = 20.000000",
     {0, 1646, 0, 20},
     "t = 30.000000, b = 20.000000, add_y = 0.000000",
     {59, 30, 59, 159}},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Shape.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const Shape& shape, std::ostream* out)
{
    *out << shape.name;
}

class HtmlPlacementTest : public ::testing::TestWithParam<Shape> {};

TEST_P(HtmlPlacementTest, EachHolderPlacesItsViewFromTheLaunchFigures)
{
    const Shape& shape = GetParam();
    // Declared before the game so that it is destroyed after it, since locals go in reverse order.
    RecordingWebViews views;
    testsupport::GameHarness game({shape.frame, shape.insets, false});
    ASSERT_TRUE(game.launched());

    ASSERT_TRUE(htmlIcon::getInstance()->create("http://127.0.0.1:9/icon"));
    ASSERT_TRUE(views.calls.rect.has_value());
    EXPECT_EQ(*views.calls.rect, shape.iconRect);
    EXPECT_EQ(views.calls.scroll, std::optional<bool>(false)) << "the icon strip never scrolls";
    EXPECT_FALSE(views.calls.visible) << "created hidden";
    EXPECT_TRUE(game.log().contains(shape.iconLog)) << shape.iconLog;
    EXPECT_TRUE(game.log().contains(shape.iconMargins)) << shape.iconMargins;
    // Emptied so that a rect set by the second create would be noticed.
    views.calls.rect.reset();
    EXPECT_TRUE(htmlIcon::getInstance()->create("http://127.0.0.1:9/again"));
    EXPECT_FALSE(views.calls.rect.has_value()) << "a second create makes no new view";
    EXPECT_EQ(views.calls.loads.size(), 2u) << "but loads into the one there is";

    // Drops what the strip recorded. Its scroll value of false would otherwise fail the check
    // below that the house-ad page sets none.
    views.calls = {};
    ASSERT_TRUE(htmlProduction::getInstance()->create("http://127.0.0.1:9/screen"));
    ASSERT_TRUE(views.calls.rect.has_value());
    EXPECT_EQ(*views.calls.rect, shape.productionRect);
    EXPECT_FALSE(views.calls.scroll.has_value()) << "the house-ad page keeps the component's scrolling";
    EXPECT_FALSE(views.calls.visible);
    EXPECT_TRUE(game.log().contains(shape.productionLog)) << shape.productionLog;
}

// Test names may hold only letters, digits and underscores and must differ from one another, so
// "9:16 phone" becomes "9_16_phone". A new shape needs a name that is still unique after this.
INSTANTIATE_TEST_SUITE_P(Shapes, HtmlPlacementTest, ::testing::ValuesIn(kShapes), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p != '\0'; ++p) {
        // The cast matters because isalnum is undefined for a negative char.
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return name;
});

TEST(HtmlPlacement, AFixedWidthPolicyGivesNeitherViewARect)
{
    RecordingWebViews views;
    testsupport::GameHarness game({{1080, 1920}, std::nullopt, false});
    ASSERT_TRUE(game.launched());
    zen::View* view = zen::Stage::instance().getView();
    // Changed after the launch but before either create, as the holders look at the policy when
    // they place a new view. Both creates still succeed, only without a rect or a scale line.
    view->setDesignResolution(320, 568, zen::ResolutionPolicy::FixedWidth);

    ASSERT_TRUE(htmlIcon::getInstance()->create("http://127.0.0.1:9/icon"));
    EXPECT_FALSE(views.calls.rect.has_value());
    EXPECT_FALSE(views.calls.visible);
    ASSERT_TRUE(htmlProduction::getInstance()->create("http://127.0.0.1:9/screen"));
    EXPECT_FALSE(views.calls.rect.has_value());
    EXPECT_FALSE(game.log().contains("html_scale"));
}

TEST(HtmlHolders, WithoutAViewTheyReportFinishedAndNothingElse)
{
    // The holder is a singleton and may still have a view from an earlier test. It is fetched
    // again afterwards instead of keeping a reference across destroy.
    htmlIcon::getInstance()->destroy();
    htmlIcon& icon = *htmlIcon::getInstance();
    // Finished but not successful: code that waits for the load to end does not hang on a holder
    // without a view, yet must still ask for success before showing it.
    EXPECT_TRUE(icon.isLoadFinish());
    EXPECT_FALSE(icon.isLoadSuccess());
    EXPECT_FALSE(icon.isVisible());
    icon.setVisible(true);
    icon.load("http://127.0.0.1:9/icon");
    EXPECT_FALSE(icon.isVisible());
    EXPECT_EQ(icon.GetView(), nullptr) << "load and setVisible never create a view";
}

} // namespace
