// Actions: changes of a node over time, advanced by the stage once per frame.
//
// Timing is exact over frames: an action of duration d ends in the frame whose time passes d,
// and whatever part of that frame it did not use goes on to the next step of a sequence or
// repeat in the same frame.
#pragma once

#include "engine/Math.h"
#include "engine/Ref.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

namespace zen {

class Node;

class Action : public Ref {
public:
    static constexpr int kNoTag = -1;

    // Binds the action to its target and resets it to its beginning.
    virtual void start(Node* target);
    // Advances by dt seconds and returns the part of dt left over once the action has finished
    // (0 while it runs on).
    virtual double advance(double dt) = 0;
    // Called when the action is taken off its target before it finished.
    virtual void stop() { m_target = nullptr; }
    [[nodiscard]] bool isDone() const { return m_done; }

    // A fresh copy, not started.
    [[nodiscard]] virtual Ptr<Action> clone() const = 0;
    [[nodiscard]] virtual double getDuration() const { return 0.0; }

    void setTag(int tag) { m_tag = tag; }
    [[nodiscard]] int getTag() const { return m_tag; }
    [[nodiscard]] Node* getTarget() const { return m_target; }

protected:
    Action() = default;
    void copyTagTo(Action& other) const { other.m_tag = m_tag; }

    Node* m_target = nullptr;
    bool m_done = false;
    int m_tag = kNoTag;

private:
    friend class ActionManager;
    friend class Node;
    // The action manager's frame in which the action was run; it first advances in the next one.
    // An action run on a node that has reached no stage yet waits for its first.
    static constexpr uint64_t kNotStarted = UINT64_MAX;
    uint64_t m_startFrame = 0;
};

// An action that lasts a time and moves through progress 0..1.
class IntervalAction : public Action {
public:
    void start(Node* target) override;
    double advance(double dt) override;
    [[nodiscard]] double getDuration() const override { return m_duration; }
    [[nodiscard]] double getElapsed() const { return m_elapsed; }

    // Sets the state for progress t in [0, 1].
    virtual void update(float t) {}

protected:
    explicit IntervalAction(double duration);

