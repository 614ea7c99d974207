// The in-process view on pages made for the test, served from the loopback: when its texture is
// made again, which links leave the page, and pictures that fail.
#include "support/NetworkWait.h"
#include "support/StageFixture.h"
#include "support/TestEnv.h"

#include "backends/html/HtmlWebView.h"

#include "engine/HttpClient.h"
#include "engine/Log.h"
#include "engine/WebView.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

using namespace zen;
using Units = HeadlessPlatform::Units;

namespace {

// A tall page: a picture at the top, links under it, and height to scroll through.
const char* kPage = R"(<html><body style="margin:0">
<img src="/dot.png" width="40" height="40">
<p><a href="next.html">next</a></p>
<p><a href="file:///etc/passwd">file</a></p>
<p><a href="intent://open#x">intent</a></p>
<div style="height:2000px">tall</div>
</body></html>)";

// Serves three small routes from an httplib server on its own thread. The tests load them through
// the frame loop and then read the view's texture count, the links it passes on and the log.
class WebViewPageTest : public testsupport::StageFixture {
protected:
    void SetUp() override
    {
        StageFixture::SetUp();
        // Fixes the density so that the pixel sizes and tap positions below hold whatever the
        // device reports; TearDown sets it to 0 again because the setting is not part of the
        // fixture object.
        setWebViewDensity(1.0f);
        Stage::instance().setReplyPump([] { HttpClient::shared().dispatchReplies(); });
        Image dot(4, 4, {200, 30, 30, 255});
        std::string png = pngBytes(dot);
        m_http.Get("/page.html", [](const httplib::Request&, httplib::Response& res) { res.set_content(kPage, "text/html"); });
        // The bytes are captured by value: the handler runs on the server's thread long after this
        // function's local string is gone.
        m_http.Get("/dot.png", [png](const httplib::Request&, httplib::Response& res) { res.set_content(png, "image/png"); });
        // One picture has no route, so httplib answers 404. The other gets an HTML page with
        // status 200, so it fails only when it is decoded.
        m_http.Get("/broken.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"(<html><body><img src="/missing.png" width="10" height="10"><img src="/page.html"></body></html>)",
                            "text/html");
        });
        m_http.set_keep_alive_timeout(0); // so that stop() need not wait out kept-alive clients
        // Binding comes before the thread starts, so m_port is known here and url() can be used as
        // soon as SetUp returns.
        m_port = m_http.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_http.listen_after_bind(); });
        // Gives the thread up to 5000 sleeps of 1 ms to reach its accept loop before a test sends
        // anything.
        for (int i = 0; i < 5000 && !m_http.is_running(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        runScene();
    }
    void TearDown() override
    {
        // stop() ends listen_after_bind(), without which join() would never return. The join is
        // needed too: destroying a std::thread that is still joinable ends the process.
        m_http.stop();
        m_thread.join();
        testsupport::drainReplies();
        setWebViewDensity(0.0f);
        StageFixture::TearDown();
    }

    // Goes through a file because savePng() takes a path. The returned string is built before the
    // stream and the temporary directory are destroyed, so the file is still there while it is
    // read.
    static std::string pngBytes(const Image& image)
    {
        testsupport::TempDir dir;
        std::string path = dir.str() + "dot.png";
        EXPECT_TRUE(image.savePng(path));
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::string url(const char* path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

    // Returns whether the load finished, not whether it succeeded; callers check isLoadSuccess()
    // themselves. The bound is 600 frames.
    bool load(WebView& view, const char* path)
    {
        view.loadUrl(url(path));
        for (int i = 0; i < 600 && !view.isLoadFinish(); ++i) {
            testsupport::awaitPendingReply();
            step();
        }
        return view.isLoadFinish();
    }

    httplib::Server m_http;
    int m_port = 0;
    std::thread m_thread;
};

TEST_F(WebViewPageTest, ThePageTextureIsMadeAgainOnlyWhenSomethingChanged)
{
    auto view = WebView::create(zen::Stage::instance());
    auto* html = dynamic_cast<html::HtmlWebView*>(view.get());
    ASSERT_NE(html, nullptr);
    // The margins 100 and 268 leave 200 of a height of 568. The later rect with 90 leaves 210, a
    // new size and so a new texture.
    view->setRect(0, 100, 0, 268); // 320 x 200 pixels
    ASSERT_TRUE(load(*view, "/page.html"));
    ASSERT_TRUE(view->isLoadSuccess());
    step();
    // Drawn while loading too: once without its picture, once more when the picture came.
    const int loaded = html->textureBuilds();
    EXPECT_GE(loaded, 1);
    // The number of textures made during loading depends on when the picture arrives, so only the
    // difference from this count is checked exactly.
    step(5);
    EXPECT_EQ(html->textureBuilds(), loaded) << "five frames of an unchanged page";

    struct Change {
        const char* what;
        std::function<void()> make;
        int more; // textures made for it, over a few frames
    };
    // The rows run in order on one view and build on each other: the third shows what the second
    // hid, and the last forbids scrolling for good, so a row that scrolls has to come before it.
    const Change changes[] = {
        {"the same rect again", [&] { view->setRect(0, 100, 0, 268); }, 0},
        {"hidden frames", [&] { view->setVisibility(false); }, 0},
        {"shown again, unchanged", [&] { view->setVisibility(true); }, 0},
        {"another rect", [&] { view->setRect(0, 90, 0, 268); }, 1},
        {"a wheel turn", [&] { platform().wheel({160, 150}, 30); }, 1},
        {"a wheel turn with scrolling forbidden", [&] { view->setScroll(false); platform().wheel({160, 150}, 30); }, 0},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        int before = html->textureBuilds();
        change.make();
        // Three frames, so that a texture made again in each frame would count 3 and not pass for
        // the single one expected.
        step(3);
        EXPECT_EQ(html->textureBuilds() - before, change.more);
    }
    int before = html->textureBuilds();
    // The address is the same as before; the load alone has to bring a new texture.
    ASSERT_TRUE(load(*view, "/page.html"));
    step(2);
    EXPECT_GT(html->textureBuilds(), before) << "a new load is a new page";
}

TEST_F(WebViewPageTest, OnlyWebAddressesLeaveThePageResolvedAgainstIt)
{
    auto view = WebView::create(zen::Stage::instance());
    std::vector<std::string> links;
    view->setLinkHandler([&](const std::string& link) { links.push_back(link); });
    ASSERT_TRUE(load(*view, "/page.html"));
    step();
    // Begins after the load, so the log holds only what the taps caused.
    LogCapture log;
    // The picture is 40 px high; each paragraph a line of 16 px type with 16 px margins.
    for (float y : {62.0f, 100.0f, 138.0f}) {
        platform().tap({8, y}, Units::FramePixels);
        step();
    }
    // All three links were tapped, but only the relative one becomes an http address, next.html
    // beside page.html. The other two must show up in the log alone.
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0], url("/next.html"));
    EXPECT_TRUE(log.contains("file:///etc/passwd ignored"));
    EXPECT_TRUE(log.contains("intent://open#x ignored"));
}

TEST_F(WebViewPageTest, PicturesThatFailLeaveThePageLoaded)
{
    auto view = WebView::create(zen::Stage::instance());
    ASSERT_TRUE(load(*view, "/broken.html")) << "a 404 picture and one that is not a picture";
    EXPECT_TRUE(view->isLoadSuccess());
    // One more frame draws the page with both pictures missing.
    step();
}

} // namespace
