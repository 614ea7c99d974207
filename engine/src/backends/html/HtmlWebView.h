// The in-process web view: fetches its page and the page's pictures through the shared HTTP
// client (replies arrive with the frame's other replies), lays the page out with HtmlPage, and
// draws it above every scene as a stage overlay. The page is rasterised into a texture that is
// made again only when the page, its pictures, the scroll or the rect change.
#pragma once

#include "backends/html/HtmlPage.h"
#include "engine/Overlay.h"
#include "engine/Ref.h"
#include "engine/Texture.h"
#include "engine/WebView.h"

#include <memory>
#include <optional>
#include <set>
#include <string>

namespace zen {

class HttpClient;
class Stage;
struct HttpResponse;

namespace html {

class HtmlWebView : public WebView, public Overlay {
public:
    HtmlWebView(Stage& stage, HttpClient& client);
    ~HtmlWebView() override;

    void loadUrl(const std::string& url) override;
    [[nodiscard]] bool isLoadFinish() const override { return m_finished; }
    [[nodiscard]] bool isLoadSuccess() const override { return m_success; }
    void setVisibility(bool visible) override;
    [[nodiscard]] bool getVisibility() const override { return m_visible; }
    void setScroll(bool enabled) override { m_scrollEnabled = enabled; }
    void setRect(int left, int top, int right, int bottom) override;
    void destroy() override;

    // --- Overlay ---------------------------------------------------------------------------------
    bool takeTouch(TouchPhase phase, int id, Vec2 framePixel) override;
    bool takeWheel(Vec2 framePixel, float dy) override;
    void drawOverlay(Renderer& renderer) override;

    // For tests and benchmarks: where the page stands in frame pixels (x, y from the top-left),
    // how far it is scrolled, and how many times its texture has been made.
    [[nodiscard]] Rect frameRect() const;
    [[nodiscard]] float scrollOffset() const { return m_scrollY; }
    [[nodiscard]] int textureBuilds() const { return m_textureBuilds; }

private:
    // The part that replies in flight point at; it outlives the view until they have come home.
    struct Link {
        HtmlWebView* view = nullptr;
    };

    void onDocument(unsigned generation, const HttpResponse& response);
    void onPicture(unsigned generation, const std::string& url, const HttpResponse& response);
    void requestPicture(const std::string& url);
    void finishIfComplete();
    [[nodiscard]] float density() const;
    // Lays the page out for the current rect when the rect or density changed.
    void layoutIfNeeded();
    void scrollBy(float cssPixels);

    HttpClient& m_client;
    std::shared_ptr<Link> m_link;
    bool m_destroyed = false;

    std::string m_url;
    unsigned m_generation = 0;
    bool m_finished = true;
    bool m_success = false;
    bool m_documentArrived = false;
    int m_picturesPending = 0;
    std::unique_ptr<HtmlPage> m_page;

    bool m_visible = true;
    bool m_scrollEnabled = true;
    int m_margins[4] = {0, 0, 0, 0}; // left, top, right, bottom
    float m_scrollY = 0.0f;

    Size m_laidOutCss;
    float m_laidOutDensity = 0.0f;
    bool m_dirty = true;
    Ptr<Texture> m_texture;
    int m_textureBuilds = 0;

    std::optional<int> m_touchId; // the finger the page follows
    std::set<int> m_otherTouches; // further fingers that went down on the page
    Vec2 m_touchStart;
    Vec2 m_touchLast;
    bool m_dragging = false;
};

} // namespace html
} // namespace zen
