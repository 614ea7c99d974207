/*
 * Draws frames through an SDL_Renderer, into a window or a memory surface, batching quads so that
 * runs sharing a texture go out in one geometry call. A frame runs beginFrame, drawing, endFrame:
 * the letterbox taken at the start maps frame positions to output pixels, drawQuads collects
 * vertices and flush sends them. Whatever would change how queued quads come out, such as another
 * texture, a new clip or a direct fill, flushes first to keep the drawing order. Impl owns the SDL
 * objects and the state of batch and clips; renderStage drives the same path offscreen for a
 * single picture.
 */
#include "enginehost/sdl/SdlRenderer.h"

#include "backends/sdl/SdlTexture.h"
#include "backends/sdl/SdlVideo.h"
#include "engine/FramePacer.h"
#include "engine/Log.h"
#include "engine/Overlay.h"
#include "engine/Scene.h"
#include "engine/Stage.h"
#include "engine/Texture.h"
#include "engine/View.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

namespace zen {

namespace {

// One corner as SDL_RenderGeometryRaw reads it, already in output pixels. flush() passes the
// address of each member with this struct's size as stride, so the members may move but must keep
// the types SDL expects.
struct BatchVertex {
    float x, y;
    SDL_Color color;
    float u, v;
};

// Index pattern of n quads: (0, 1, 3) and (0, 3, 2) of each. Splitting along the top-left to
// bottom-right diagonal lets SDL's software renderer recognise axis-aligned quads and copy them
// texel for texel; its triangle sampler is a texel off at the far edges.
const int* quadIndices(size_t quads)
{
    static std::vector<int> indices;
    // The list only grows and is shared by all batches, since the pattern for n quads begins the
    // one for n + 1. Quad 1 gives 4, 5, 7, 4, 7, 6. Growing can move the storage, so the returned
    // pointer is for immediate use.
    while (indices.size() < quads * 6) {
        int base = static_cast<int>(indices.size() / 6) * 4;
        for (int i : {0, 1, 3, 0, 3, 2}) {
            indices.push_back(base + i);
        }
    }
    return indices.data();
}

} // namespace

struct SdlRenderer::Impl {
    SDL_Window* window = nullptr;
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    bool videoHeld = false;
    bool software = false;
    int logicalW = 0;
    int logicalH = 0;
    bool vsync = false;
    // The frame's fit into the output, taken at the start of each frame.
    Letterbox box;

    // Texture of the queued vertices, null for plain colour. It is a borrowed pointer, so the
    // texture has to live until the batch is flushed.
    const Texture* batchTexture = nullptr;
    std::vector<BatchVertex> vertices;
    // Clips in output pixels, each already cut down to the one below it, so the last entry alone
    // is the clip in force.
    std::vector<SDL_Rect> clips;
    // True while the innermost clip has no area. SDL is not given such a clip; the drawing methods
    // check this flag and draw nothing instead.
    bool clipEmpty = false;

