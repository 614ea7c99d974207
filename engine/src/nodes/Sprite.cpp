/*
 * Shows single frames of a texture and plays sequences of them. A sprite turns its frame into a
 * quad and a content size when the frame is set, and draw() only passes these on. Animate is an
 * action on a sprite: start() remembers the current frame, update() picks a frame from the
 * progress of the action, and the end or stop() may put the remembered one back. The frame list
 * itself lives in a FrameAnimation, which several actions can share.
 */
#include "engine/Sprite.h"

#include "engine/Log.h"
#include "engine/Renderer.h"
#include "engine/Texture.h"

#include <algorithm>
#include <cmath>

namespace zen {

Sprite::Sprite()
{
    setAnchorPoint({0.5f, 0.5f});
}

Ptr<Sprite> Sprite::createWithFrameName(const std::string& frameName)
{
    SpriteFrame* frame = SpriteFrameCache::instance().frame(frameName);
    if (!frame) {
        log("SPRITE: no frame named %s", frameName.c_str());
        return nullptr;
    }
    return createWithFrame(frame);
}

Ptr<Sprite> Sprite::createWithFile(const std::string& imageFile)
{
    Ptr<Texture> texture = TextureCache::instance().load(imageFile);
    if (!texture) {
        log("SPRITE: cannot show %s", imageFile.c_str());
        return nullptr;
    }
    // A plain image file becomes one frame that covers the whole texture.
    Ptr<SpriteFrame> frame =
        SpriteFrame::create(texture, Rect{0, 0, static_cast<float>(texture->pixelsWide()),
                                          static_cast<float>(texture->pixelsHigh())});
    return createWithFrame(frame);
}

Ptr<Sprite> Sprite::createWithFrame(RefArg<SpriteFrame> frame)
{
    Ptr<Sprite> sprite = make<Sprite>();
    sprite->setFrame(frame);
    return sprite;
}

// Without a frame the quad is emptied but the content size stays, so the node keeps its place in a
// layout.
void Sprite::setFrame(RefArg<SpriteFrame> frame)
{
    m_frame.reset(frame);
    if (!frame) {
        m_quadRect = {};
        return;
    }
    float scale = TextureCache::instance().contentScale();
    Size original = frame->originalSize();
    Size trimmed = frame->rect().size;
    Vec2 offset = frame->offset();
    // Trimmed pixels sit at the centre of the untrimmed box, moved by the offset (y up).
    float x = (original.width - trimmed.width) * 0.5f + offset.x;
    float y = (original.height - trimmed.height) * 0.5f + offset.y;
    m_quadRect = {x / scale, y / scale, trimmed.width / scale, trimmed.height / scale};
    setContentSize({original.width / scale, original.height / scale});
}

bool Sprite::setFrameName(const std::string& frameName)
{
    SpriteFrame* frame = SpriteFrameCache::instance().frame(frameName);
    if (!frame) {
        log("SPRITE: no frame named %s", frameName.c_str());
        return false;
    }
    setFrame(frame);
    return true;
}

void Sprite::draw(Renderer& renderer, const AffineTransform& world)
{
    if (!m_frame || getEffectiveOpacity() == 0) {
        return;
    }
    Color3B c = getEffectiveColor();
    TexturedQuad quad;
    quad.texture = m_frame->texture();
    const Rect& r = m_frame->rect();
    quad.rotated = m_frame->rotated();
    // The frame's rectangle gives the upright size; a rotated frame lies in the texture with its
    // sides swapped.
    quad.source = quad.rotated ? Rect{r.origin, Size{r.size.height, r.size.width}} : r;
    quad.dest = m_quadRect;
    quad.color = {c.r, c.g, c.b, getEffectiveOpacity()};
    renderer.drawTexturedQuad(world, quad);
}

// --- frame animations -------------------------------------------------------------------------

FrameAnimation::FrameAnimation(std::vector<Ptr<SpriteFrame>> frames, float frameDelay, unsigned loops)
    : m_frames(std::move(frames)), m_delay(std::max(frameDelay, 0.0f)), m_loops(std::max(loops, 1u))
{
}

// Unknown names are logged and left out, which makes the animation shorter. The list can end up
// empty, a case Animate::update() checks for.
Ptr<FrameAnimation> FrameAnimation::createWithFrameNames(const std::vector<std::string>& names,
                                                         float frameDelay, unsigned loops)
{
    std::vector<Ptr<SpriteFrame>> frames;
    for (const std::string& name : names) {
        if (SpriteFrame* f = SpriteFrameCache::instance().frame(name)) {
            frames.emplace_back(f);
        } else {
            log("ANIMATION: no frame named %s", name.c_str());
        }
    }
    return make<FrameAnimation>(std::move(frames), frameDelay, loops);
}

// The base class is initialised first, so the duration is read before the pointer is moved into
// m_animation. No animation means a duration of zero.
Animate::Animate(Ptr<FrameAnimation> animation)
    : IntervalAction(animation ? animation->getDuration() : 0.0), m_animation(std::move(animation))
{
}

void Animate::start(Node* target)
{
    IntervalAction::start(target);
    // No frame has the index -1, so the first update() sets a frame even at index 0.
    m_shown = -1;
    auto* sprite = dynamic_cast<Sprite*>(target);
    m_original = sprite ? Ptr<SpriteFrame>(sprite->getFrame()) : nullptr;
}

// The original frame also comes back when the action is stopped halfway. The sprite is taken from
// m_target before the base class ends the action.
void Animate::stop()
{
    if (m_animation && m_animation->getRestoresFrame()) {
        if (auto* sprite = dynamic_cast<Sprite*>(m_target)) {
            sprite->setFrame(m_original);
        }
    }
    IntervalAction::stop();
}

void Animate::update(float t)
{
    auto* sprite = dynamic_cast<Sprite*>(m_target);
    if (!sprite || !m_animation || m_animation->getFrames().empty()) {
        return;
    }
    const auto& frames = m_animation->getFrames();
    // The loops are laid end to end: 4 frames in 2 loops make 8 steps. At t = 0.7 the step is
    // floor(5.6) = 5, which shows frame 5 % 4 = 1. The check above keeps the remainder from
    // dividing by zero.
    size_t perLoop = frames.size();
    size_t total = perLoop * m_animation->getLoops();
    if (t >= 1.0f) {
        if (m_animation->getRestoresFrame()) {
            sprite->setFrame(m_original);
        } else {
            sprite->setFrame(frames.back());
        }
        // One past the last step, so an update() with a smaller t afterwards sets its frame again.
        m_shown = static_cast<int>(total);
        return;
    }
    auto index = static_cast<size_t>(std::floor(t * static_cast<float>(total)));
    // Just below t = 1 the float product can round up to total, which would wrap around to the
    // first frame.
    index = std::min(index, total - 1);
    // Progress changes more often than the step, and the frame is set only when the step does.
    if (static_cast<int>(index) != m_shown) {
        m_shown = static_cast<int>(index);
        sprite->setFrame(frames[index % perLoop]);
    }
}

Ptr<Action> Animate::clone() const
{
    // The copy shares the frame list but takes its own original frame when it is started.
    Ptr<Animate> copy = make<Animate>(m_animation);
    copyTagTo(*copy);
    return copy;
}

} // namespace zen
