#include "backends/web/SpriteBatch.h"

#include "engine/Image.h"
#include "engine/Texture.h"
#include "enginehost/sdl/SdlRenderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zen::web::ClipBox;
using zen::web::SpriteBatch;
using zen::web::SpriteDraw;

zen::Ptr<zen::Texture> texture(int w, int h)
{
    return zen::Texture::createFromImage(zen::Image(w, h, {255, 255, 255, 255}), zen::PixelFormat::RGBA8888);
}

struct Fixture {
    zen::Ptr<zen::Texture> a = texture(16, 16);
    zen::Ptr<zen::Texture> b = texture(8, 8);
    zen::AffineTransform identity;
    SpriteBatch batch;

    void quad(const zen::Texture* t, float x = 0, zen::Color4B color = {255, 255, 255, 255}, bool opaque = false)
    {
        zen::TexturedQuad q;
        q.texture = t;
        q.opaque = opaque;
        q.source = {0, 0, 4, 4};
        q.dest = {x, 0, 4, 4};
        q.color = color;
        batch.quad(identity, q);
    }
    void fill(zen::Color4B color = {10, 20, 30, 255}) { batch.fill(identity, {0, 0, 2, 2}, color); }
    // A frame whose output pixels are `scale` frame pixels, the frame's corner at `offset`.
    void begin(float scale, zen::Vec2 offset)
    {
        zen::Letterbox box;
        box.scale = scale;
        box.offset = offset;
        batch.begin(box);
    }
};

// The frame's calls as a script of letters: a and b draw with one texture or the other, f fills,
// [ pushes a clip of the left half, ( one of a right part apart from it, ] pops, 0 draws a with no alpha.
// o draws an opaque picture of a, O the same half see-through, t a see-through fill.
// The runs that come out: texture (a, b, or - for fills), clip index, first quad, quads, and
// "opaque" for a run drawn without blending.
struct SplitCase {
    const char* script;
    std::vector<std::string> draws;
};

std::string describe(const SpriteDraw& d, const Fixture& f)
{
    const char* t = d.texture == f.a.get() ? "a" : d.texture == f.b.get() ? "b" : "-";
    return std::string(t) + " clip " + std::to_string(d.clip) + " from " + std::to_string(d.firstQuad) +
           " x" + std::to_string(d.quads) + (d.opaque ? " opaque" : "");
}

TEST(SpriteBatchTest, RunsSplitOnlyWhereTheTextureOrTheClipChanges)
{
    const SplitCase cases[] = {
        {"aaa", {"a clip -1 from 0 x3"}},
        {"aab", {"a clip -1 from 0 x2", "b clip -1 from 2 x1"}},
        {"abab",
         {"a clip -1 from 0 x1", "b clip -1 from 1 x1", "a clip -1 from 2 x1", "b clip -1 from 3 x1"}},
        // Fills make runs of their own, drawn without a texture.
        {"afaf",
         {"a clip -1 from 0 x1", "- clip -1 from 1 x1 opaque", "a clip -1 from 2 x1", "- clip -1 from 3 x1 opaque"}},
        {"ffb", {"- clip -1 from 0 x2 opaque", "b clip -1 from 2 x1"}},
        {"ff[f]", {"- clip -1 from 0 x2 opaque", "- clip 0 from 2 x1 opaque"}},
        // Opaque runs apart from blended ones; an opaque picture drawn see-through blends.
        {"ooaoO", {"a clip -1 from 0 x2 opaque", "a clip -1 from 2 x1", "a clip -1 from 3 x1 opaque",
                   "a clip -1 from 4 x1"}},
        {"fftf", {"- clip -1 from 0 x2 opaque", "- clip -1 from 2 x1", "- clip -1 from 3 x1 opaque"}},
        // Clips split, and the run after the pop is a new one.
        {"a[aa]a", {"a clip -1 from 0 x1", "a clip 0 from 1 x2", "a clip -1 from 3 x1"}},
        // The same clip again adds no state.
        {"[a[a]a]", {"a clip 0 from 0 x3"}},
        // Nothing drawn: no alpha, or a clip with nothing left in it.
        {"0a0", {"a clip -1 from 0 x1"}},
        {"[(a]]a", {"a clip -1 from 0 x1"}},
    };
    for (const SplitCase& c : cases) {
        Fixture f;
        f.batch.begin({});
        for (const char* p = c.script; *p != 0; ++p) {
            switch (*p) {
            case 'a':
                f.quad(f.a.get());
                break;
            case 'b':
                f.quad(f.b.get());
                break;
            case '0':
                f.quad(f.a.get(), 0, {255, 255, 255, 0});
                break;
            case 'o':
                f.quad(f.a.get(), 0, {255, 255, 255, 255}, true);
                break;
            case 'O':
                f.quad(f.a.get(), 0, {255, 255, 255, 128}, true);
                break;
            case 'f':
                f.fill();
                break;
            case 't':
                f.fill({10, 20, 30, 200});
                break;
            case '[':
                f.batch.pushClip({0, 0, 50, 100});
                break;
            case '(':
                f.batch.pushClip({60, 0, 40, 100});
                break;
            case ']':
                f.batch.popClip();
                break;
            default:
                FAIL() << "script letter " << *p;
            }
        }
        std::vector<std::string> got;
        for (const SpriteDraw& d : f.batch.draws()) {
            got.push_back(describe(d, f));
        }
        EXPECT_EQ(got, c.draws) << c.script;
        size_t quads = 0;
        for (const SpriteDraw& d : f.batch.draws()) {
            EXPECT_EQ(d.firstQuad, quads) << c.script;
            quads += d.quads;
        }
        EXPECT_EQ(f.batch.vertices().size(), quads * 4) << c.script;
    }
}

