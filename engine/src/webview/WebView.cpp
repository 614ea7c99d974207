/*
 * Chooses the web view implementation and holds the one density setting, kept in a function-local
 * static.
 */
#include "engine/WebView.h"

#include "engine/Backends.h"

#ifndef __EMSCRIPTEN__
#include "backends/html/HtmlWebView.h"
#endif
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

std::unique_ptr<WebView> WebView::create(Stage& stage)
{
    const Backends& backends = installedBackends();
    // The installed backend goes first; the in-process view is used if there is no factory or it
    // returns null. Under Emscripten that fallback is null as well, so callers must check.
    std::unique_ptr<WebView> view = backends.webView ? backends.webView(stage) : nullptr;
    return view ? std::move(view) : createInProcessWebView(stage);
}

std::unique_ptr<WebView> createInProcessWebView(Stage& stage)
{
#ifdef __EMSCRIPTEN__
    // The page has the browser's own views, made by its backend set.
    return nullptr;
#else
    return std::make_unique<html::HtmlWebView>(stage, HttpClient::shared());
#endif
}

void setWebViewDensity(float pixelsPerCssPixel)
{
    // Zero, negative and NaN values are all stored as 0.
    densitySetting() = pixelsPerCssPixel > 0.0f ? pixelsPerCssPixel : 0.0f;
}

float webViewDensity()
{
    return densitySetting();
}

} // namespace zen
