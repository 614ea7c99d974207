#include "engine/WebView.h"

#include "backends/html/HtmlWebView.h"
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
