// A web view that only remembers what it was told, installed through the engine's web view
// factory: where the holders place their views and what they switch, without any page.
#pragma once

#include "engine/Backends.h"
#include "engine/WebView.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct WebViewCalls {
    std::optional<std::array<int, 4>> rect; // the last setRect: left, top, right, bottom
    std::optional<bool> scroll;
    bool visible = true;
    std::vector<std::string> loads;
};

class RecordingWebView : public zen::WebView {
public:
    explicit RecordingWebView(WebViewCalls* calls) : m_calls(calls) {}
    void loadUrl(const std::string& url) override { m_calls->loads.push_back(url); }
    [[nodiscard]] bool isLoadFinish() const override { return false; }
    [[nodiscard]] bool isLoadSuccess() const override { return false; }
    void setVisibility(bool visible) override { m_calls->visible = visible; }
    [[nodiscard]] bool getVisibility() const override { return m_calls->visible; }
    void setScroll(bool enabled) override { m_calls->scroll = enabled; }
    void setRect(int left, int top, int right, int bottom) override { m_calls->rect = {left, top, right, bottom}; }
    void destroy() override {}

private:
    WebViewCalls* m_calls;
};

// Installs the recording kind while it lives; every view made records into `calls`.
class RecordingWebViews {
public:
    RecordingWebViews()
    {
        zen::Backends recording = zen::installedBackends();
        recording.webView = [this](zen::Stage&) { return std::make_unique<RecordingWebView>(&calls); };
        m_previous = zen::installBackends(std::move(recording));
    }
    ~RecordingWebViews() { zen::installBackends(std::move(m_previous)); }
    RecordingWebViews(const RecordingWebViews&) = delete;
    RecordingWebViews& operator=(const RecordingWebViews&) = delete;

    WebViewCalls calls;

private:
    zen::Backends m_previous;
};