TEST(SpriteBatchTest, VerticesAreInOutputPixelsWithTheDesktopRenderersTextureCoordinates)
{
    Fixture f;
    // Output pixels are twice the frame's, the frame 10 pixels in from the left.
    f.begin(2, {10, 0});
    zen::TexturedQuad q;
    q.texture = f.a.get();
    q.source = {2, 4, 6, 8}; // stored turned: 6 across, 8 down in the texture
    q.rotated = true;
    q.dest = {1, 1, 8, 6};
    q.color = {200, 100, 50, 128};
    f.batch.quad(zen::AffineTransform{}, q);
    f.batch.fill(zen::AffineTransform{}, {0, 0, 1, 1}, {1, 2, 3, 4});

    const auto& v = f.batch.vertices();
    ASSERT_EQ(v.size(), 8u);
    const float u0 = zen::SdlRenderer::textureCoordinate(2, 16),
                u1 = zen::SdlRenderer::textureCoordinate(8, 16);
    const float v0 = zen::SdlRenderer::textureCoordinate(4, 16),
                v1 = zen::SdlRenderer::textureCoordinate(12, 16);
    struct Want {
        float x, y, u, v;
    };
    // Top-left, bottom-left, top-right, bottom-right of the picture (node space has y up); the
    // upright top-left is the stored top-right.
    const Want want[4] = {{12, 14, u1, v0}, {12, 2, u0, v0}, {28, 14, u1, v1}, {28, 2, u0, v1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, want[i].x) << i;
        EXPECT_FLOAT_EQ(v[i].y, want[i].y) << i;
        EXPECT_EQ(v[i].u, want[i].u) << i;
        EXPECT_EQ(v[i].v, want[i].v) << i;
        EXPECT_EQ((std::vector<int>{v[i].r, v[i].g, v[i].b, v[i].a}), (std::vector<int>{200, 100, 50, 128}));
    }
    EXPECT_EQ((std::vector<int>{v[4].r, v[4].g, v[4].b, v[4].a}), (std::vector<int>{1, 2, 3, 4}));
}

TEST(SpriteBatchTest, ClipsAreRoundedToOutputPixelsAndNestedOnesIntersect)
{
    Fixture f;
    f.begin(1.5f, {0, 4});
    f.batch.pushClip({10.2f, 10, 20, 20}); // 15.3 .. 45.3 across, 19 .. 49 down
    f.batch.pushClip({20, 0, 100, 20});    // 30 .. 180 across, 4 .. 34 down
    f.quad(f.a.get());
    f.batch.popClip();
    f.quad(f.a.get());
    ASSERT_EQ(f.batch.clips().size(), 2u);
    EXPECT_EQ(f.batch.clips()[0], (ClipBox{15, 19, 30, 30}));
    EXPECT_EQ(f.batch.clips()[1], (ClipBox{30, 19, 15, 15}));
    ASSERT_EQ(f.batch.draws().size(), 2u);
    EXPECT_EQ(f.batch.draws()[0].clip, 1);
    EXPECT_EQ(f.batch.draws()[1].clip, 0);
}

TEST(SpriteBatchTest, AFullBatchIsHandedOverAndTheClipsInForceStay)
{
    Fixture f;
    f.batch.begin({});
    f.batch.pushClip({0, 0, 10, 10});
    while (!f.batch.full()) {
        f.quad(f.a.get());
    }
    EXPECT_EQ(f.batch.vertices().size(), SpriteBatch::kMaxQuads * 4);
    f.batch.clearQueued();
    EXPECT_TRUE(f.batch.empty());
    f.quad(f.b.get());
    ASSERT_EQ(f.batch.draws().size(), 1u);
    EXPECT_EQ(f.batch.draws()[0].clip, 0);
    EXPECT_EQ(f.batch.draws()[0].firstQuad, 0u);
    // A new frame starts with none.
    f.batch.begin({});
    f.quad(f.b.get());
    EXPECT_EQ(f.batch.draws()[0].clip, -1);
}

} // namespace
