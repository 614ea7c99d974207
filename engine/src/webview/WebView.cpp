#include "engine/WebView.h"

#ifndef __EMSCRIPTEN__
#include "backends/html/HtmlWebView.h"
#endif
#include "engine/HttpClient.h"
#include "engine/Stage.h"

namespace zen {

namespace {

WebViewFactory& installedFactory()
{
    static WebViewFactory factory;
    return factory;
}

float& densitySetting()
{
    static float density = 0.0f;
    return density;
}

} // namespace

WebView::~WebView() = default;

std::unique_ptr<WebView> WebView::create()
{
    const WebViewFactory& factory = installedFactory();
    return factory ? factory() : createInProcessWebView();
}

WebViewFactory setWebViewFactory(WebViewFactory factory)
{
    WebViewFactory previous = std::move(installedFactory());
    installedFactory() = std::move(factory);
    return previous;
}

std::unique_ptr<WebView> createInProcessWebView()
{
#ifdef __EMSCRIPTEN__
    // The page has the browser's own views; its edition installs them as the factory.
    return nullptr;
#else
    return std::make_unique<html::HtmlWebView>(Stage::instance(), HttpClient::shared());
#endif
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
