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

#include "engine/Jni.h"
#include "engine/Overlay.h"
#include "engine/WebView.h"

#include <string>

namespace zen::host {

// The helper class's static methods, looked up once per class through one table.
struct HelperMethods {
    explicit HelperMethods(std::string helperClass) : table(std::move(helperClass)) {}
    jni::StaticMethodTable table;
    jni::StaticMethodTable::Entry create{"webViewCreate", "()I"};
    jni::StaticMethodTable::Entry loadUrl{"webViewLoadUrl", "(IILjava/lang/String;)V"};
    jni::StaticMethodTable::Entry setVisibility{"webViewSetVisibility", "(IZ)V"};
    jni::StaticMethodTable::Entry setScroll{"webViewSetScroll", "(IZ)V"};
    jni::StaticMethodTable::Entry setRect{"webViewSetRect", "(IIIII)V"};
    jni::StaticMethodTable::Entry destroy{"webViewDestroy", "(I)V"};
};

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
    HostWebView(Stage& stage, HelperMethods& methods, int id);
    // One static void call on the helper; false (logged by the look-up or here) when it failed.
    template <typename... Args> bool callVoid(jni::StaticMethodTable::Entry& method, Args... args);

    HelperMethods& m_methods;
    int m_id;
    int m_load = 0;
    bool m_destroyed = false;
    bool m_finished = true;
    bool m_success = false;
    bool m_visible = true;
};

} // namespace zen::host
