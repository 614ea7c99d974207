// The web edition's renderer: the frame's quads batched (SpriteBatch) and drawn on the canvas's
// WebGL context with one vertex upload a frame and a draw for each change of texture or clip, a
// textured program for pictures and a solid one for fills. Textures go up to the device once, on their first draw, and are let go when
// nothing but this renderer holds them any more. Blending is straight alpha, as the desktop's
// renderer blends, so that both draw the same pixels.
#pragma once

#include "backends/web/SpriteBatch.h"

#include "engine/Ref.h"
#include "engine/Renderer.h"
#include "engine/Texture.h"

#include <memory>
#include <unordered_map>

namespace zen::web {

class WebGlRenderer : public Renderer {
public:
    // Draws with the WebGL context current on the page's canvas (the window's). Null (logged)
    // without one, or when its program does not build.
    [[nodiscard]] static std::unique_ptr<WebGlRenderer> create(Size framePixels);
    ~WebGlRenderer() override;
    WebGlRenderer(const WebGlRenderer&) = delete;
    WebGlRenderer& operator=(const WebGlRenderer&) = delete;

    void beginFrame(Size framePixels, Color4F clear) override;
    void endFrame() override;
    void fillRect(const AffineTransform& world, const Rect& rect, Color4B color) override;
    void drawTexturedQuad(const AffineTransform& world, const TexturedQuad& quad) override;
    void pushClip(const Rect& framePixels) override;
    void popClip() override;

    // The canvas's drawing buffer changed size: read again at the next frame (it is not read every
    // frame, each read being a call into the page).
    void outputResized() { m_outputKnown = false; }

    struct Stats {
        int drawCalls = 0;
        int uploads = 0; // vertex uploads
        int quads = 0;
    };
    // The latest frame's.
    [[nodiscard]] Stats frameStats() const { return m_stats; }
    // Textures kept on the device.
    [[nodiscard]] size_t deviceTextures() const { return m_textures.size(); }

private:
    struct Device;
    struct DeviceTexture {
        Ptr<Texture> texture; // held, so that its address names no other texture meanwhile
        unsigned id = 0;      // 0 when it could not be uploaded
    };

    WebGlRenderer(Size framePixels, std::unique_ptr<Device> device);
    // Hands the queued quads to the device: one upload of the vertices, then the draws.
    void submit();
    unsigned deviceTexture(const Texture& texture);
    void releaseUnused();
    void bindState();

    Size m_frame;
    std::unique_ptr<Device> m_device;
    SpriteBatch m_batch;
    std::unordered_map<const Texture*, DeviceTexture> m_textures;
    Stats m_stats;
    bool m_outputKnown = false;
    int m_outputWidth = -1;
    int m_outputHeight = -1;
    Letterbox m_box;                 // the frame's fit into the drawing buffer
    Color4F m_clear{-1, -1, -1, -1}; // the device's clear colour; none set yet
    unsigned m_boundTexture = 0;     // the texture bound on the device
    unsigned m_program = 0;          // the program in use on it
    bool m_blending = true;          // blending on the device
    bool m_scissor = false;          // the scissor test on the device,
    ClipBox m_scissorBox{-1, -1, -1, -1}; // and its rectangle (in GL's rows); none set yet
    size_t m_vertexCapacity = 0;     // bytes of the vertex buffer's storage
};

} // namespace zen::web
