// The raw SDL baseline of the render benchmarks: what a frame's walk draws, recorded as runs of one
// texture in frame pixels, and replayed by direct SDL geometry calls with the same batching.
#pragma once

#include "engine/Image.h"
#include "engine/Quad.h"
#include "engine/Renderer.h"
#include "engine/Stage.h"
#include "engine/Texture.h"
#include "engine/View.h"
#include "enginehost/sdl/SdlRenderer.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace benchraw {

// A fresh stage with the game's design resolution and content scale on a frame of w x h pixels.
inline void resetStage(int frameW, int frameH)
{
    zen::Stage& stage = zen::Stage::instance();
    stage.reset();
    stage.setContentScale(2.0f);
    auto view = zen::View::create("bench", {static_cast<float>(frameW), static_cast<float>(frameH)});
    view->setDesignResolution(320, 568, zen::ResolutionPolicy::ShowAll);
    stage.setView(view);
}

// Records what a walk draws, already in frame pixels, as runs of one texture between clip changes.
class Recorder : public zen::Renderer {
public:
    struct Run {
        const zen::Texture* texture = nullptr;
        std::vector<float> xy;
        std::vector<SDL_Color> color;
        std::vector<float> uv;
        bool setsClip = false;
        SDL_Rect clip{};
        bool clipOn = false;
    };

    void beginFrame(zen::Size, zen::Color4F) override {}
    void endFrame() override {}
    void fillRect(const zen::AffineTransform& world, const zen::Rect& r, zen::Color4B c) override
    {
        if (c.a > 0) {
            add(nullptr, zen::makeQuad(world, r, c));
        }
    }
    void drawTexturedQuad(const zen::AffineTransform& world, const zen::TexturedQuad& q) override
    {
        // The coordinates our renderer gives SDL, so that both copy the same texels.
        auto w = static_cast<float>(q.texture->pixelsWide());
        auto h = static_cast<float>(q.texture->pixelsHigh());
        auto uv = [&](float x, float y) {
            return zen::Vec2{zen::SdlRenderer::textureCoordinate(x, w),
                             zen::SdlRenderer::textureCoordinate(y, h)};
        };
        add(q.texture, zen::makeQuad(world, q.dest, q.color, uv(q.source.getMinX(), q.source.getMinY()),
                                     uv(q.source.getMaxX(), q.source.getMaxY())));
    }
    void pushClip(const zen::Rect& px) override
    {
        SDL_Rect r{static_cast<int>(std::lround(px.getMinX())), static_cast<int>(std::lround(px.getMinY())),
                   0, 0};
        r.w = static_cast<int>(std::lround(px.getMaxX())) - r.x;
        r.h = static_cast<int>(std::lround(px.getMaxY())) - r.y;
        m_clips.push_back(r);
        clipChanged();
    }
    void popClip() override
    {
        m_clips.pop_back();
        clipChanged();
    }

    std::vector<Run> runs;

private:
    void clipChanged()
    {
        Run run;
        run.setsClip = true;
        run.clipOn = !m_clips.empty();
        if (run.clipOn) {
            run.clip = m_clips.back();
        }
        runs.push_back(std::move(run));
    }
    void add(const zen::Texture* texture, const zen::Quad& q)
    {
        if (runs.empty() || runs.back().setsClip || runs.back().texture != texture) {
            runs.emplace_back();
            runs.back().texture = texture;
        }
        Run& run = runs.back();
        for (const zen::QuadVertex& v : q.v) {
            run.xy.push_back(v.pos.x);
            run.xy.push_back(v.pos.y);
            run.color.push_back({v.color.r, v.color.g, v.color.b, v.color.a});
            run.uv.push_back(v.uv.x);
            run.uv.push_back(v.uv.y);
        }
    }
    std::vector<SDL_Rect> m_clips;
};

inline std::vector<int> indicesFor(size_t quads)
{
    std::vector<int> idx;
    for (size_t q = 0; q < quads; ++q) {
        int b = static_cast<int>(q) * 4;
        for (int i : {0, 1, 3, 0, 3, 2}) {
            idx.push_back(b + i);
        }
    }
    return idx;
}

// One SDL renderer of the kind asked for, with its own copies of the pictures.
struct RawTarget {
    SDL_Window* window = nullptr;
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::map<const zen::Texture*, SDL_Texture*> textures;
    std::vector<int> indices;
    std::string error;

