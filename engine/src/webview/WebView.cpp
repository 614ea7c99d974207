#include "engine/WebView.h"

#include "engine/Backends.h"

#include "backends/html/HtmlWebView.h"
#include "engine/HttpClient.h"
#include "engine/Stage.h"

namespace zen {

namespace {

float& densitySetting()
{
    static float density = 0.0f;
    return density;
}

} // namespace

WebView::~WebView() = default;

std::unique_ptr<WebView> WebView::create()
{
    const Backends& backends = installedBackends();
    std::unique_ptr<WebView> view = backends.webView ? backends.webView() : nullptr;
    return view ? std::move(view) : createInProcessWebView();
}

std::unique_ptr<WebView> createInProcessWebView()
{
    return std::make_unique<html::HtmlWebView>(Stage::instance(), HttpClient::shared());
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
