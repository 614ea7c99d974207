// Loads of the in-process web view against the reference service over the loopback: what the
// finished and success reports say for a page that is there, missing, unreachable or cut off.
#include "support/NetworkWait.h"
#include "support/StageFixture.h"

#include "server/RankingServer.h"

#include "engine/HttpClient.h"
#include "engine/WebView.h"

#include <gtest/gtest.h>

using namespace zen;

namespace {

// Runs the reference service and the view in one process: loadUrl() sends a request over the
// loopback, and the reply reaches the view only while the test steps frames.
class WebViewLoadTest : public testsupport::StageFixture {
protected:
    void SetUp() override
    {
        StageFixture::SetUp();
        // Makes the frame loop hand the client's replies out, which is why every wait below has to
        // step frames and cannot just sleep.
        Stage::instance().setReplyPump([] { HttpClient::shared().dispatchReplies(); });
        ASSERT_TRUE(m_server.start());
        runScene();
    }
    void TearDown() override
    {
        // The server goes first so that no new reply can come, then the replies already on their
        // way are drained while the stage still exists.
        m_server.stop();
        testsupport::drainReplies();
        StageFixture::TearDown();
    }

    std::string url(const char* path) const { return m_server.baseUrl() + path; }

    // Frames until the view's load has finished; false when 10 s of frames were not enough.
    bool loadAndWait(WebView& view, const std::string& address)
    {
        view.loadUrl(address);
        // Each round waits for the real network, then runs a frame to deliver what came. 600
        // frames at 60 a second make the 10 s. The check comes before the step, so a reply
        // delivered by the last step is seen only by the check after the loop.
        for (int frame = 0; frame < 600; ++frame) {
            if (view.isLoadFinish()) {
                return true;
            }
            testsupport::awaitPendingReply();
            step();
        }
        return view.isLoadFinish();
    }

    zsrv::RankingServer m_server{zsrv::ServerOptions{}};
};

TEST_F(WebViewLoadTest, ANewViewHasFinishedWithoutSuccess)
{
    auto view = WebView::create(zen::Stage::instance());
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isLoadFinish());
    EXPECT_FALSE(view->isLoadSuccess());
    EXPECT_TRUE(view->getVisibility());
}

TEST_F(WebViewLoadTest, APageThatIsThereLoadsThroughTheFrameLoop)
{
    auto view = WebView::create(zen::Stage::instance());
    view->loadUrl(url(zsrv::kHouseAdIconPath) + "?app_id=67");
    // Read before any frame has run. loadAndWait() then calls loadUrl() again itself, so the load
    // that is waited for is the second one.
    EXPECT_FALSE(view->isLoadFinish()) << "a load ends in a frame, never inside loadUrl";
    ASSERT_TRUE(loadAndWait(*view, url(zsrv::kHouseAdIconPath) + "?app_id=67"));
    EXPECT_TRUE(view->isLoadSuccess());
}

TEST_F(WebViewLoadTest, FailedLoadsFinishWithoutSuccess)
{
    struct Case {
        const char* what;
        std::function<std::string(zsrv::RankingServer&)> prepare;
    };
    // Both fault rows ask for the icon page, which loads normally in the test above, so the
    // failure can come only from the fault.
    const Case cases[] = {
        {"a missing page (404)", [](zsrv::RankingServer& s) { return s.baseUrl() + "/api/production/none.php"; }},
        {"an error status", [](zsrv::RankingServer& s) {
             s.setFault({zsrv::kHouseAdIconPath, 1, 0, false, 503, "busy"});
             return s.baseUrl() + zsrv::kHouseAdIconPath;
         }},
        {"a reply cut off mid-transfer", [](zsrv::RankingServer& s) {
             s.setFault({zsrv::kHouseAdIconPath, 1, 0, true, 0, ""});
             return s.baseUrl() + zsrv::kHouseAdIconPath;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new view for each row, so that no result is carried over from the row before.
        auto view = WebView::create(zen::Stage::instance());
        ASSERT_TRUE(loadAndWait(*view, c.prepare(m_server)));
        EXPECT_FALSE(view->isLoadSuccess());
    }
}

TEST_F(WebViewLoadTest, AServiceThatIsDownFinishesWithoutSuccess)
{
    // Taken while the server runs, so it is an address that was really served; after stop() nobody
    // answers there.
    std::string address = url(zsrv::kHouseAdIconPath);
    m_server.stop();
    auto view = WebView::create(zen::Stage::instance());
    ASSERT_TRUE(loadAndWait(*view, address));
    EXPECT_FALSE(view->isLoadSuccess());
}

TEST_F(WebViewLoadTest, ALaterLoadReplacesTheOneInFlight)
{
    auto view = WebView::create(zen::Stage::instance());
    // No frame is stepped after this call, so the 404 load is still open when loadAndWait() starts
    // the next one.
    view->loadUrl(m_server.baseUrl() + "/api/production/none.php");
    ASSERT_TRUE(loadAndWait(*view, url(zsrv::kHouseAdIconPath)));
    EXPECT_TRUE(view->isLoadSuccess()) << "the abandoned 404 must not overwrite the later load";
}

TEST_F(WebViewLoadTest, AViewDestroyedWhileLoadingIgnoresItsReply)
{
    auto view = WebView::create(zen::Stage::instance());
    view->loadUrl(url(zsrv::kHouseAdIconPath));
    // The test keeps its pointer here, so the view can still be asked for its state after the
    // reply has been drained.
    view->destroy();
    testsupport::drainReplies();
    step();
    EXPECT_FALSE(view->isLoadSuccess());
    view.reset(); // and a reply arriving after the view is gone reaches nothing
    view = WebView::create(zen::Stage::instance());
    view->loadUrl(url(zsrv::kHouseAdIconPath));
    view.reset();
    testsupport::drainReplies();
    step();
}

} // namespace
