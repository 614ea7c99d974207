// The SDL2 renderer: draws into a window or into an offscreen software surface.
#pragma once

#include "engine/Image.h"
#include "engine/Letterbox.h"
#include "engine/Math.h"
#include "engine/Quad.h"
#include "engine/Renderer.h"

#include <functional>
#include <memory>
#include <string>

namespace zen {

class Stage;

struct SdlWindowConfig {
    std::string title = "zindrel";
    int width = 640;
    int height = 1136;
    bool hidden = false;
    bool accelerated = true; // false asks for SDL's software renderer in the window
    bool resizable = false;
    bool highDpi = false;    // a drawable at the display's own pixel density
    bool vsync = false;      // presenting waits for the display's vertical sync
};

// Quads that follow each other with the same texture (and no clip change between them) are sent
// to SDL as one geometry call.
class SdlRenderer : public Renderer {
public:
    // A software renderer over a surface of w x h pixels; needs no display. Null on failure.
    [[nodiscard]] static std::unique_ptr<SdlRenderer> createOffscreen(int width, int height);
    // A window with its renderer. Null (logged) when no window can be made, e.g. without a display.
    [[nodiscard]] static std::unique_ptr<SdlRenderer> createWindow(const SdlWindowConfig& config);
    ~SdlRenderer() override;
    SdlRenderer(const SdlRenderer&) = delete;
    SdlRenderer& operator=(const SdlRenderer&) = delete;

    // The frame size in pixels; a window shown smaller on the desktop keeps it.
    [[nodiscard]] Size frameSize() const;
    [[nodiscard]] bool isSoftware() const;
    [[nodiscard]] std::string deviceName() const;
    // SDL's id of the window, 0 for the offscreen surface.
    [[nodiscard]] uint32_t windowId() const;
    // Resizes the window on the desktop; the frame size stays.
    void setWindowSize(int width, int height);
    // Full screen at the desktop's resolution, or back to a window.
    void setFullscreen(bool fullscreen);
    [[nodiscard]] bool isFullscreen() const;
    // Whether presenting waits for the display, and turning that off.
    [[nodiscard]] bool isVsync() const;
    void disableVsync();
    // The refresh rate of the window's display in Hz, 0 when unknown.
    [[nodiscard]] int refreshRate() const;
    // The frame's fit into the current output (the window's drawable, in its own pixels).
    [[nodiscard]] Letterbox letterbox() const;
    // A point in window coordinates (SDL's mouse positions) to frame pixels.
    [[nodiscard]] Vec2 windowToFrame(Vec2 window) const;
    [[nodiscard]] Vec2 frameToWindow(Vec2 frame) const;

    // --- Renderer -------------------------------------------------------------------------------
    // The frame size given is that of the view; the output keeps its own size.
    void beginFrame(Size framePixels, Color4F clear) override;
    void fillRect(const AffineTransform& world, const Rect& rect, Color4B color) override;
    void drawTexturedQuad(const AffineTransform& world, const TexturedQuad& quad) override;
    void pushClip(const Rect& framePixels) override;
    void popClip() override;
    // Flushes what is queued; a window is then presented.
    void endFrame() override;

    // Quads already in frame pixels; `texture` may be null for plain colour.
    void drawQuads(const Texture* texture, const Quad* quads, size_t count);

    // The texture coordinate (0 to 1) of texel edge `texel` across `size` texels. SDL's software
    // renderer copies an axis-aligned quad by turning its coordinates back into texels, coordinate
    // times size rounded down; where that product falls a hair short, the quad would lose its
    // first or last texel column (or row) and be stretched over the gap. Such coordinates are
    // moved up by the smallest step it takes, which no sampler can see.
    [[nodiscard]] static float textureCoordinate(float texel, float size);

    // Uploads pixels of a texture not drawn yet, as much as is expected to take `seconds`; true
    // once none is left to upload, so that the frame that first draws it does not wait for it.
    bool uploadAhead(const Texture& texture, double seconds);
    [[nodiscard]] bool needsUpload(const Texture& texture) const;

    // Returns once the device has carried out everything sent to it (GPU renderers work behind
    // the calls); for timing and before reading back.
    void finish();

    // The pixels drawn so far in this frame, the frame's area at output resolution (queued quads
    // are flushed first).
    [[nodiscard]] Image readPixels();
    [[nodiscard]] bool saveScreenshot(const std::string& path);
    // Writes the next frame, as drawn into the window before it is presented, as a PNG; `done`
    // hears whether that worked.
    void captureNextFrame(std::string path, std::function<void(bool)> done = nullptr);

    struct Stats {
        int drawCalls = 0;
        int quads = 0;
    };
    [[nodiscard]] Stats frameStats() const { return m_stats; }

    struct Impl;

private:
    explicit SdlRenderer(std::unique_ptr<Impl> impl);
    void flush();

    std::unique_ptr<Impl> m_impl;
    Stats m_stats;
    std::string m_capturePath;
    std::function<void(bool)> m_captureDone;
};

// Draws the stage's running scene and its overlays once more, as they stand, with the software renderer at
// the view's frame size, and writes it as a PNG. False (logged) without a view or on a write error.
[[nodiscard]] bool saveStageScreenshot(Stage& stage, const std::string& path);
// The same picture in memory (empty without a view).
[[nodiscard]] Image renderStage(Stage& stage);

} // namespace zen
