// The host-driven web view: the host application's own web view, driven through static methods
// of a helper class over JNI, for builds whose host has one (a phone). The host reports back
// through native methods of that class, on whatever thread it likes; the reports are queued and
// handled on the frame's thread at the start of the next frame.
//
// The helper class offers, each static:
//   int  webViewCreate()                                   a new view's id, or -1
//   void webViewLoadUrl(int id, int load, String url)      load numbers grow per view
//   void webViewSetVisibility(int id, boolean visible)
//   void webViewSetScroll(int id, boolean enabled)
//   void webViewSetRect(int id, int left, int top, int right, int bottom)
//   void webViewDestroy(int id)
// and declares, static native:
//   void nativeWebViewLoaded(int id, int load, boolean success)
//   void nativeWebViewLinkTapped(int id, String url)
#pragma once

#include "engine/Overlay.h"
#include "engine/WebView.h"

#include <string>

namespace zen::host {

class HostWebView : public WebView, public Overlay {
public:
    // Null (logged) when the class cannot be reached or its natives cannot be registered.
    [[nodiscard]] static std::unique_ptr<HostWebView> create(Stage& stage, const std::string& helperClass);
    ~HostWebView() override;

    void loadUrl(const std::string& url) override;
    [[nodiscard]] bool isLoadFinish() const override { return m_finished; }
    [[nodiscard]] bool isLoadSuccess() const override { return m_success; }
    void setVisibility(bool visible) override;
    [[nodiscard]] bool getVisibility() const override { return m_visible; }
    void setScroll(bool enabled) override;
    void setRect(int left, int top, int right, int bottom) override;
    void destroy() override;

    // --- Overlay: the host's view lies over the game and takes its own touches natively.
    void onFrameStart() override;
    bool takeTouch(TouchPhase, int, Vec2) override { return false; }
    void drawOverlay(Renderer&) override {}

private:
    HostWebView(Stage& stage, std::string helperClass, int id);

    Stage& m_stage;
    std::string m_class;
    int m_id;
    int m_load = 0;
    bool m_destroyed = false;
    bool m_finished = true;
    bool m_success = false;
    bool m_visible = true;
};

} // namespace zen::host
