// One laid-out HTML document and what it draws with: the in-process web view's page. Lays the
// document out in CSS pixels and rasterises it at a density (frame pixels per CSS pixel) into an
// image, so text and pictures stay sharp. Knows nothing of the network: it asks for pictures
// through a callback and is handed them when they arrive.
#pragma once

#include "engine/Image.h"
#include "engine/Math.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace zen::html {

class HtmlPage {
public:
    // Called once for each picture address (already resolved against the page's address).
    using ImageRequest = std::function<void(const std::string& url)>;

    // Parses `source` (UTF-8 HTML) with the built-in default style sheet under the page's own.
    HtmlPage(const std::string& source, const std::string& baseUrl, ImageRequest requestImage);
    ~HtmlPage();
    HtmlPage(const HtmlPage&) = delete;
    HtmlPage& operator=(const HtmlPage&) = delete;

    // A picture asked for has arrived; nullopt when it could not be fetched or decoded. Lays the
    // page out again, since the picture may change its size.
    void setImage(const std::string& url, std::optional<Image> image);

    // Lays the page out for a viewport of `cssSize` CSS pixels drawn at `density`.
    void layout(Size cssSize, float density);
    // Height of the laid-out document, in CSS pixels.
    [[nodiscard]] float documentHeight() const;

    // The page drawn at the last layout's density, scrolled down by `scrollY` CSS pixels, into
    // an image of `pixels` (the viewport at that density). Drawn over white, as a browser does.
    [[nodiscard]] Image render(float scrollY, int pixelWidth, int pixelHeight);

    // The address of the link under a point of the viewport (CSS pixels, scroll included), if
    // any, resolved against the page's address.
    [[nodiscard]] std::optional<std::string> linkAt(Vec2 documentPoint);

    // The address of `reference` resolved against `base`.
    [[nodiscard]] static std::string resolveUrl(const std::string& base, const std::string& reference);

private:
    struct Container;
    std::unique_ptr<Container> m_container;
};

// The built-in style sheet every page is laid out with, under the page's own styles.
[[nodiscard]] const char* defaultStyleSheet();

} // namespace zen::html