    double m_duration;
    double m_elapsed = 0.0;
};

// An action that happens at once, in the frame it is reached.
class InstantAction : public Action {
public:
    double advance(double dt) override;

protected:
    virtual void perform() = 0;
};

// --- intervals --------------------------------------------------------------------------------

class MoveTo : public IntervalAction {
public:
    MoveTo(double duration, Vec2 to);
    static Ptr<MoveTo> create(double duration, Vec2 to) { return make<MoveTo>(duration, to); }
    void start(Node* target) override;
    void update(float t) override;
    [[nodiscard]] Ptr<Action> clone() const override;

private:
    Vec2 m_from;
    Vec2 m_to;
};

class MoveBy : public IntervalAction {
public:
    MoveBy(double duration, Vec2 delta);
    static Ptr<MoveBy> create(double duration, Vec2 delta) { return make<MoveBy>(duration, delta); }
    void start(Node* target) override;
    void update(float t) override;
    [[nodiscard]] Ptr<Action> clone() const override;

private:
    Vec2 m_from;
    Vec2 m_delta;
};

class ScaleTo : public IntervalAction {
public:
    ScaleTo(double duration, float scale);
    ScaleTo(double duration, float sx, float sy);
    static Ptr<ScaleTo> create(double duration, float scale) { return make<ScaleTo>(duration, scale); }
    void start(Node* target) override;
    void update(float t) override;
    [[nodiscard]] Ptr<Action> clone() const override;

private:
    float m_fromX = 1, m_fromY = 1;
    float m_toX, m_toY;
};

class FadeTo : public IntervalAction {
public:
    FadeTo(double duration, uint8_t opacity);
    static Ptr<FadeTo> create(double duration, uint8_t opacity) { return make<FadeTo>(duration, opacity); }
    void start(Node* target) override;
    void update(float t) override;
    [[nodiscard]] Ptr<Action> clone() const override;

protected:
    uint8_t m_from = 255;
    uint8_t m_to;
};

// Fades to full opacity from wherever the node stands.
class FadeIn : public FadeTo {
public:
    explicit FadeIn(double duration) : FadeTo(duration, 255) {}
    static Ptr<FadeIn> create(double duration) { return make<FadeIn>(duration); }
    [[nodiscard]] Ptr<Action> clone() const override;
};

class FadeOut : public FadeTo {
public:
    explicit FadeOut(double duration) : FadeTo(duration, 0) {}
    static Ptr<FadeOut> create(double duration) { return make<FadeOut>(duration); }
    [[nodiscard]] Ptr<Action> clone() const override;
};

class TintTo : public IntervalAction {
public:
    TintTo(double duration, Color3B to);
    static Ptr<TintTo> create(double duration, Color3B to) { return make<TintTo>(duration, to); }
    void start(Node* target) override;
    void update(float t) override;
    [[nodiscard]] Ptr<Action> clone() const override;

private:
    Color3B m_from;
    Color3B m_to;
};

class Delay : public IntervalAction {
public:
    explicit Delay(double duration) : IntervalAction(duration) {}
    static Ptr<Delay> create(double duration) { return make<Delay>(duration); }
    [[nodiscard]] Ptr<Action> clone() const override;
};

// --- composition ------------------------------------------------------------------------------

// Runs its steps one after the other.
class Sequence : public Action {
public:
    explicit Sequence(std::vector<Ptr<Action>> steps);
    static Ptr<Sequence> create(std::initializer_list<Ptr<Action>> steps)
    {
        return make<Sequence>(std::vector<Ptr<Action>>(steps));
    }
    void start(Node* target) override;
    double advance(double dt) override;
    void stop() override;
    [[nodiscard]] Ptr<Action> clone() const override;
    [[nodiscard]] double getDuration() const override;

private:
    std::vector<Ptr<Action>> m_steps;
    size_t m_current = 0;
};

// Runs its members side by side; finishes with the longest.
class Spawn : public Action {
public:
    explicit Spawn(std::vector<Ptr<Action>> members);
    static Ptr<Spawn> create(std::initializer_list<Ptr<Action>> members)
    {
        return make<Spawn>(std::vector<Ptr<Action>>(members));
    }
    void start(Node* target) override;
    double advance(double dt) override;
    void stop() override;
    [[nodiscard]] Ptr<Action> clone() const override;
    [[nodiscard]] double getDuration() const override;

private:
    std::vector<Ptr<Action>> m_members;
};

// Runs its inner action `times` times.
class Repeat : public Action {
public:
    Repeat(Ptr<Action> inner, unsigned times);
    static Ptr<Repeat> create(Ptr<Action> inner, unsigned times)
    {
        return make<Repeat>(std::move(inner), times);
    }
    void start(Node* target) override;
    double advance(double dt) override;
    void stop() override;
    [[nodiscard]] Ptr<Action> clone() const override;
    [[nodiscard]] double getDuration() const override;

private:
    Ptr<Action> m_inner;
    unsigned m_times;
    unsigned m_count = 0;
};

// Runs its inner action again and again until stopped. An inner action that takes no time runs
// once per frame.
class RepeatForever : public Action {
public:
    explicit RepeatForever(Ptr<Action> inner);
    static Ptr<RepeatForever> create(Ptr<Action> inner) { return make<RepeatForever>(std::move(inner)); }
    void start(Node* target) override;
    double advance(double dt) override;
    void stop() override;
    [[nodiscard]] Ptr<Action> clone() const override;

private:
    Ptr<Action> m_inner;
};

// Eases the time of its inner action: slow at both ends, quicker in the middle. `rate` is the
// power of the curve (2 is quadratic).
class EaseInOut : public Action {
public:
    EaseInOut(Ptr<Action> inner, float rate);
    static Ptr<EaseInOut> create(Ptr<Action> inner, float rate)
    {
        return make<EaseInOut>(std::move(inner), rate);
    }
    void start(Node* target) override;
    double advance(double dt) override;
    void stop() override;
    [[nodiscard]] Ptr<Action> clone() const override;
    [[nodiscard]] double getDuration() const override { return m_inner->getDuration(); }

    // The eased progress for linear progress t in [0, 1].
    [[nodiscard]] static float ease(float t, float rate);

private:
    Ptr<Action> m_inner;
    float m_rate;
    double m_elapsed = 0.0;
    double m_innerElapsed = 0.0;
};

// --- instants ---------------------------------------------------------------------------------

class Call : public InstantAction {
public:
    explicit Call(std::function<void()> fn) : m_fn(std::move(fn)) {}
    static Ptr<Call> create(std::function<void()> fn) { return make<Call>(std::move(fn)); }
    [[nodiscard]] Ptr<Action> clone() const override;

protected:
    void perform() override;

private:
    std::function<void()> m_fn;
};

class Show : public InstantAction {
public:
    static Ptr<Show> create() { return make<Show>(); }
    [[nodiscard]] Ptr<Action> clone() const override;

protected:
    void perform() override;
};

class Hide : public InstantAction {
public:
    static Ptr<Hide> create() { return make<Hide>(); }
    [[nodiscard]] Ptr<Action> clone() const override;

protected:
    void perform() override;
};

// Removes the target from its parent (with cleanup).
class RemoveSelf : public InstantAction {
public:
    static Ptr<RemoveSelf> create() { return make<RemoveSelf>(); }
    [[nodiscard]] Ptr<Action> clone() const override;

protected:
    void perform() override;
};

} // namespace zen
