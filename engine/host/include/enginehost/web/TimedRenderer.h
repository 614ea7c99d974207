// A renderer in front of another that passes every call on and keeps how long each frame's
// drawing took, from beginFrame to the end of endFrame: the walk of the scene, the batching and
// what the renderer behind hands to its device. The rest of a frame's step is its update. The
// web edition's page and its benchmark read the two apart, on the page and natively alike.
#pragma once

#include "engine/Renderer.h"

#include <chrono>

namespace zen {

class TimedRenderer : public Renderer {
public:
    explicit TimedRenderer(Renderer& out) : m_out(&out) {}

    void beginFrame(Size framePixels, Color4F clear) override
    {
        m_began = std::chrono::steady_clock::now();
        m_out->beginFrame(framePixels, clear);
    }
    void endFrame() override
    {
        m_out->endFrame();
        m_ended = std::chrono::steady_clock::now();
        m_lastDraw = std::chrono::duration<double>(m_ended - m_began).count();
        m_totalDraw += m_lastDraw;
        ++m_frames;
    }
    void fillRect(const AffineTransform& world, const Rect& rect, Color4B color) override
    {
        m_out->fillRect(world, rect, color);
    }
    void drawTexturedQuad(const AffineTransform& world, const TexturedQuad& quad) override
    {
        m_out->drawTexturedQuad(world, quad);
    }
    void pushClip(const Rect& framePixels) override { m_out->pushClip(framePixels); }
    void popClip() override { m_out->popClip(); }

    // Seconds the latest frame's drawing took; all frames' together, and how many were drawn.
    [[nodiscard]] double lastDrawSeconds() const { return m_lastDraw; }
    [[nodiscard]] double totalDrawSeconds() const { return m_totalDraw; }
    [[nodiscard]] long framesDrawn() const { return m_frames; }
    // When the latest frame's drawing ended (a frame's last work: its end, without another read
    // of the clock, which on a page is a call into its script).
    [[nodiscard]] std::chrono::steady_clock::time_point lastDrawEnded() const { return m_ended; }

private:
    Renderer* m_out;
    std::chrono::steady_clock::time_point m_began{};
    std::chrono::steady_clock::time_point m_ended{};
    double m_lastDraw = 0;
    double m_totalDraw = 0;
    long m_frames = 0;
};

} // namespace zen