    ~Impl()
    {
        // Order matters here. Destroying a renderer also destroys its textures, so the texture
        // stores must let go of theirs first; the surface and window the renderer draws into have
        // to outlast it; the video system goes last.
        if (renderer) {
            sdl::forgetRenderer(renderer);
            SDL_DestroyRenderer(renderer);
        }
        if (surface) {
            SDL_FreeSurface(surface);
        }
        if (window) {
            SDL_DestroyWindow(window);
        }
        if (videoHeld) {
            sdl::releaseVideo();
        }
    }
};

SdlRenderer::SdlRenderer(std::unique_ptr<Impl> impl) : m_impl(std::move(impl))
{
    // Room for 1024 quads before the first reallocation; clear() keeps the capacity from batch to
    // batch.
    m_impl->vertices.reserve(4096);
}

// Defined here because deleting the unique_ptr's Impl needs the complete type.
SdlRenderer::~SdlRenderer() = default;

std::unique_ptr<SdlRenderer> SdlRenderer::createOffscreen(int width, int height)
{
    if (width <= 0 || height <= 0) {
        log("RENDER: bad offscreen size %dx%d", width, height);
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    // The same pixel layout textures are stored in by default, so that blending needs no
    // conversion.
    impl->surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!impl->surface) {
        log("RENDER: cannot create a %dx%d surface: %s", width, height, SDL_GetError());
        return nullptr;
    }
    impl->renderer = SDL_CreateSoftwareRenderer(impl->surface);
    if (!impl->renderer) {
        log("RENDER: cannot create the software renderer: %s", SDL_GetError());
        return nullptr;
    }
    impl->software = true;
    impl->logicalW = width;
    impl->logicalH = height;
    // Fills blend by default. fillRect() switches this off for opaque colours and must put it
    // back.
    SDL_SetRenderDrawBlendMode(impl->renderer, SDL_BLENDMODE_BLEND);
    return std::unique_ptr<SdlRenderer>(new SdlRenderer(std::move(impl)));
}

std::unique_ptr<SdlRenderer> SdlRenderer::createWindow(const SdlWindowConfig& config)
{
    if (!sdl::acquireVideo()) {
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    // Set before anything else can fail: on each early return below, Impl's destructor then
    // releases the video system along with whatever was created.
    impl->videoHeld = true;
    // Phone-shaped frames are taller than most desktops: shrink a visible window, keep the frame
    // size. A hidden window is an offscreen target and keeps every pixel.
    int winW = config.width, winH = config.height;
    SDL_Rect usable;
    if (!config.hidden && SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        // The tighter side decides, and 1.0 keeps small frames from being enlarged. A 720x1280
        // frame on a usable area of 1920x1000 is limited by height: 950 / 1280 is about 0.742,
        // giving a window of about 534x950.
        double scale = std::min({1.0, 0.95 * usable.w / config.width, 0.95 * usable.h / config.height});
        winW = std::max(1, static_cast<int>(config.width * scale));
        winH = std::max(1, static_cast<int>(config.height * scale));
    }
    Uint32 flags = (config.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN) |
                   (config.resizable ? SDL_WINDOW_RESIZABLE : 0) | (config.highDpi ? SDL_WINDOW_ALLOW_HIGHDPI : 0);
    impl->window = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    winW, winH, flags);
    if (!impl->window) {
        log("RENDER: cannot create a window: %s", SDL_GetError());
        return nullptr;
    }
    if (!config.accelerated) {
        // The software renderer draws into the window's own pixels, which go to the display as
        // they are. Left to itself SDL may present those pixels through a GL texture, which on a
        // display without a GPU costs a second, rasterised copy of every frame.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    Uint32 rflags = (config.accelerated ? SDL_RENDERER_ACCELERATED : SDL_RENDERER_SOFTWARE) |
                    (config.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    impl->renderer = SDL_CreateRenderer(impl->window, -1, rflags);
    if (!impl->renderer) {
        log("RENDER: cannot create the %s renderer: %s", config.accelerated ? "accelerated" : "software",
            SDL_GetError());
        return nullptr;
    }
    // The flags asked for are requests, so what the renderer really is gets read back before
    // anything is decided on it.
    SDL_RendererInfo info;
    SDL_GetRendererInfo(impl->renderer, &info);
    impl->software = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    impl->vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    if (impl->vsync) {
        // SDL keeps a vertical sync it cannot get from the display by sleeping inside each
        // present, after the frame's input was read; such a sync is dropped, and the loop paces
        // itself (see FramePacer).
        PresentFacts facts;
        facts.promised = true;
        facts.software = impl->software;
        SDL_DisplayMode mode;
        facts.refreshHz = SDL_GetWindowDisplayMode(impl->window, &mode) == 0 ? mode.refresh_rate : 0;
        // A swap interval exists only with a GL context. The six-letter prefix matches SDL's
        // "opengl" as well as "opengles2".
        if (info.name != nullptr && std::string_view(info.name).substr(0, 6) == "opengl") {
            facts.swapInterval = SDL_GL_GetSwapInterval();
        }
        if (!FramePacer::isDisplayVsync(facts)) {
            log("RENDER: the vertical sync of the %s renderer does not come from the display (swap interval %d, "
                "%.0f Hz); pacing by sleep",
                info.name != nullptr ? info.name : "unknown", facts.swapInterval, facts.refreshHz);
            // The flag follows what SDL accepted: if the sync cannot be switched off, isVsync()
            // keeps reporting it.
            if (SDL_RenderSetVSync(impl->renderer, 0) == 0) {
                impl->vsync = false;
            }
        }
    }
    impl->logicalW = config.width;
    impl->logicalH = config.height;
    // The frame is fitted into the drawable by hand (see letterbox()), not by SDL's logical size,
    // which would also rewrite mouse positions behind our back.
    SDL_SetRenderDrawBlendMode(impl->renderer, SDL_BLENDMODE_BLEND);
    return std::unique_ptr<SdlRenderer>(new SdlRenderer(std::move(impl)));
}

// Fixed at creation. Resizing the window changes the letterbox, not this size.
Size SdlRenderer::frameSize() const
{
    return {static_cast<float>(m_impl->logicalW), static_cast<float>(m_impl->logicalH)};
}

bool SdlRenderer::isSoftware() const
{
    return m_impl->software;
}

std::string SdlRenderer::deviceName() const
{
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(m_impl->renderer, &info) != 0) {
        return "unknown";
    }
    return info.name ? info.name : "unknown";
}

// Zero stands for an offscreen renderer, as SDL never gives that id to a window.
uint32_t SdlRenderer::windowId() const
{
    return m_impl->window ? SDL_GetWindowID(m_impl->window) : 0;
}

void SdlRenderer::setWindowSize(int width, int height)
{
    if (m_impl->window && width > 0 && height > 0) {
        SDL_SetWindowSize(m_impl->window, width, height);
    }
}

void SdlRenderer::setFullscreen(bool fullscreen)
{
    if (m_impl->window) {
        // The desktop variant takes over the screen at its current mode instead of switching
        // modes; the next beginFrame() fits the frame to the new size.
        SDL_SetWindowFullscreen(m_impl->window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }
}

bool SdlRenderer::isFullscreen() const
{
    // SDL_WINDOW_FULLSCREEN_DESKTOP contains this bit, so the test also holds for the mode
    // setFullscreen() uses.
    return m_impl->window && (SDL_GetWindowFlags(m_impl->window) & SDL_WINDOW_FULLSCREEN) != 0;
}

bool SdlRenderer::isVsync() const
{
    return m_impl->vsync;
}

void SdlRenderer::disableVsync()
{
    if (m_impl->vsync && SDL_RenderSetVSync(m_impl->renderer, 0) == 0) {
        m_impl->vsync = false;
    }
}

// Zero means unknown: there is no window, or SDL cannot tell its display mode.
int SdlRenderer::refreshRate() const
{
    SDL_DisplayMode mode;
    if (!m_impl->window || SDL_GetWindowDisplayMode(m_impl->window, &mode) != 0) {
        return 0;
    }
    return mode.refresh_rate;
}

// Worked out from the output size at the moment of the call, so the window conversions below are
// right even between frames. Drawing uses the copy beginFrame() keeps, so that a resize cannot
// shift the picture halfway through a frame.
Letterbox SdlRenderer::letterbox() const
{
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(m_impl->renderer, &w, &h) != 0) {
        return {};
    }
    return Letterbox::fit(frameSize(), {static_cast<float>(w), static_cast<float>(h)});
}

namespace {

// Output pixels per window point across and down: above 1 on a high-density display.
Vec2 pixelsPerPoint(SDL_Window* window, SDL_Renderer* renderer)
{
    int ww = 0, wh = 0, ow = 0, oh = 0;
    if (window == nullptr) {
        return {1, 1};
    }
    SDL_GetWindowSize(window, &ww, &wh);
    SDL_GetRendererOutputSize(renderer, &ow, &oh);
    // A size of zero would make the density zero or infinite, and frameToWindow() divides by it.
    if (ww <= 0 || wh <= 0 || ow <= 0 || oh <= 0) {
        return {1, 1};
    }
    return {static_cast<float>(ow) / static_cast<float>(ww), static_cast<float>(oh) / static_cast<float>(wh)};
}

} // namespace

// Goes from points to output pixels, then through the letterbox. With 800 pixels across 400
// points, x = 100 becomes pixel 200 before toFrame() accounts for the bars and the scale.
Vec2 SdlRenderer::windowToFrame(Vec2 window) const
{
    Vec2 density = pixelsPerPoint(m_impl->window, m_impl->renderer);
    return letterbox().toFrame({window.x * density.x, window.y * density.y});
}

// The inverse of windowToFrame(), with the steps in reverse order: letterbox first, then back from
// pixels to points.
Vec2 SdlRenderer::frameToWindow(Vec2 frame) const
{
    Vec2 density = pixelsPerPoint(m_impl->window, m_impl->renderer);
    Vec2 output = letterbox().toOutput(frame);
    return {output.x / density.x, output.y / density.y};
}

void SdlRenderer::beginFrame(Size, Color4F clearColor)
{
    m_impl->box = letterbox();
    auto channel = [](float v) {
        // Clamped before the cast, which would otherwise wrap: 0.5 gives 127.5 and rounds to 128,
        // while 1.2 gives 255.
        return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    };
    Color4B clear{channel(clearColor.r), channel(clearColor.g), channel(clearColor.b), channel(clearColor.a)};
    m_stats = {};
    m_impl->vertices.clear();
    m_impl->batchTexture = nullptr;
    // Clips left over from an unbalanced push in the last frame end here.
    m_impl->clips.clear();
    m_impl->clipEmpty = false;
    SDL_RenderSetClipRect(m_impl->renderer, nullptr);
    SDL_SetRenderDrawColor(m_impl->renderer, clear.r, clear.g, clear.b, clear.a);
    SDL_RenderClear(m_impl->renderer);
}

// Queues quads in output coordinates without drawing them yet. Consecutive calls with the same
// texture grow one batch; a different one sends the pending batch first. Positions pass through
// the frame's letterbox, so beginFrame() has to come before.
void SdlRenderer::drawQuads(const Texture* texture, const Quad* quads, size_t count)
{
    if (count == 0 || m_impl->clipEmpty) {
        return;
    }
    if (texture != m_impl->batchTexture && !m_impl->vertices.empty()) {
        flush();
    }
    m_impl->batchTexture = texture;
    const Letterbox& box = m_impl->box;
    for (size_t q = 0; q < count; ++q) {
        for (const QuadVertex& v : quads[q].v) {
            Vec2 out = box.toOutput(v.pos);
            m_impl->vertices.push_back(
                {out.x, out.y, SDL_Color{v.color.r, v.color.g, v.color.b, v.color.a}, v.uv.x, v.uv.y});
        }
    }
    m_stats.quads += static_cast<int>(count);
}

// Division can round down, so that multiplying back lands just below the wanted texel and
// truncation picks its neighbour: 2.9999998 would read texel 2 instead of 3. The loop moves up one
// float at a time until the product reaches the texel. The size must not be zero.
float SdlRenderer::textureCoordinate(float texel, float size)
{
    float c = texel / size;
    while (c * size < texel) {
        c = std::nextafter(c, 2.0f);
    }
    return c;
}

void SdlRenderer::fillRect(const AffineTransform& world, const Rect& rect, Color4B color)
{
    if (color.a == 0 || m_impl->clipEmpty) {
        return;
    }
    // Rotated or skewed: the rectangle no longer follows the pixel grid and is drawn as triangles
    // in the ordinary batch.
    if (world.b != 0 || world.c != 0) {
        Quad q = makeQuad(world, rect, color);
        drawQuads(nullptr, &q, 1);
        return;
    }
    // An upright fill is a rectangle of whole pixels: SDL fills it row by row (an opaque one as
    // a plain store), where as two triangles the software renderer works out every pixel's
    // colour and coverage, several milliseconds for a layer the size of the frame. Its edges
    // are the pixels whose centres it covers, as the triangles' were.
    flush();
    const Letterbox& box = m_impl->box;
    Rect px = world.apply(rect);
    Vec2 min = box.toOutput(px.origin);
    Vec2 max = box.toOutput({px.getMaxX(), px.getMaxY()});
    SDL_Rect r;
    // Edges are rounded, not the width, so fills that share an edge meet without gap or overlap.
    // Edges at 10.4 and 20.6 become 10 and 21, a width of 11, covering the centres from 10.5 to
    // 20.5.
    r.x = static_cast<int>(std::lround(min.x));
    r.y = static_cast<int>(std::lround(min.y));
    r.w = static_cast<int>(std::lround(max.x)) - r.x;
    r.h = static_cast<int>(std::lround(max.y)) - r.y;
    // Too thin to cover a pixel centre: edges at 10.6 and 11.3 both round to 11.
    if (r.w <= 0 || r.h <= 0) {
        return;
    }
    SDL_SetRenderDrawColor(m_impl->renderer, color.r, color.g, color.b, color.a);
    if (color.a == 255) {
        SDL_SetRenderDrawBlendMode(m_impl->renderer, SDL_BLENDMODE_NONE);
    }
    SDL_RenderFillRect(m_impl->renderer, &r);
    SDL_SetRenderDrawBlendMode(m_impl->renderer, SDL_BLENDMODE_BLEND);
    // Counted by hand, since this path goes through neither drawQuads() nor a flush of its own.
    ++m_stats.drawCalls;
    ++m_stats.quads;
}

void SdlRenderer::drawTexturedQuad(const AffineTransform& world, const TexturedQuad& quad)
{
    // The size test also guards the divisions in textureCoordinate().
    if (!quad.texture || quad.color.a == 0 || quad.texture->pixelsWide() == 0 ||
        quad.texture->pixelsHigh() == 0) {
        return;
    }
    const Rect& d = quad.dest;
    const Rect& s = quad.source;
    auto w = static_cast<float>(quad.texture->pixelsWide());
    auto h = static_cast<float>(quad.texture->pixelsHigh());
    float u0 = textureCoordinate(s.getMinX(), w), u1 = textureCoordinate(s.getMaxX(), w);
    float v0 = textureCoordinate(s.getMinY(), h), v1 = textureCoordinate(s.getMaxY(), h);
    Quad q;
    // Corners go maxY left, minY left, maxY right, minY right, the order quadIndices() relies on
    // for its diagonal from 0 to 3.
    q.v[0].pos = world.apply(Vec2{d.getMinX(), d.getMaxY()});
    q.v[1].pos = world.apply(Vec2{d.getMinX(), d.getMinY()});
    q.v[2].pos = world.apply(Vec2{d.getMaxX(), d.getMaxY()});
    q.v[3].pos = world.apply(Vec2{d.getMaxX(), d.getMinY()});
    if (quad.rotated) {
        // Stored a quarter turn clockwise: the upright top-left is the stored top-right.
        q.v[0].uv = {u1, v0};
        q.v[1].uv = {u0, v0};
        q.v[2].uv = {u1, v1};
        q.v[3].uv = {u0, v1};
    } else {
        // The quad's y grows upwards but texture rows run downwards, so the maxY corners take v0,
        // the source's first row.
        q.v[0].uv = {u0, v0};
        q.v[1].uv = {u0, v1};
        q.v[2].uv = {u1, v0};
        q.v[3].uv = {u1, v1};
    }
    for (QuadVertex& v : q.v) {
        v.color = quad.color;
    }
    SDL_Texture* device = nullptr;
    // Copying without blending is right only if neither the picture nor its tint lets anything
    // through. An empty clip is left out so that nothing is uploaded for a quad that will not be
    // drawn.
    if (quad.opaque && quad.color.a == 255 && !m_impl->clipEmpty) {
        device = sdl::deviceTexture(*quad.texture, m_impl->renderer);
    }
    if (device == nullptr) {
        drawQuads(quad.texture, &q, 1);
        return;
    }
    // The software renderer copies such a quad far faster than it blends it. Drawn as a batch of
    // its own, so that the quads before and after it still blend.
    flush();
    // The blend mode belongs to the shared device texture and SDL reads it when the geometry call
    // is made. The quad must therefore be flushed before the mode is put back, or it would blend
    // after all.
    SDL_SetTextureBlendMode(device, SDL_BLENDMODE_NONE);
    drawQuads(quad.texture, &q, 1);
    flush();
    SDL_SetTextureBlendMode(device, SDL_BLENDMODE_BLEND);
}

// Sends the queued quads as one geometry call and empties the batch. With nothing queued it does
// nothing, so callers can flush freely before changing state.
void SdlRenderer::flush()
{
    auto& verts = m_impl->vertices;
    if (verts.empty()) {
        return;
    }
    SDL_Texture* device = nullptr;
    if (m_impl->batchTexture) {
        device = sdl::deviceTexture(*m_impl->batchTexture, m_impl->renderer);
        // The upload failed: the batch is dropped, because drawing it without its texture would
        // show solid coloured quads.
        if (!device) {
            verts.clear();
            return;
        }
    }
    size_t quads = verts.size() / 4;
    const BatchVertex* v = verts.data();
    if (SDL_RenderGeometryRaw(m_impl->renderer, device, &v->x, sizeof(BatchVertex), &v->color,
                              sizeof(BatchVertex), device ? &v->u : nullptr, sizeof(BatchVertex),
                              static_cast<int>(verts.size()), quadIndices(quads), static_cast<int>(quads * 6),
                              sizeof(int)) != 0) {
        log("RENDER: geometry call failed: %s", SDL_GetError());
    }
    ++m_stats.drawCalls;
    verts.clear();
}

// Narrows drawing to a rectangle in frame coordinates, within the clip already in force. Quads
// queued so far belong to the old clip, hence the flush. Each push needs a popClip().
void SdlRenderer::pushClip(const Rect& frame)
{
    flush();
    const Letterbox& box = m_impl->box;
    Vec2 min = box.toOutput(frame.origin);
    Rect px{min, Size{frame.size.width * box.scale, frame.size.height * box.scale}};
    SDL_Rect r;
    r.x = static_cast<int>(std::lround(px.getMinX()));
    r.y = static_cast<int>(std::lround(px.getMinY()));
    r.w = static_cast<int>(std::lround(px.getMaxX())) - r.x;
    r.h = static_cast<int>(std::lround(px.getMaxY())) - r.y;
    if (!m_impl->clips.empty()) {
        SDL_Rect out;
        // No overlap, as with 0 to 100 outside and 150 to 200 inside: the result is a clip of no
        // size.
        if (!SDL_IntersectRect(&r, &m_impl->clips.back(), &out)) {
            out = {r.x, r.y, 0, 0};
        }
        r = out;
    }
    r.w = std::max(r.w, 0);
    r.h = std::max(r.h, 0);
    // Pushed even when empty, so that the matching popClip() removes this entry and not the one
    // outside it.
    m_impl->clips.push_back(r);
    m_impl->clipEmpty = r.w == 0 || r.h == 0;
    if (!m_impl->clipEmpty) {
        SDL_RenderSetClipRect(m_impl->renderer, &r);
    }
}

// Flushes while the inner clip still holds, then restores the outer one. The stored rectangle
// needs no new intersection. Without a clip the call does nothing.
void SdlRenderer::popClip()
{
    if (m_impl->clips.empty()) {
        return;
    }
    flush();
    m_impl->clips.pop_back();
    if (m_impl->clips.empty()) {
        m_impl->clipEmpty = false;
        SDL_RenderSetClipRect(m_impl->renderer, nullptr);
    } else {
        const SDL_Rect& r = m_impl->clips.back();
        m_impl->clipEmpty = r.w == 0 || r.h == 0;
        if (!m_impl->clipEmpty) {
            SDL_RenderSetClipRect(m_impl->renderer, &r);
        }
    }
}

// Only remembers the request; endFrame() carries it out. A second request before then replaces the
// first, path and callback both.
void SdlRenderer::captureNextFrame(std::string path, std::function<void(bool)> done)
{
    m_capturePath = std::move(path);
    m_captureDone = std::move(done);
}

void SdlRenderer::endFrame()
{
    flush();
    if (!m_capturePath.empty()) {
        // Before the present: what a window shows after it is no longer ours to read.
        bool saved = saveScreenshot(m_capturePath);
        if (!saved) {
            log("RENDER: cannot write the frame to %s", m_capturePath.c_str());
        }
        // The request is cleared before the callback runs, so that the callback can ask for
        // another capture without it being wiped afterwards.
        m_capturePath.clear();
        if (auto done = std::move(m_captureDone)) {
            m_captureDone = nullptr;
            done(saved);
        }
    }
    if (m_impl->window) {
        SDL_RenderPresent(m_impl->renderer);
    } else {
        // Nothing to present offscreen, but SDL may still hold queued commands; this makes it
        // carry them out on the surface.
        SDL_RenderFlush(m_impl->renderer);
    }
}

// Spends roughly the given seconds on uploading rows. True means nothing is left to upload; false
// means that rows remain for a later call, or that the upload failed.
bool SdlRenderer::uploadAhead(const Texture& texture, double seconds)
{
    return sdl::uploadAhead(texture, m_impl->renderer, seconds);
}

bool SdlRenderer::needsUpload(const Texture& texture) const
{
    return sdl::needsUpload(texture, m_impl->renderer);
}

void SdlRenderer::finish()
{
    flush();
    // Reading a pixel back cannot complete before the drawing it depends on.
    SDL_Rect one{0, 0, 1, 1};
    uint32_t pixel = 0;
    SDL_RenderReadPixels(m_impl->renderer, &one, SDL_PIXELFORMAT_ARGB8888, &pixel, 4);
}

// Returns the frame's area without the letterbox bars, in output pixels, so a scaled window gives
// a picture of another size than frameSize(). Empty on failure. It can be called in the middle of
// a frame, as the clip is put back.
Image SdlRenderer::readPixels()
{
    flush();
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(m_impl->renderer, &w, &h);
    // Read the frame's whole area, whatever clip is in force.
    SDL_Rect saved;
    bool clipped = SDL_RenderIsClipEnabled(m_impl->renderer);
    SDL_RenderGetClipRect(m_impl->renderer, &saved);
    SDL_RenderSetClipRect(m_impl->renderer, nullptr);
    Rect content = m_impl->box.contentRect(frameSize());
    SDL_Rect area;
    // Both edges are kept inside the output, the far one also no lower than the near one, so the
    // size cannot turn negative.
    area.x = std::clamp(static_cast<int>(std::lround(content.getMinX())), 0, w);
    area.y = std::clamp(static_cast<int>(std::lround(content.getMinY())), 0, h);
    area.w = std::clamp(static_cast<int>(std::lround(content.getMaxX())), area.x, w) - area.x;
    area.h = std::clamp(static_cast<int>(std::lround(content.getMaxY())), area.y, h) - area.y;
    Image out(area.w, area.h);
    // This format matches Image's own layout of four bytes per pixel, with no padding between
    // rows.
    if (out.empty() ||
        SDL_RenderReadPixels(m_impl->renderer, &area, SDL_PIXELFORMAT_ABGR8888, out.data(), area.w * 4) != 0) {
        log("RENDER: cannot read pixels: %s", SDL_GetError());
        out = Image();
    }
    if (clipped) {
        SDL_RenderSetClipRect(m_impl->renderer, &saved);
    }
    return out;
}

bool SdlRenderer::saveScreenshot(const std::string& path)
{
    Image pixels = readPixels();
    if (pixels.empty()) {
        return false;
    }
    return pixels.savePng(path);
}

// Draws the stage once into a software renderer of its own and returns the pixels, or an empty
// image without a view. A texture has one device copy at a time, so those drawn here lose their
// upload to another renderer, which uploads them again when it next draws them.
Image renderStage(Stage& stage)
{
    View* view = stage.getView();
    if (!view) {
        log("RENDER: no view to draw");
        return {};
    }
    Size frame = view->getFrameSize();
    auto renderer =
        SdlRenderer::createOffscreen(static_cast<int>(frame.width), static_cast<int>(frame.height));
    if (!renderer) {
        return {};
    }
    renderer->beginFrame(frame, stage.getClearColor());
    // Without a running scene the picture is the clear colour plus the overlays.
    if (Scene* scene = stage.getRunningScene()) {
        scene->visit(*renderer, view->designToFrameTransform());
    }
    // The stack above the scene, the top layer last.
    for (Overlay* overlay : stage.getOverlays()) {
        overlay->drawOverlay(*renderer);
    }
    renderer->endFrame();
    return renderer->readPixels();
}

bool saveStageScreenshot(Stage& stage, const std::string& path)
{
    Image pixels = renderStage(stage);
    return !pixels.empty() && pixels.savePng(path);
}

} // namespace zen
