// Transitions: scenes that carry the change from an outgoing scene to an incoming one.
//
// The incoming scene enters (onEnter) when the transition starts; the outgoing scene is told
// onTransitionOutStart. When the duration has passed, the stage makes the incoming scene the
// running scene in that same frame: the outgoing scene exits and the incoming scene receives
// onTransitionInDone.
#pragma once

#include "engine/Scene.h"

namespace zen {

enum class TransitionKind {
    // Fades the outgoing scene into a colour, then the colour into the incoming scene.
    Fade,
    // The outgoing scene vanishes in tiles, row by row from the top.
    TileFadeDown,
    // The outgoing scene vanishes in tiles toward the top-right corner: first at the bottom
    // left, last at the top right.
    TileFadeTopRight,
    // The incoming scene slides in from the left over the outgoing one.
    SlideInLeft,
};

class TransitionScene : public Scene {
public:
    TransitionScene(TransitionKind kind, double duration, RefArg<Scene> incoming);

    [[nodiscard]] bool isTransition() const override { return true; }
    [[nodiscard]] TransitionKind getKind() const { return m_kind; }
    [[nodiscard]] double getDuration() const { return m_duration; }
    [[nodiscard]] double getElapsed() const { return m_elapsed; }
    [[nodiscard]] Scene* getIncomingScene() const { return m_in.get(); }
    // Null when the transition started with no scene running.
    [[nodiscard]] Scene* getOutgoingScene() const { return m_out.get(); }
    [[nodiscard]] bool isFinished() const { return m_finished; }
    [[nodiscard]] bool isIncomingVisible() const { return m_in && m_in->isVisible(); }

    void visit(Renderer& renderer, const AffineTransform& parent) override;
    void onEnter() override;
    void onExit() override;

protected:
    // Positions and visibility of the two scenes for progress t in [0, 1].
    virtual void apply(float t) {}
    // Where the incoming scene stood when the transition began (restored at the end).
    [[nodiscard]] Vec2 getIncomingStartPosition() const { return m_inPosition; }
    // Draws both scenes for the current progress.
    virtual void drawScenes(Renderer& renderer, const AffineTransform& parent, float t);

private:
    friend class Stage;

    void advance(double dt);
    // Called by the stage when the transition replaces the running scene.
    void setOutgoing(Scene* outgoing) { m_out = Ptr<Scene>(outgoing); }
    // The normal end, carried out by the stage: the outgoing scene exits, the incoming one
    // stays running and leaves the transition's hands.
    void finish();
    void releaseScenes();

    Vec2 m_inPosition;
    bool m_inVisible = true;
    bool m_outVisible = true;
    bool m_handedOver = false;

    TransitionKind m_kind;
    double m_duration;
    double m_elapsed = 0.0;
    bool m_finished = false;
    Ptr<Scene> m_in;
    Ptr<Scene> m_out;
};

class FadeTransition : public TransitionScene {
public:
    FadeTransition(double duration, RefArg<Scene> incoming, Color3B color = Color3B::BLACK);
    static Ptr<FadeTransition> create(double duration, RefArg<Scene> incoming, Color3B color = Color3B::BLACK)
    {
        return make<FadeTransition>(duration, incoming, color);
    }
    [[nodiscard]] Color3B getColor() const { return m_color; }

protected:
    void apply(float t) override;
    void drawScenes(Renderer& renderer, const AffineTransform& parent, float t) override;

private:
    Color3B m_color;
    bool m_applied = false;
    bool m_swapped = false;
};

class TileFadeTransition : public TransitionScene {
public:
    // kind is TileFadeDown or TileFadeTopRight.
    TileFadeTransition(TransitionKind kind, double duration, RefArg<Scene> incoming);
    static Ptr<TileFadeTransition> createDown(double duration, RefArg<Scene> incoming)
    {
        return make<TileFadeTransition>(TransitionKind::TileFadeDown, duration, incoming);
    }
    static Ptr<TileFadeTransition> createTopRight(double duration, RefArg<Scene> incoming)
    {
        return make<TileFadeTransition>(TransitionKind::TileFadeTopRight, duration, incoming);
    }

    static constexpr int kColumns = 12;
    static constexpr int kRows = 16;
    // Whether the tile (column from the left, row from the top) already shows the incoming scene.
    [[nodiscard]] bool isTileSwitched(int column, int row, float t) const;

protected:
    void drawScenes(Renderer& renderer, const AffineTransform& parent, float t) override;
};

class SlideInLeftTransition : public TransitionScene {
public:
    SlideInLeftTransition(double duration, RefArg<Scene> incoming);
    static Ptr<SlideInLeftTransition> create(double duration, RefArg<Scene> incoming)
    {
        return make<SlideInLeftTransition>(duration, incoming);
    }

protected:
    void apply(float t) override;
};

} // namespace zen
