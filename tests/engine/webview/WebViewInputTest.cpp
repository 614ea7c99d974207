// Touches and the wheel on an in-process web view: a drag or a wheel turn scrolls the page when
// the view allows it, never past its ends, and the scene under the view hears none of it.
#include "support/NetworkWait.h"
#include "support/StageFixture.h"

#include "server/RankingServer.h"

#include "engine/HttpClient.h"
#include "engine/backends/sdl/SdlRenderer.h"
#include "engine/WebView.h"

#include <gtest/gtest.h>

using namespace zen;
using Units = HeadlessPlatform::Units;

namespace {

class WebViewInputTest : public testsupport::StageFixture {
protected:
    void SetUp() override
    {
        StageFixture::SetUp();
        // One frame pixel per CSS pixel, so that a drag of n pixels scrolls the picture by n rows.
        setWebViewDensity(1.0f);
        Stage::instance().setReplyPump([] { HttpClient::shared().dispatchReplies(); });
        ASSERT_TRUE(m_server.start());
        auto scene = runScene();
        auto listener = TouchListener::create();
        listener->onTouchStart = [this](const std::vector<Touch*>&, InputEvent&) { ++heard; };
        listener->onTouchMove = [this](const std::vector<Touch*>&, InputEvent&) { ++heard; };
        listener->onTouchEnd = [this](const std::vector<Touch*>&, InputEvent&) { ++heard; };
        scene->addTouchListener(listener);

        view = WebView::create(zen::Stage::instance());
        view->setRect(0, kTop, 0, 568 - kTop - kHeight);
        view->setLinkHandler([this](const std::string& url) { links.push_back(url); });
        view->loadUrl(m_server.baseUrl() + zsrv::kHouseAdScreenPath + "?app_id=67");
        for (int i = 0; i < 600 && !view->isLoadFinish(); ++i) {
            testsupport::awaitPendingReply();
            step();
        }
        ASSERT_TRUE(view->isLoadSuccess());
        step();
    }
    void TearDown() override
    {
        view.reset();
        setWebViewDensity(0.0f);
        m_server.stop();
        testsupport::drainReplies();
        StageFixture::TearDown();
    }

    void drag(std::initializer_list<float> ys)
    {
        auto y = ys.begin();
        platform().touch(TouchPhase::Began, 1, {160, *y}, Units::FramePixels);
        step();
        for (++y; y != ys.end(); ++y) {
            platform().touch(TouchPhase::Moved, 1, {160, *y}, Units::FramePixels);
            step();
        }
        platform().touch(TouchPhase::Ended, 1, {160, *(ys.end() - 1)}, Units::FramePixels);
        step();
    }

    // The page's rows in `after` are those of `before`, moved up by `rows`.
    static bool shiftedUp(const Image& before, const Image& after, int rows)
    {
        for (int y = kTop; y < kTop + kHeight - rows; ++y) {
            for (int x = 0; x < 320; x += 3) {
                Color4B a = after.pixel(x, y), b = before.pixel(x, y + rows);
                if (a.r != b.r || a.g != b.g || a.b != b.b) {
                    return false;
                }
            }
        }
        return true;
    }

    static constexpr int kTop = 100;
    static constexpr int kHeight = 200;
    zsrv::RankingServer m_server{zsrv::ServerOptions{}};
    std::unique_ptr<WebView> view;
    std::vector<std::string> links;
    int heard = 0;
};

TEST_F(WebViewInputTest, ADragScrollsThePageByItsLengthPastTheSlop)
{
    Image before = renderStage(zen::Stage::instance());
    // The first 20 pixels cross the slop and scroll; the rest follows the finger.
    drag({250, 230, 190});
    Image after = renderStage(zen::Stage::instance());
    EXPECT_FALSE(shiftedUp(before, after, 0)) << "nothing moved";
    EXPECT_TRUE(shiftedUp(before, after, 60));
    EXPECT_TRUE(links.empty()) << "a drag is not a tap on a link";
    EXPECT_EQ(heard, 0);
}

TEST_F(WebViewInputTest, TheWheelScrollsInsideTheViewOnlyAndStopsAtTheEnds)
{
    Image top = renderStage(zen::Stage::instance());
    platform().wheel({160, 50}, 40); // above the view
    step();
    EXPECT_TRUE(shiftedUp(top, renderStage(zen::Stage::instance()), 0));

    platform().wheel({160, 150}, 40);
    step();
    EXPECT_TRUE(shiftedUp(top, renderStage(zen::Stage::instance()), 40));

    platform().wheel({160, 150}, 100000);
    step();
    Image bottom = renderStage(zen::Stage::instance());
    platform().wheel({160, 150}, 500);
    step();
    EXPECT_TRUE(shiftedUp(bottom, renderStage(zen::Stage::instance()), 0)) << "scrolled past the end";
    platform().wheel({160, 150}, -100000);
    step();
    EXPECT_TRUE(shiftedUp(top, renderStage(zen::Stage::instance()), 0)) << "back at the top";
}

TEST_F(WebViewInputTest, WithScrollingForbiddenADragMovesNothingButStaysWithTheView)
{
    view->setScroll(false);
    Image before = renderStage(zen::Stage::instance());
    drag({250, 230, 190});
    platform().wheel({160, 150}, 40);
    step();
    EXPECT_TRUE(shiftedUp(before, renderStage(zen::Stage::instance()), 0));
    EXPECT_EQ(heard, 0);
}

TEST_F(WebViewInputTest, ASecondFingerOnThePageStaysWithItToo)
{
    platform().touch(TouchPhase::Began, 1, {160, 250}, Units::FramePixels);
    platform().touch(TouchPhase::Began, 2, {60, 150}, Units::FramePixels);
    step();
    platform().touch(TouchPhase::Moved, 2, {60, 120}, Units::FramePixels);
    step();
    platform().touch(TouchPhase::Ended, 1, {160, 250}, Units::FramePixels);
    platform().touch(TouchPhase::Ended, 2, {60, 120}, Units::FramePixels);
    step();
    EXPECT_EQ(heard, 0);
    // A finger that goes down off the page is the game's, even while one rests on the page.
    platform().touch(TouchPhase::Began, 1, {160, 250}, Units::FramePixels);
    platform().touch(TouchPhase::Began, 2, {160, 400}, Units::FramePixels);
    step();
    platform().touch(TouchPhase::Ended, 1, {160, 250}, Units::FramePixels);
    platform().touch(TouchPhase::Ended, 2, {160, 400}, Units::FramePixels);
    step();
    EXPECT_EQ(heard, 2);
}

TEST_F(WebViewInputTest, ATapOpensTheLinkUnderItAndAHiddenViewTakesNothing)
{
    // The first app's icon, under the heading.
    platform().tap({50, kTop + 140}, Units::FramePixels);
    step();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0], "https://zindrel.example/store/pebble-drop");
    EXPECT_EQ(heard, 0);

    view->setVisibility(false);
    platform().tap({50, kTop + 140}, Units::FramePixels);
    step();
    EXPECT_EQ(links.size(), 1u);
    EXPECT_EQ(heard, 2);
}

} // namespace
