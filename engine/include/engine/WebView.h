// Web views: a web page shown over the game in a rectangle of the frame, loaded from an address.
// A view of the in-process kind lays the page out and draws it itself (desktop, headless); a view
// of the host kind drives the host application's own web view through JNI (a phone build).
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace zen {

class Stage;

class WebView {
public:
    using LinkHandler = std::function<void(const std::string& url)>;

    // Takes the view off the screen.
    virtual ~WebView();
    WebView(const WebView&) = delete;
    WebView& operator=(const WebView&) = delete;

    // A view of the installed backends' kind (Backends.h): shown, scrolling allowed, covering
    // the whole frame, no page yet (finished, not successful).
    [[nodiscard]] static std::unique_ptr<WebView> create(Stage& stage);

    // Starts loading a page; the finished and success reports then refer to this load. A load
    // still running is abandoned.
    virtual void loadUrl(const std::string& url) = 0;
    // The current load has ended, successfully or not.
    [[nodiscard]] virtual bool isLoadFinish() const = 0;
    // The current load has ended with a complete 2xx reply.
    [[nodiscard]] virtual bool isLoadSuccess() const = 0;

    virtual void setVisibility(bool visible) = 0;
    [[nodiscard]] virtual bool getVisibility() const = 0;
    // Allows or forbids scrolling the page (drag and wheel).
    virtual void setScroll(bool enabled) = 0;
    // Places the view by its margins from the frame's edges, in frame pixels.
    virtual void setRect(int left, int top, int right, int bottom) = 0;
    // Takes the view off the screen and frees the page; later calls do nothing, the reports stay
    // as they were.
    virtual void destroy() = 0;

    // A tap on a link of the page hands its address here instead of following it. Called on the
    // frame's thread.
    void setLinkHandler(LinkHandler handler) { m_linkHandler = std::move(handler); }

protected:
    WebView() = default;
    void openLink(const std::string& url) const
    {
        if (m_linkHandler) {
            m_linkHandler(url);
        }
    }

private:
    LinkHandler m_linkHandler;
};

// The in-process kind: pages and their images come through the shared HTTP client, and the page
// is drawn above every scene of `stage`.
[[nodiscard]] std::unique_ptr<WebView> createInProcessWebView(Stage& stage);

// Frame pixels per CSS pixel for in-process views; 0 (the default) derives it from the view's
// frame width, as a phone of 360 CSS pixels across would.
void setWebViewDensity(float pixelsPerCssPixel);
[[nodiscard]] float webViewDensity();

// The host kind: every operation is a static call on `helperClass` (a JNI class name), and the
// host reports loads and link taps back through that class's native methods; the reports take
// effect at the start of the next frame. Null (logged) when the class cannot be reached.
[[nodiscard]] std::unique_ptr<WebView> createHostWebView(Stage& stage, const std::string& helperClass);

} // namespace zen