    RawTarget(bool accelerated, int width, int height)
    {
        if (accelerated) {
            window = SDL_CreateWindow("raw", 0, 0, width, height, SDL_WINDOW_HIDDEN);
            renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
        } else {
            surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
            renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
        }
        if (!renderer) {
            error = SDL_GetError();
        } else {
            SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
        }
        indices = indicesFor(4096);
    }
    ~RawTarget()
    {
        for (auto& [k, t] : textures) {
            SDL_DestroyTexture(t);
        }
        if (renderer) {
            SDL_DestroyRenderer(renderer);
        }
        if (surface) {
            SDL_FreeSurface(surface);
        }
        if (window) {
            SDL_DestroyWindow(window);
        }
    }
    // Draws `ours` with a texture this program made itself (taking it over), as a program that
    // rendered the same text would.
    void useTexture(const zen::Texture* ours, SDL_Texture* raw)
    {
        forget(ours);
        textures[ours] = raw;
    }
    void forget(const zen::Texture* ours)
    {
        auto it = textures.find(ours);
        if (it != textures.end()) {
            SDL_DestroyTexture(it->second);
            textures.erase(it);
        }
    }
    SDL_Texture* texture(const zen::Texture* t)
    {
        auto it = textures.find(t);
        if (it != textures.end()) {
            return it->second;
        }
        zen::Image img = t->toImage();
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(img.data(), img.width(), img.height(), 32,
                                                            img.width() * 4, SDL_PIXELFORMAT_ABGR8888);
        // In the output's own layout, as a careful program would upload them.
        SDL_Surface* native = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_Texture* tex = SDL_CreateTextureFromSurface(renderer, native);
        SDL_FreeSurface(native);
        SDL_FreeSurface(s);
        SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
        if (window) {
            SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear); // sampled as our renderer does on a GPU
        }
        textures[t] = tex;
        return tex;
    }
    void draw(const std::vector<Recorder::Run>& runs)
    {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        for (const Recorder::Run& run : runs) {
            if (run.setsClip) {
                SDL_RenderSetClipRect(renderer, run.clipOn ? &run.clip : nullptr);
                continue;
            }
            SDL_Texture* tex = run.texture ? texture(run.texture) : nullptr;
            int vertices = static_cast<int>(run.color.size());
            SDL_RenderGeometryRaw(renderer, tex, run.xy.data(), 2 * sizeof(float), run.color.data(),
                                  sizeof(SDL_Color), tex ? run.uv.data() : nullptr, 2 * sizeof(float),
                                  vertices, indices.data(), vertices / 4 * 6, sizeof(int));
        }
        if (window) {
            SDL_RenderPresent(renderer);
        } else {
            SDL_RenderFlush(renderer);
        }
    }
    void finish()
    {
        SDL_Rect one{0, 0, 1, 1};
        uint32_t pixel = 0;
        SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_ARGB8888, &pixel, 4);
    }
};

// The stage's frame through `ours` against the raw replay of `runs`. The two alternate frame by
// frame, so that a busy machine slows both alike, and each side waits for its own pixels, so
// that a GPU's queued work is charged to it. `beforeFrame` runs untimed ahead of each of ours.
// The manual iteration time is ours; the counters ours_ms, raw_ms and ratio (ours over raw).
template <typename BeforeFrame>
void timeAgainstRaw(benchmark::State& state, zen::SdlRenderer& ours, RawTarget& raw,
                    const std::vector<Recorder::Run>& runs, BeforeFrame beforeFrame)
{
    using Clock = std::chrono::steady_clock;
    zen::Stage& stage = zen::Stage::instance();
    double oursSeconds = 0, rawSeconds = 0;
    for (auto _ : state) {
        beforeFrame();
        auto t0 = Clock::now();
        stage.runFrame(1.0f / 60);
        ours.finish();
        auto t1 = Clock::now();
        raw.draw(runs);
        raw.finish();
        auto t2 = Clock::now();
        oursSeconds += std::chrono::duration<double>(t1 - t0).count();
        rawSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    auto n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = oursSeconds / n * 1e3;
    state.counters["raw_ms"] = rawSeconds / n * 1e3;
    state.counters["ratio"] = rawSeconds > 0 ? oursSeconds / rawSeconds : 0;
}

} // namespace benchraw
