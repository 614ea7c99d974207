/*
 * Fetches a page and its pictures over HTTP, lays the page out, and draws it on the stage as one
 * textured quad. A reply for the document builds the HtmlPage, which asks for its pictures through
 * requestPicture and gets them back in onPicture. Changes to the page, the scroll or the rect set
 * m_dirty, and the next drawOverlay makes the texture again. Replies carry the m_generation of
 * their load, so those for an older load are dropped. Touches and wheel steps come in frame pixels
 * and are divided by density() to reach CSS pixels.
 */
#include "backends/html/HtmlWebView.h"

#include "engine/HttpClient.h"
#include "engine/Log.h"
#include "engine/Renderer.h"
#include "engine/Stage.h"
#include "engine/View.h"

#include <algorithm>
#include <cmath>

namespace zen::html {

namespace {

// How far a finger may wander before its touch counts as a drag rather than a tap, in pixels.
constexpr float kTapSlop = 12.0f;

bool complete2xx(const HttpResponse& response)
{
    // A reply that arrived with a status outside 200 to 299, such as 404, counts as failed too.
    return response.succeeded && response.statusCode >= 200 && response.statusCode < 300;
}

} // namespace

HtmlWebView::HtmlWebView(Stage& stage, HttpClient& client)
    : m_client(client), m_link(std::make_shared<Link>())
{
    // Request callbacks keep only a weak_ptr to this Link, so a reply that comes after the view is
    // gone finds nothing to call.
    m_link->view = this;
    stage.addOverlay(this);
}

HtmlWebView::~HtmlWebView()
{
    destroy();
}

void HtmlWebView::destroy()
{
    // The destructor calls destroy() as well, so a second call must do nothing.
    if (m_destroyed) {
        return;
    }
    m_destroyed = true;
    leaveStage();
    // The Link lives on until the destructor, so replies that come between destroy() and then are
    // stopped by this null.
    m_link->view = nullptr;
    m_page.reset();
    m_texture = nullptr;
    m_touchId.reset();
}

void HtmlWebView::loadUrl(const std::string& url)
{
    if (m_destroyed) {
        return;
    }
    ++m_generation;
    m_url = url;
    m_finished = false;
    m_success = false;
    m_documentArrived = false;
    m_picturesPending = 0;
    // Without a page drawOverlay returns early, so the old texture is not shown while the new
    // document loads.
    m_page.reset();
    m_scrollY = 0.0f;
    m_dirty = true;

    auto request = make<HttpRequest>();
    request->setMethod(HttpRequest::Method::Get);
    request->setUrl(url);
    unsigned generation = m_generation;
    std::weak_ptr<Link> link = m_link;
    request->setCallback([link, generation](HttpRequest&, const HttpResponse& response) {
        if (auto l = link.lock(); l && l->view) {
            l->view->onDocument(generation, response);
        }
    });
    if (!m_client.send(request)) {
        log("WEBVIEW: cannot send the request for %s", url.c_str());
        // m_success stays false, so a host that waits for isLoadFinish() sees a failed load
        // instead of waiting forever.
        m_finished = true;
    }
}

void HtmlWebView::onDocument(unsigned generation, const HttpResponse& response)
{
    if (generation != m_generation) {
        return; // a later load took over
    }
    m_documentArrived = true;
    if (!complete2xx(response)) {
        log("WEBVIEW: %s failed (status %ld%s%s)", m_url.c_str(), response.statusCode,
            response.error.empty() ? "" : ": ", response.error.c_str());
        m_finished = true;
        return;
    }
    m_success = true;
    // The callback can hold a plain this because the view owns the page.
    m_page = std::make_unique<HtmlPage>(response.body, m_url, [this](const std::string& url) { requestPicture(url); });
    m_laidOutDensity = 0.0f; // lay out on the next draw or touch
    m_dirty = true;
    // With no picture pending the load finishes here; otherwise the last onPicture finishes it.
    finishIfComplete();
}

void HtmlWebView::requestPicture(const std::string& url)
{
    auto request = make<HttpRequest>();
    request->setMethod(HttpRequest::Method::Get);
    request->setUrl(url);
    unsigned generation = m_generation;
    std::weak_ptr<Link> link = m_link;
    request->setCallback([link, generation, url](HttpRequest&, const HttpResponse& response) {
        if (auto l = link.lock(); l && l->view) {
            l->view->onPicture(generation, url, response);
        }
    });
    if (m_client.send(request)) {
        // Only requests that went out are counted. For one that could not be sent, an existing
        // page is told at once that the picture is missing, and the load does not wait for it.
        ++m_picturesPending;
    } else if (m_page) {
        m_page->setImage(url, std::nullopt);
    }
}

void HtmlWebView::onPicture(unsigned generation, const std::string& url, const HttpResponse& response)
{
    if (generation != m_generation || !m_page) {
        return;
    }
    --m_picturesPending;
    std::optional<Image> image;
    if (complete2xx(response)) {
        image = Image::decode(response.body);
    } else {
        log("WEBVIEW: picture %s failed (status %ld)", url.c_str(), response.statusCode);
    }
    // A failed fetch leaves the image empty, and the page is still told, so that it can lay out
    // without the picture.
    m_page->setImage(url, std::move(image));
    m_dirty = true;
    finishIfComplete();
}

void HtmlWebView::finishIfComplete()
{
    // A page counts as loaded once its pictures are in, as a browser's load event waits for them;
    // a picture that fails does not fail the page.
    if (m_documentArrived && m_picturesPending <= 0) {
        m_finished = true;
    }
}

void HtmlWebView::setVisibility(bool visible)
{
    if (visible != m_visible) {
        m_visible = visible;
        // Fingers already down are forgotten, so their later moves and lifts are no longer taken
        // by the page and cannot open a link.
        m_touchId.reset();
        m_otherTouches.clear();
    }
}

void HtmlWebView::setRect(int left, int top, int right, int bottom)
{
    int margins[4] = {left, top, right, bottom};
    // Setting the same margins again does not cost a new texture.
    if (!std::equal(margins, margins + 4, m_margins)) {
        std::copy(margins, margins + 4, m_margins);
        m_dirty = true;
    }
}

Rect HtmlWebView::frameRect() const
{
    const View* view = getStage() != nullptr ? getStage()->getView() : nullptr;
    Size frame = view != nullptr ? view->getFrameSize() : Size{};
    // The margins are insets from the frame's edges: a frame 1080 wide with 40 left and 40 right
    // leaves 1000. Margins wider than the frame, or no view at all, give 0 rather than a negative
    // size.
    float w = std::max(0.0f, frame.width - static_cast<float>(m_margins[0] + m_margins[2]));
    float h = std::max(0.0f, frame.height - static_cast<float>(m_margins[1] + m_margins[3]));
    return {static_cast<float>(m_margins[0]), static_cast<float>(m_margins[1]), w, h};
}

float HtmlWebView::density() const
{
    float d = webViewDensity();
    if (d > 0.0f) {
        return d;
    }
    const View* view = getStage() != nullptr ? getStage()->getView() : nullptr;
    Size frame = view != nullptr ? view->getFrameSize() : Size{};
    // With no density set, the frame's width counts as 360 CSS pixels: 1080 frame pixels give 3.
    // The result is above 0 in every case, so callers can divide by it.
    return frame.width > 0.0f ? frame.width / 360.0f : 1.0f;
}

void HtmlWebView::layoutIfNeeded()
{
    if (!m_page) {
        return;
    }
    Rect r = frameRect();
    float d = density();
    // Whole CSS pixels only: 1000 frame pixels at density 3 give 333, not 333.33.
    Size css{std::floor(r.size.width / d), std::floor(r.size.height / d)};
    if (d != m_laidOutDensity || css.width != m_laidOutCss.width || css.height != m_laidOutCss.height) {
        m_page->layout(css, d);
        m_laidOutDensity = d;
        m_laidOutCss = css;
        scrollBy(0.0f); // keeps the offset inside the new bounds
        m_dirty = true;
    }
}

void HtmlWebView::scrollBy(float cssPixels)
{
    // A document 1000 high in a viewport of 640 scrolls from 0 to 360; one shorter than the
    // viewport stays at 0.
    float limit = m_page ? std::max(0.0f, m_page->documentHeight() - m_laidOutCss.height) : 0.0f;
    float next = std::clamp(m_scrollY + cssPixels, 0.0f, limit);
    if (next != m_scrollY) {
        m_scrollY = next;
        m_dirty = true;
    }
}

bool HtmlWebView::takeTouch(TouchPhase phase, int id, Vec2 framePixel)
{
    if (m_destroyed || !m_visible) {
        return false;
    }
    if (phase == TouchPhase::Began) {
        // Only the start of a touch is tested against the rect. Later phases go by the finger's
        // id, so a drag that leaves the page still belongs to it.
        if (!frameRect().containsPoint(framePixel)) {
            return false;
        }
        if (m_touchId) {
            // A second finger on the page: the page keeps it from the game, but follows the first.
            m_otherTouches.insert(id);
            return true;
        }
        m_touchId = id;
        m_touchStart = m_touchLast = framePixel;
        m_dragging = false;
        return true;
    }
    if (m_otherTouches.count(id) != 0) {
        if (phase != TouchPhase::Moved) {
            m_otherTouches.erase(id);
        }
        return true;
    }
    if (!m_touchId || *m_touchId != id) {
        return false;
    }
    if (phase == TouchPhase::Moved) {
        float dx = framePixel.x - m_touchStart.x, dy = framePixel.y - m_touchStart.y;
        // Compares squares to avoid a root: a move of (8, 8) gives 128, within 144, and is still a
        // tap; (9, 9) gives 162 and starts a drag. Once set, m_dragging holds until the next touch
        // begins, even if the finger returns.
        if (!m_dragging && dx * dx + dy * dy > kTapSlop * kTapSlop) {
            m_dragging = true;
        }
        if (m_dragging && m_scrollEnabled) {
            layoutIfNeeded();
            // A finger moving up 30 pixels at density 3 scrolls 10 CSS pixels down. m_touchLast
            // also advances before the drag starts, so the page does not jump by the slop.
            scrollBy((m_touchLast.y - framePixel.y) / density());
        }
        m_touchLast = framePixel;
        return true;
    }
    m_touchId.reset();
    // A cancelled touch or a drag opens no link.
    if (phase == TouchPhase::Ended && !m_dragging && m_page) {
        layoutIfNeeded();
        Rect r = frameRect();
        float d = density();
        // Uses where the finger went down, not where it lifted. With the rect's top at 50, density
        // 3 and a scroll of 100, a touch at y 350 is 300 / 3 + 100 = 200 in the document.
        Vec2 doc{(m_touchStart.x - r.origin.x) / d, (m_touchStart.y - r.origin.y) / d + m_scrollY};
        if (auto url = m_page->linkAt(doc)) {
            // The address goes on to the host, which may hand it to the system's opener: only
            // web addresses leave the page, never files or other schemes a page might name.
            if (url->starts_with("http://") || url->starts_with("https://")) {
                log("WEBVIEW: link %s", url->c_str());
                openLink(*url);
            } else {
                log("WEBVIEW: link %s ignored: not a web address", url->c_str());
            }
        }
    }
    return true;
}

bool HtmlWebView::takeWheel(Vec2 framePixel, float dy)
{
    if (m_destroyed || !m_visible || !frameRect().containsPoint(framePixel)) {
        return false;
    }
    if (m_scrollEnabled) {
        layoutIfNeeded();
        scrollBy(dy / density());
    }
    return true;
}

void HtmlWebView::drawOverlay(Renderer& renderer)
{
    if (m_destroyed || !m_visible || !m_page) {
        return;
    }
    Rect r = frameRect();
    int w = static_cast<int>(r.size.width), h = static_cast<int>(r.size.height);
    if (w <= 0 || h <= 0) {
        return;
    }
    // Must come before the m_dirty test, since a new layout sets m_dirty and may pull m_scrollY
    // back into range.
    layoutIfNeeded();
    if (m_dirty || !m_texture || m_texture->pixelsWide() != w || m_texture->pixelsHigh() != h) {
        Image pixels = m_page->render(m_scrollY, w, h);
        m_texture = Texture::createFromImage(pixels, PixelFormat::RGBA8888, "webview:" + m_url);
        m_dirty = false;
        ++m_textureBuilds;
    }
    if (!m_texture) {
        return;
    }
    // Renderers take y up in node space; the page's rows run down from its top edge.
    AffineTransform placed{1.0f, 0.0f, 0.0f, -1.0f, r.origin.x, r.origin.y + static_cast<float>(h)};
    TexturedQuad quad;
    quad.texture = m_texture.get();
    quad.source = {0, 0, static_cast<float>(w), static_cast<float>(h)};
    quad.dest = {0, 0, static_cast<float>(w), static_cast<float>(h)};
    quad.color = {255, 255, 255, 255};
    quad.opaque = true; // the page is drawn over white
    renderer.pushClip(r);
    renderer.drawTexturedQuad(placed, quad);
    renderer.popClip();
}

} // namespace zen::html
