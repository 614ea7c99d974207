// Sprites: a node that shows one sprite frame (or a whole picture), with frame changes, and the
// frame animations that drive those changes.
#pragma once

#include "engine/Action.h"
#include "engine/Node.h"
#include "engine/SpriteFrame.h"

#include <string>
#include <vector>

namespace zen {

class Sprite : public Node {
public:
    Sprite();

    // From a frame of the sprite-frame cache; null (logged) when no such frame is loaded.
    [[nodiscard]] static Ptr<Sprite> createWithFrameName(const std::string& frameName);
    // A whole picture through the texture cache; null (logged) when it cannot be loaded.
    [[nodiscard]] static Ptr<Sprite> createWithFile(const std::string& imageFile);
    [[nodiscard]] static Ptr<Sprite> createWithFrame(RefArg<SpriteFrame> frame);

    // The content size becomes the frame's untrimmed size in design units (texture pixels over
    // the content scale factor). A null frame shows nothing.
    void setFrame(RefArg<SpriteFrame> frame);
    // False (logged, frame unchanged) when the cache has no such frame.
    bool setFrameName(const std::string& frameName);
    [[nodiscard]] SpriteFrame* getFrame() const { return m_frame.get(); }
    [[nodiscard]] Texture* getTexture() const { return m_frame ? m_frame->texture() : nullptr; }

    void draw(Renderer& renderer, const AffineTransform& world) override;

private:
    Ptr<SpriteFrame> m_frame;
    Rect m_quadRect; // where the trimmed pixels go, in node space
};

// A list of frames shown one after another, each for `frameDelay` seconds.
class FrameAnimation : public Ref {
public:
    FrameAnimation(std::vector<Ptr<SpriteFrame>> frames, float frameDelay, unsigned loops = 1);
    // From frame names of the cache; names that are not loaded are skipped (logged).
    [[nodiscard]] static Ptr<FrameAnimation> createWithFrameNames(const std::vector<std::string>& names,
                                                                  float frameDelay, unsigned loops = 1);

    [[nodiscard]] const std::vector<Ptr<SpriteFrame>>& getFrames() const { return m_frames; }
    [[nodiscard]] float getFrameDelay() const { return m_delay; }
    [[nodiscard]] unsigned getLoops() const { return m_loops; }
    // Every frame once, times the loops.
    [[nodiscard]] double getDuration() const
    {
        return m_frames.size() * static_cast<double>(m_delay) * m_loops;
    }
    // Puts the sprite's original frame back when the animation ends.
    void setRestoresFrame(bool restore) { m_restore = restore; }
    [[nodiscard]] bool getRestoresFrame() const { return m_restore; }

private:
    std::vector<Ptr<SpriteFrame>> m_frames;
    float m_delay;
    unsigned m_loops;
    bool m_restore = false;
};

// Runs a frame animation on a sprite (other targets are left alone).
class Animate : public IntervalAction {
public:
    explicit Animate(Ptr<FrameAnimation> animation);
    static Ptr<Animate> create(Ptr<FrameAnimation> animation) { return make<Animate>(std::move(animation)); }

    void start(Node* target) override;
    void stop() override;
    void update(float t) override;
    [[nodiscard]] Ptr<Action> clone() const override;
    [[nodiscard]] FrameAnimation* getAnimation() const { return m_animation.get(); }

private:
    Ptr<FrameAnimation> m_animation;
    Ptr<SpriteFrame> m_original;
    int m_shown = -1;
};

} // namespace zen
