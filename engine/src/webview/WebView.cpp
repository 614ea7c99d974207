#include "engine/WebView.h"

#include "BackendMakers.h"

namespace zen {

namespace {

float& densitySetting()
{
    static float density = 0.0f;
    return density;
}

} // namespace

WebView::~WebView() = default;

std::unique_ptr<WebView> WebView::create(Stage& stage)
{
    // A maker that answers null (a host without a view of its own) leaves the headless set's.
    const Backends& installed = installedBackends();
    std::unique_ptr<WebView> view = installed.webView ? installed.webView(stage) : nullptr;
    if (view) {
        return view;
    }
    const auto& fallback = headlessSet().webView;
    return fallback ? fallback(stage) : nullptr;
}

void setWebViewDensity(float pixelsPerCssPixel)
{
    densitySetting() = pixelsPerCssPixel > 0.0f ? pixelsPerCssPixel : 0.0f;
}

float webViewDensity()
{
    return densitySetting();
}

} // namespace zen
