/*
 * Applies timed and instant changes to a node. start() binds an action to its target and resets
 * its progress; advance(dt) spends frame time and returns the seconds it did not need. Sequence
 * and Repeat feed that remainder to the next step or run, so a chain does not drift by a fraction
 * of a frame at each joint. Interval actions turn elapsed time into a fraction from 0 to 1 and
 * hand it to update(). Callbacks can stop an action from within its own advance(), so containers
 * read a null m_target after advancing a child as "stopped".
 */
#include "engine/Action.h"

#include "engine/Node.h"

#include <algorithm>
#include <cmath>

namespace zen {

namespace {

// Frame times are sums of float dt values; treat a time within this of the end as the end, so
// that 24 frames of 1/60 s finish a 0.4 s action.
constexpr double kTimeSlack = 1e-6;

uint8_t lerpByte(uint8_t a, uint8_t b, float t)
{
    float v = static_cast<float>(a) + (static_cast<float>(b) - static_cast<float>(a)) * t;
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// The constructors used by clone() take no tag, so it is carried over here.
template <typename T> Ptr<Action> withTag(Ptr<T> copy, const Action& from)
{
    copy->setTag(from.getTag());
    return copy;
}

// Copies deeply, so that each clone keeps its own progress. Entries must not be null; the Sequence
// and Spawn constructors see to that.
std::vector<Ptr<Action>> cloneAll(const std::vector<Ptr<Action>>& actions)
{
    std::vector<Ptr<Action>> copies;
    copies.reserve(actions.size());
    for (const Ptr<Action>& a : actions) {
        copies.push_back(a->clone());
    }
    return copies;
}

} // namespace

// Clearing m_done lets one object run again after it has finished, which Repeat and RepeatForever
// rely on.
void Action::start(Node* target)
{
    m_target = target;
    m_done = false;
}

// --- IntervalAction ---------------------------------------------------------------------------

IntervalAction::IntervalAction(double duration) : m_duration(std::max(0.0, duration)) {}

void IntervalAction::start(Node* target)
{
    Action::start(target);
    m_elapsed = 0.0;
}

double IntervalAction::advance(double dt)
{
    if (m_done) {
        return dt;
    }
    m_elapsed += dt;
    if (m_elapsed + kTimeSlack >= m_duration) {
        double left = std::max(0.0, m_elapsed - m_duration);
        m_elapsed = m_duration;
        m_done = true;
        // Passes exactly 1 so that the target lands on the end value whatever the rounding of the
        // elapsed time.
        update(1.0f);
        return left;
    }
    update(static_cast<float>(m_elapsed / m_duration));
    return 0.0;
}

// Uses no time, so the whole dt goes back to the caller. m_done is set before perform(), so a
// nested advance() does not perform twice.
double InstantAction::advance(double dt)
{
    if (!m_done) {
        m_done = true;
        perform();
    }
    return dt;
}

// --- intervals --------------------------------------------------------------------------------

MoveTo::MoveTo(double duration, Vec2 to) : IntervalAction(duration), m_to(to) {}

// The starting point is read here and not at construction, so a move inside a sequence begins
// where the step before it left the node. The target must not be null.
void MoveTo::start(Node* target)
{
    IntervalAction::start(target);
    m_from = target->getPosition();
}

void MoveTo::update(float t)
{
    if (m_target) {
        m_target->setPosition(m_from + (m_to - m_from) * t);
    }
}

Ptr<Action> MoveTo::clone() const
{
    return withTag(make<MoveTo>(m_duration, m_to), *this);
}

MoveBy::MoveBy(double duration, Vec2 delta) : IntervalAction(duration), m_delta(delta) {}

void MoveBy::start(Node* target)
{
    IntervalAction::start(target);
    m_from = target->getPosition();
}

// Each position is computed from m_from, not from the previous frame, so rounding does not build
// up; a position set by other code meanwhile is overwritten.
void MoveBy::update(float t)
{
    if (m_target) {
        m_target->setPosition(m_from + m_delta * t);
    }
}

Ptr<Action> MoveBy::clone() const
{
    return withTag(make<MoveBy>(m_duration, m_delta), *this);
}

ScaleTo::ScaleTo(double duration, float scale) : IntervalAction(duration), m_toX(scale), m_toY(scale) {}
ScaleTo::ScaleTo(double duration, float sx, float sy) : IntervalAction(duration), m_toX(sx), m_toY(sy) {}

void ScaleTo::start(Node* target)
{
    IntervalAction::start(target);
    m_fromX = target->getScaleX();
    m_fromY = target->getScaleY();
}

void ScaleTo::update(float t)
{
    if (m_target) {
        m_target->setScale(m_fromX + (m_toX - m_fromX) * t, m_fromY + (m_toY - m_fromY) * t);
    }
}

Ptr<Action> ScaleTo::clone() const
{
    return withTag(make<ScaleTo>(m_duration, m_toX, m_toY), *this);
}

FadeTo::FadeTo(double duration, uint8_t opacity) : IntervalAction(duration), m_to(opacity) {}

void FadeTo::start(Node* target)
{
    IntervalAction::start(target);
    m_from = target->getOpacity();
}

void FadeTo::update(float t)
{
    if (m_target) {
        m_target->setOpacity(lerpByte(m_from, m_to, t));
    }
}

Ptr<Action> FadeTo::clone() const
{
    return withTag(make<FadeTo>(m_duration, m_to), *this);
}
Ptr<Action> FadeIn::clone() const
{
    return withTag(make<FadeIn>(m_duration), *this);
}
Ptr<Action> FadeOut::clone() const
{
    return withTag(make<FadeOut>(m_duration), *this);
}

TintTo::TintTo(double duration, Color3B to) : IntervalAction(duration), m_to(to) {}

void TintTo::start(Node* target)
{
    IntervalAction::start(target);
    m_from = target->getColor();
}

void TintTo::update(float t)
{
    if (m_target) {
        m_target->setColor(
            {lerpByte(m_from.r, m_to.r, t), lerpByte(m_from.g, m_to.g, t), lerpByte(m_from.b, m_to.b, t)});
    }
}

Ptr<Action> TintTo::clone() const
{
    return withTag(make<TintTo>(m_duration, m_to), *this);
}

Ptr<Action> Delay::clone() const
{
    return withTag(make<Delay>(m_duration), *this);
}

// --- Sequence ---------------------------------------------------------------------------------

Sequence::Sequence(std::vector<Ptr<Action>> steps) : m_steps(std::move(steps))
{
    // The loops below dereference steps without a check, so nulls are dropped once here.
    std::erase(m_steps, nullptr);
}

void Sequence::start(Node* target)
{
    Action::start(target);
    m_current = 0;
    if (!m_steps.empty()) {
        m_steps[0]->start(target);
    }
}

// Runs as many steps as dt covers. With steps of 0.1 and 0.2 s and a dt of 0.15, the first returns
// 0.05 and the second starts and advances by 0.05 in the same call. An empty sequence finishes at
// once and returns dt whole.
double Sequence::advance(double dt)
{
    if (m_done) {
        return dt;
    }
    // Hold ourselves: a step's callback may stop this sequence.
    Ptr<Action> self(this);
    while (m_current < m_steps.size()) {
        Action* step = m_steps[m_current].get();
        dt = step->advance(dt);
        if (m_target == nullptr) {
            // Stopped from inside a step.
            return 0.0;
        }
        if (!step->isDone()) {
            return 0.0;
        }
        step->stop();
        ++m_current;
        if (m_current < m_steps.size()) {
            // Started only after the previous step has ended, so that it reads the node's state as
            // that step left it.
            m_steps[m_current]->start(m_target);
        }
    }
    m_done = true;
    return dt;
}

// m_current equals the size once all steps are done, hence the bounds check; a step with no target
// is not running and needs no stop.
void Sequence::stop()
{
    if (m_current < m_steps.size() && m_steps[m_current]->getTarget() != nullptr) {
        m_steps[m_current]->stop();
    }
    Action::stop();
}

Ptr<Action> Sequence::clone() const
{
    return withTag(make<Sequence>(cloneAll(m_steps)), *this);
}

double Sequence::getDuration() const
{
    double total = 0.0;
    for (const Ptr<Action>& s : m_steps) {
        total += s->getDuration();
    }
    return total;
}

// --- Spawn ------------------------------------------------------------------------------------

Spawn::Spawn(std::vector<Ptr<Action>> members) : m_members(std::move(members))
{
    std::erase(m_members, nullptr);
}

void Spawn::start(Node* target)
{
    Action::start(target);
    for (Ptr<Action>& m : m_members) {
        m->start(target);
    }
}

// Gives every unfinished member the same dt. Members of 0.1 and 0.3 s given 0.5 return 0.4 and
// 0.2, and the spawn returns 0.2. Members that finished in an earlier frame are skipped and have
// no say in the remainder.
double Spawn::advance(double dt)
{
    if (m_done) {
        return dt;
    }
    Ptr<Action> self(this);
    double left = dt;
    bool allDone = true;
    for (Ptr<Action>& m : m_members) {
        if (m->isDone()) {
            continue;
        }
        double l = m->advance(dt);
        // A member's callback stopped the whole spawn, so the remaining members must not be
        // advanced.
        if (m_target == nullptr) {
            return 0.0;
        }
        if (m->isDone()) {
            m->stop();
            // What is left over is what the longest member did not use.
            left = std::min(left, l);
        } else {
            allDone = false;
        }
    }
    if (!allDone) {
        return 0.0;
    }
    m_done = true;
    return left;
}

void Spawn::stop()
{
    for (Ptr<Action>& m : m_members) {
        if (m->getTarget() != nullptr) {
            m->stop();
        }
    }
    Action::stop();
}

Ptr<Action> Spawn::clone() const
{
    return withTag(make<Spawn>(cloneAll(m_members)), *this);
}

double Spawn::getDuration() const
{
    double longest = 0.0;
    for (const Ptr<Action>& m : m_members) {
        longest = std::max(longest, m->getDuration());
    }
    return longest;
}

// --- Repeat -----------------------------------------------------------------------------------

Repeat::Repeat(Ptr<Action> inner, unsigned times) : m_inner(std::move(inner)), m_times(times) {}

// With no inner action or zero times nothing starts, and the first advance() finishes at once.
void Repeat::start(Node* target)
{
    Action::start(target);
    m_count = 0;
    if (m_inner && m_times > 0) {
        m_inner->start(target);
    }
}

// An inner action of 0.2 s given 0.5 completes two runs and gets 0.1 s into the third. An inner
// action that uses no time performs all its remaining runs in this one call.
double Repeat::advance(double dt)
{
    if (m_done) {
        return dt;
    }
    Ptr<Action> self(this);
    while (m_inner && m_count < m_times) {
        dt = m_inner->advance(dt);
        if (m_target == nullptr || !m_inner->isDone()) {
            return 0.0;
        }
        m_inner->stop();
        ++m_count;
        if (m_count < m_times) {
            m_inner->start(m_target);
        }
    }
    m_done = true;
    return dt;
}

void Repeat::stop()
{
    if (m_inner && m_inner->getTarget() != nullptr) {
        m_inner->stop();
    }
    Action::stop();
}

Ptr<Action> Repeat::clone() const
{
    return withTag(make<Repeat>(m_inner ? m_inner->clone() : nullptr, m_times), *this);
}

double Repeat::getDuration() const
{
    return m_inner ? m_inner->getDuration() * m_times : 0.0;
}

// --- RepeatForever ----------------------------------------------------------------------------

RepeatForever::RepeatForever(Ptr<Action> inner) : m_inner(std::move(inner)) {}

void RepeatForever::start(Node* target)
{
    Action::start(target);
    if (m_inner) {
        m_inner->start(target);
    }
}

// Does not set m_done, so a sequence never gets past this step.
double RepeatForever::advance(double dt)
{
    if (!m_inner) {
        return 0.0;
    }
    Ptr<Action> self(this);
    while (true) {
        double left = m_inner->advance(dt);
        if (m_target == nullptr || !m_inner->isDone()) {
            return 0.0;
        }
        m_inner->stop();
        // Restarted before the time check, so that the inner action is ready for the next frame
        // even when the loop ends here.
        m_inner->start(m_target);
        // An inner action that used no time would spin here for ever: once per frame is enough.
        if (left >= dt || left <= 0.0) {
            return 0.0;
        }
        dt = left;
    }
}

void RepeatForever::stop()
{
    if (m_inner && m_inner->getTarget() != nullptr) {
        m_inner->stop();
    }
    Action::stop();
}

Ptr<Action> RepeatForever::clone() const
{
    return withTag(make<RepeatForever>(m_inner ? m_inner->clone() : nullptr), *this);
}

// --- EaseInOut --------------------------------------------------------------------------------

EaseInOut::EaseInOut(Ptr<Action> inner, float rate) : m_inner(std::move(inner)), m_rate(rate) {}

// Two mirrored power curves that meet at 0.5. With rate 2, t = 0.25 gives 0.125 and t = 0.75 gives
// 0.875.
float EaseInOut::ease(float t, float rate)
{
    t *= 2.0f;
    if (t < 1.0f) {
        return 0.5f * std::pow(t, rate);
    }
    return 1.0f - 0.5f * std::pow(2.0f - t, rate);
}

void EaseInOut::start(Node* target)
{
    Action::start(target);
    m_elapsed = 0.0;
    m_innerElapsed = 0.0;
    if (m_inner) {
        m_inner->start(target);
    }
}

// Feeds the inner action eased time instead of real time. For a 2 s inner action at rate 2, 0.5 s
// of real time is t = 0.25, eased to 0.125, so the inner action has been given 0.25 s in total.
// The end and the remainder are measured on the real clock, and a zero duration ends before the
// division.
double EaseInOut::advance(double dt)
{
    if (m_done) {
        return dt;
    }
    if (!m_inner) {
        m_done = true;
        return dt;
    }
    Ptr<Action> self(this);
    double duration = m_inner->getDuration();
    m_elapsed += dt;
    if (m_elapsed + kTimeSlack >= duration) {
        double left = std::max(0.0, m_elapsed - duration);
        // Drive the inner action to its end whatever its own bookkeeping says.
        m_inner->advance(duration - m_innerElapsed + 1.0);
        m_done = true;
        return left;
    }
    double eased = static_cast<double>(ease(static_cast<float>(m_elapsed / duration), m_rate)) * duration;
    // The curve is monotonic; guard anyway against a step backwards from rounding.
    double step = std::max(0.0, eased - m_innerElapsed);
    m_inner->advance(step);
    // Records what was actually passed on, so that the next step is only the difference.
    m_innerElapsed += step;
    return 0.0;
}

// Also ends the inner action after a normal finish, since advance() does not stop it.
void EaseInOut::stop()
{
    if (m_inner && m_inner->getTarget() != nullptr) {
        m_inner->stop();
    }
    Action::stop();
}

Ptr<Action> EaseInOut::clone() const
{
    return withTag(make<EaseInOut>(m_inner ? m_inner->clone() : nullptr, m_rate), *this);
}

// --- instants ---------------------------------------------------------------------------------

void Call::perform()
{
    if (m_fn) {
        // Copy: the call may stop this action and free it.
        auto fn = m_fn;
        fn();
    }
}

Ptr<Action> Call::clone() const
{
    return withTag(make<Call>(m_fn), *this);
}

void Show::perform()
{
    if (m_target) {
        m_target->setVisible(true);
    }
}

Ptr<Action> Show::clone() const
{
    return withTag(make<Show>(), *this);
}

void Hide::perform()
{
    if (m_target) {
        m_target->setVisible(false);
    }
}

Ptr<Action> Hide::clone() const
{
    return withTag(make<Hide>(), *this);
}

// Leaving the parent may release the node, so m_target is not touched after the call.
// ActionManager::update holds its own reference meanwhile.
void RemoveSelf::perform()
{
    if (m_target) {
        m_target->removeFromParent(true);
    }
}

Ptr<Action> RemoveSelf::clone() const
{
    return withTag(make<RemoveSelf>(), *this);
}

} // namespace zen
