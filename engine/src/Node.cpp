/*
 * Keeps the scene tree and derives draw order, transforms, displayed opacity and colour, and the
 * enter and exit calls from it. A node's actions, timers and listeners are registered with one
 * stage, m_home, which may differ from m_stage, the stage its tree stands in now. Before a first
 * stage is reached, timers and listeners wait in m_waiting and actions in m_actions; settleAt
 * hands them over. Order matters in insertChild and detachChild: the stage is bound before a child
 * enters and released after it has left. Enter, exit and transition calls walk copies of the child
 * list, since callbacks may change it.
 */
#include "engine/Node.h"

#include "engine/Action.h"
#include "engine/Input.h"
#include "engine/Renderer.h"
#include "engine/Stage.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zen {

namespace {

// Insertion order across all nodes, so that equal z keeps the order children were added in.
uint64_t g_arrival = 0;

// Multiplies two values as fractions of 255, rounding to nearest: 100 and 130 give (13000 + 127) /
// 255 = 51, where plain division would give 50. 255 leaves the other value unchanged and 0 gives
// 0.
uint8_t mulOpacity(uint8_t a, uint8_t b)
{
    return static_cast<uint8_t>((static_cast<unsigned>(a) * b + 127) / 255);
}

Color3B mulColor(Color3B a, Color3B b)
{
    return {mulOpacity(a.r, b.r), mulOpacity(a.g, b.g), mulOpacity(a.b, b.b)};
}

} // namespace

// What a node that has reached no stage yet keeps for the first one it reaches (its actions wait
// in m_actions, as they always do).
struct Node::Waiting {
    // Holds the arguments of Scheduler::add until there is a scheduler to give them to. addTimer
    // keeps at most one entry per key.
    struct Timer {
        std::string key;
        std::function<void(float)> fn;
        float interval;
        bool once;
    };
    std::vector<Timer> timers;
    std::vector<Ptr<TouchListener>> touch;
    std::vector<Ptr<KeyListener>> keys;
};

Node::Node() = default;

Node::~Node()
{
    for (Ptr<Node>& child : m_children) {
        // A child may outlive its parent if someone else holds it, so its bare parent pointer has
        // to be cleared.
        child->m_parent = nullptr;
    }
    for (Ptr<Action>& action : m_actions) {
        if (action) {
            action->stop();
        }
    }
    // Without a home nothing was registered with a stage, so there is nothing to take back.
    if (m_home == nullptr) {
        return;
    }
    m_home->m_residents.erase(this);
    m_home->getActionManager().removeTarget(this);
    // The count and the listener flag below spare the many nodes that use neither a search through
    // the stage's lists.
    if (m_scheduleCount > 0) {
        m_home->getScheduler().removeAll(this);
    }
    if (m_hasListeners) {
        m_home->getInputDispatcher().removeListenersFor(this);
    }
}

// --- the stage --------------------------------------------------------------------------------

void Node::bindStage(Stage* stage)
{
    // Null clears m_stage but not m_home: a node taken out of the tree stays registered with its
    // last stage, so it can be put back with its timers and listeners intact.
    m_stage = stage;
    if (stage != nullptr) {
        if (m_fillsDesignArea) {
            setContentSize(stage->getDesignAreaSize());
            // setContentSize has just cleared the flag, as it does for a size set by hand, so it
            // is set again for the next stage.
            m_fillsDesignArea = true;
        }
        settleAt(*stage);
    }
    for (Ptr<Node>& child : m_children) {
        child->bindStage(stage);
    }
}

// Claims the current stage as home on first use, so nodes that register nothing stay out of
// m_residents. Returns null while no stage has been reached; callers then use m_waiting.
Stage* Node::home()
{
    if (m_home == nullptr && m_stage != nullptr) {
        m_home = m_stage;
        m_home->m_residents.insert(this);
    }
    return m_home;
}

// Gives a homeless node its home when a listener is added directly at the dispatcher. A node that
// has one keeps it; changing homes is left to settleAt.
void Node::takeHome(Stage& stage)
{
    if (m_home == nullptr) {
        m_home = &stage;
        stage.m_residents.insert(this);
    }
}

// Makes `stage` the node's home. Depending on the state it does nothing, moves registrations over
// from an old home, or hands over what has been waiting since before the first stage.
void Node::settleAt(Stage& stage)
{
    if (m_home == &stage) {
        return;
    }
    if (m_home == nullptr && m_actions.empty() && !m_waiting) {
        return; // nothing to hand over; the stage is taken on first use
    }
    if (m_home != nullptr) {
        // From another stage: what runs there moves over, in its order.
        Stage& old = *m_home;
        // Everything is taken out of the old stage before m_home changes, because afterwards the
        // node has no way back to it and ~Node would unregister from the new stage alone.
        old.getActionManager().removeTarget(this);
        std::vector<Scheduler::Entry> timers = old.getScheduler().takeAll(this);
        auto [touch, keys] = old.getInputDispatcher().takeListenersFor(this);
        old.m_residents.erase(this);
        m_home = &stage;
        stage.getScheduler().adopt(std::move(timers));
        for (Ptr<TouchListener>& l : touch) {
            stage.getInputDispatcher().addTouchListener(l.get(), this);
        }
        for (Ptr<KeyListener>& l : keys) {
            stage.getInputDispatcher().addKeyListener(l.get(), this);
        }
    }
    m_home = &stage;
    stage.m_residents.insert(this);
    ActionManager& manager = stage.getActionManager();
    // A negative slot means no action manager lists this node; runAction makes the same test so
    // that the node is added once.
    if (!m_actions.empty() && m_actionSlot < 0) {
        for (Ptr<Action>& action : m_actions) {
            // Actions begun before there was a stage are stamped with the current frame, so they
            // start now. The ones that already have a start frame keep it.
            if (action && action->m_startFrame == Action::kNotStarted) {
                action->m_startFrame = manager.currentFrame();
            }
        }
        manager.addTarget(this);
    }
    // Moved into a local first: m_waiting is empty from here on, and since m_home is set, new
    // timers and listeners go straight to the stage.
    if (std::unique_ptr<Waiting> waiting = std::move(m_waiting)) {
        for (Waiting::Timer& t : waiting->timers) {
            stage.getScheduler().add(this, std::move(t.fn), t.key, t.interval, t.once);
        }
        for (Ptr<TouchListener>& l : waiting->touch) {
            stage.getInputDispatcher().addTouchListener(l.get(), this);
        }
        for (Ptr<KeyListener>& l : waiting->keys) {
            stage.getInputDispatcher().addKeyListener(l.get(), this);
        }
    }
}

// Resets the node's side alone and calls nothing on the stage, so the caller has to deal with the
// registrations there. With the slot at -1, a later settleAt adds the actions to the new manager.
void Node::forgetHome()
{
    m_home = nullptr;
    m_actionSlot = -1;
    m_scheduleCount = 0;
    m_hasListeners = false;
}

// --- children ---------------------------------------------------------------------------------

void Node::addChild(RefArg<Node> child)
{
    // Without explicit values the child keeps the z and tag it already has. A null child passes
    // through with defaults and is ignored by insertChild.
    insertChild(child, child ? child->m_localZ : 0, child ? child->m_tag : kNoTag);
}

void Node::addChild(RefArg<Node> child, int localZOrder)
{
    insertChild(child, localZOrder, child ? child->m_tag : kNoTag);
}

void Node::addChild(RefArg<Node> child, int localZOrder, int tag)
{
    insertChild(child, localZOrder, tag);
}

void Node::insertChild(Node* child, int z, int tag)
{
    if (child == nullptr || child == this) {
        return;
    }
    if (child->m_parent != nullptr) {
        // Adding a node that already has a parent is a programming error; keep the tree sound.
        child->removeFromParent(false);
    }
    child->m_parent = this;
    child->m_localZ = z;
    child->m_tag = tag;
    // A fresh number on each insertion puts a re-added child in front of siblings with the same z.
    child->m_arrival = ++g_arrival;
    m_children.emplace_back(child);
    m_childrenDirty = true;
    // Displayed values are cached, so the child's subtree is recomputed for its new parent. When
    // the parent doesn't cascade, 255 and white pass the child's own values through unchanged.
    child->updateEffectiveOpacity(m_cascadeOpacity ? m_displayedOpacity : 255);
    child->updateEffectiveColor(m_cascadeColor ? m_displayedColor : Color3B::WHITE);
    // Bound before onEnter, so code run on entering already finds its stage.
    if (m_stage != nullptr) {
        child->bindStage(m_stage);
    }
    if (m_running) {
        child->onEnter();
        // The parent's transition is already over and won't be announced again, so a late child is
        // told at once.
        if (m_transitionFinished) {
            child->onTransitionInDone();
        }
    }
}

void Node::detachChild(size_t index, bool cleanup)
{
    // The list may hold the last reference, so the child is kept alive here until the method is
    // done.
    Ptr<Node> child = m_children[index];
    if (child->m_running) {
        // Exit and cleanup run while parent and stage are still set, so handlers can still reach
        // them.
        child->onExit();
    }
    if (cleanup) {
        child->cleanup();
    }
    child->m_parent = nullptr;
    child->bindStage(nullptr);
    // Find it again: onExit may have changed the list.
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it != m_children.end()) {
        m_children.erase(it);
    }
}

// Ignores null and nodes that are not direct children, which lets removeChildByTag pass on the
// result of a failed search.
void Node::removeChild(Node* child, bool cleanup)
{
    if (child == nullptr || child->m_parent != this) {
        return;
    }
    for (size_t i = 0; i < m_children.size(); ++i) {
        if (m_children[i].get() == child) {
            detachChild(i, cleanup);
            return;
        }
    }
}

void Node::removeChildByTag(int tag, bool cleanup)
{
    removeChild(getChildByTag(tag), cleanup);
}

void Node::removeAllChildren(bool cleanup)
{
    std::vector<Ptr<Node>> children;
    // Emptying the list first gives the callbacks a consistent parent: a child added from an
    // onExit goes into the new list and is not removed by this call.
    children.swap(m_children);
    for (Ptr<Node>& child : children) {
        if (child->m_running) {
            child->onExit();
        }
        if (cleanup) {
            child->cleanup();
        }
        child->m_parent = nullptr;
        child->bindStage(nullptr);
    }
}

void Node::removeFromParent(bool cleanup)
{
    if (m_parent != nullptr) {
        m_parent->removeChild(this, cleanup);
    }
}

// A node counts as being in its own tree. A null root gives false.
bool Node::isInTree(const Node* root) const
{
    for (const Node* n = this; n != nullptr; n = n->m_parent) {
        if (n == root) {
            return true;
        }
    }
    return false;
}

Node* Node::getChildByTag(int tag) const
{
    for (const Ptr<Node>& child : m_children) {
        if (child->m_tag == tag) {
            return child.get();
        }
    }
    return nullptr;
}

// Sorts on demand and returns the live list, not a copy, so adding or removing children while
// walking it invalidates the walk.
const std::vector<Ptr<Node>>& Node::getChildren() const
{
    sortChildren();
    return m_children;
}

// Orders by z, then by arrival, so z values 0, 0, -1 become -1, 0, 0 with the two zeros in the
// order they were added. The order is total, since arrival numbers differ between children.
void Node::sortChildren() const
{
    if (!m_childrenDirty) {
        return;
    }
    // Children are nearly always in order already; insertion sort is linear then.
    for (size_t i = 1; i < m_children.size(); ++i) {
        Ptr<Node> item = std::move(m_children[i]);
        size_t j = i;
        while (j > 0 && (m_children[j - 1]->m_localZ > item->m_localZ ||
                         (m_children[j - 1]->m_localZ == item->m_localZ &&
                          m_children[j - 1]->m_arrival > item->m_arrival))) {
            m_children[j] = std::move(m_children[j - 1]);
            --j;
        }
        m_children[j] = std::move(item);
    }
    m_childrenDirty = false;
}

void Node::setZOrder(int z)
{
    if (z == m_localZ) {
        return;
    }
    // The list is only marked, and sorted at its next use. The arrival number stays, so among
    // equal z the node goes by when it was added, not when its z changed.
    m_localZ = z;
    if (m_parent != nullptr) {
        m_parent->m_childrenDirty = true;
    }
}

// --- geometry ---------------------------------------------------------------------------------

void Node::setPosition(Vec2 p)
{
    m_position = p;
}
void Node::setAnchorPoint(Vec2 anchor)
{
    m_anchor = anchor;
}
void Node::setContentSize(Size size)
{
    // A size set by hand ends the following of the design area; bindStage turns the flag back on
    // after its own call.
    m_fillsDesignArea = false;
    m_contentSize = size;
}

void Node::setScale(float s)
{
    setScale(s, s);
}
void Node::setScale(float sx, float sy)
{
    m_scaleX = sx;
    m_scaleY = sy;
}
void Node::setScaleX(float sx)
{
    m_scaleX = sx;
}
void Node::setScaleY(float sy)
{
    m_scaleY = sy;
}
void Node::setRotation(float degrees)
{
    m_rotation = degrees;
}

AffineTransform Node::parentTransform() const
{
    // translate(position) * rotate * scale * translate(-anchor in points)
    float ax = m_anchor.x * m_contentSize.width;
    float ay = m_anchor.y * m_contentSize.height;
    float c = 1.0f;
    float s = 0.0f;
    // Skipping the trigonometry leaves exactly 1 and 0 for unrotated nodes, so no rounding creeps
    // into their positions.
    if (m_rotation != 0.0f) {
        // Clockwise on screen with y up.
        float radians = -m_rotation * std::numbers::pi_v<float> / 180.0f;
        c = std::cos(radians);
        s = std::sin(radians);
    }
    AffineTransform t;
    t.a = c * m_scaleX;
    t.b = s * m_scaleX;
    t.c = -s * m_scaleY;
    t.d = c * m_scaleY;
    // Places the anchor, not the corner, at m_position. With size 100 x 50, anchor 0.5, 0.5, scale
    // 2 and position 200, 100, the offset is 200 - 2 * 50 = 100 and 100 - 2 * 25 = 50, so the box
    // runs from 100, 50 to 300, 150 around the position.
    t.tx = m_position.x - (t.a * ax + t.c * ay);
    t.ty = m_position.y - (t.b * ax + t.d * ay);
    return t;
}

// Applies the node's own transform first, then each ancestor's outwards. Nothing is cached, so the
// result is always current, at a cost that grows with depth.
AffineTransform Node::worldTransform() const
{
    AffineTransform t = parentTransform();
    for (const Node* p = m_parent; p != nullptr; p = p->m_parent) {
        t = t.then(p->parentTransform());
    }
    return t;
}

AffineTransform Node::inverseWorldTransform() const
{
    return worldTransform().inverted();
}

Vec2 Node::worldToNode(Vec2 worldPoint) const
{
    return inverseWorldTransform().apply(worldPoint);
}

Vec2 Node::nodeToWorld(Vec2 nodePoint) const
{
    return worldTransform().apply(nodePoint);
}

// The box of the node's own content in its parent's coordinates. Children that stick out are not
// included.
Rect Node::getBoundingBox() const
{
    return parentTransform().apply(Rect{0, 0, m_contentSize.width, m_contentSize.height});
}

Rect Node::getWorldBoundingBox() const
{
    return worldTransform().apply(Rect{0, 0, m_contentSize.width, m_contentSize.height});
}

// --- appearance -------------------------------------------------------------------------------

bool Node::isVisibleInTree() const
{
    for (const Node* n = this; n != nullptr; n = n->m_parent) {
        if (!n->m_visible) {
            return false;
        }
    }
    return true;
}

// Combines the own opacity with the parent's cached displayed one, so no walk to the root is
// needed: 128 under a parent displayed at 128 gives 64.
void Node::setOpacity(uint8_t opacity)
{
    m_opacity = opacity;
    uint8_t parentOpacity = 255;
    if (m_parent != nullptr && m_parent->m_cascadeOpacity) {
        parentOpacity = m_parent->m_displayedOpacity;
    }
    updateEffectiveOpacity(parentOpacity);
}

void Node::updateEffectiveOpacity(uint8_t parentOpacity)
{
    m_displayedOpacity = mulOpacity(m_opacity, parentOpacity);
    // Without cascading the recursion can stop, because the children's values were worked out
    // against 255 and don't depend on this node.
    if (m_cascadeOpacity) {
        for (Ptr<Node>& child : m_children) {
            child->updateEffectiveOpacity(m_displayedOpacity);
        }
    }
}

void Node::setOpacityCascades(bool enabled)
{
    if (m_cascadeOpacity == enabled) {
        return;
    }
    m_cascadeOpacity = enabled;
    // The children's cached values rest on the old setting, so they are recomputed either way; 255
    // takes this node's share out again.
    uint8_t passed = enabled ? m_displayedOpacity : 255;
    for (Ptr<Node>& child : m_children) {
        child->updateEffectiveOpacity(passed);
    }
}

void Node::setColor(Color3B color)
{
    m_color = color;
    // White is the neutral value, as 255 is for opacity: it leaves the node's own colour as it is.
    Color3B parentColor = Color3B::WHITE;
    if (m_parent != nullptr && m_parent->m_cascadeColor) {
        parentColor = m_parent->m_displayedColor;
    }
    updateEffectiveColor(parentColor);
}

void Node::updateEffectiveColor(Color3B parentColor)
{
    m_displayedColor = mulColor(m_color, parentColor);
    if (m_cascadeColor) {
        for (Ptr<Node>& child : m_children) {
            child->updateEffectiveColor(m_displayedColor);
        }
    }
}

void Node::setColorCascades(bool enabled)
{
    if (m_cascadeColor == enabled) {
        return;
    }
    m_cascadeColor = enabled;
    Color3B passed = enabled ? m_displayedColor : Color3B::WHITE;
    for (Ptr<Node>& child : m_children) {
        child->updateEffectiveColor(passed);
    }
}

// --- drawing ----------------------------------------------------------------------------------

void Node::visit(Renderer& renderer, const AffineTransform& parent)
{
    if (!m_visible) {
        return;
    }
    AffineTransform world = parentTransform().then(parent);
    sortChildren();
    // One index runs through both loops: the sorted list splits at the first child with z 0 or
    // more, so negative children are drawn behind the node and the others over it.
    size_t i = 0;
    // Hold the children: a draw must not be able to free the list under us.
    for (; i < m_children.size() && m_children[i]->m_localZ < 0; ++i) {
        Ptr<Node> child = m_children[i];
        child->visit(renderer, world);
    }
    draw(renderer, world);
    for (; i < m_children.size(); ++i) {
        Ptr<Node> child = m_children[i];
        child->visit(renderer, world);
    }
}

// --- lifecycle --------------------------------------------------------------------------------

void Node::onEnter()
{
    // Set before the children are walked: a child added by a handler meanwhile is entered by
    // insertChild, as it is missing from the copy below.
    m_running = true;
    m_transitionFinished = false;
    sortChildren();
    std::vector<Ptr<Node>> children = m_children;
    for (Ptr<Node>& child : children) {
        // An earlier child's onEnter may have removed this one or caused it to enter already, so
        // both are tested again.
        if (child->m_parent == this && !child->m_running) {
            child->onEnter();
        }
    }
}

void Node::onExit()
{
    // Cleared first, so that a child added while leaving is not entered.
    m_running = false;
    m_transitionFinished = false;
    std::vector<Ptr<Node>> children = m_children;
    for (Ptr<Node>& child : children) {
        if (child->m_parent == this && child->m_running) {
            child->onExit();
        }
    }
}

void Node::onTransitionInDone()
{
    // Set before the walk, so a child added by a handler is told through insertChild instead.
    m_transitionFinished = true;
    std::vector<Ptr<Node>> children = m_children;
    for (Ptr<Node>& child : children) {
        if (child->m_parent == this) {
            child->onTransitionInDone();
        }
    }
}

void Node::onTransitionOutStart()
{
    std::vector<Ptr<Node>> children = m_children;
    for (Ptr<Node>& child : children) {
        if (child->m_parent == this) {
            child->onTransitionOutStart();
        }
    }
}

void Node::pause()
{
    m_paused = true;
}
void Node::resume()
{
    m_paused = false;
}

// --- actions ----------------------------------------------------------------------------------

Action* Node::runAction(RefArg<Action> action)
{
    if (action == nullptr) {
        return nullptr;
    }
    // Holds a reference across start(), before m_actions has its own.
    Ptr<Action> held(action);
    if (action->getTarget() != nullptr) {
        // An action object runs on one node at a time.
        return action;
    }
    action->start(this);
    m_actions.push_back(held);
    Stage* stage = home();
    if (stage == nullptr) {
        // The mark tells settleAt to set the start frame on arrival, so time spent without a stage
        // doesn't count.
        action->m_startFrame = Action::kNotStarted; // set when the node reaches a stage
        return action;
    }
    ActionManager& manager = stage->getActionManager();
    action->m_startFrame = manager.currentFrame();
    if (m_actionSlot < 0) {
        manager.addTarget(this);
    }
    return action;
}

void Node::stopAction(Action* action)
{
    for (Ptr<Action>& a : m_actions) {
        if (a && a.get() == action) {
            a->stop();
            // The slot is emptied and left for compact to take out, which is why the other loops
            // over m_actions test for null.
            a = nullptr;
            m_actionsDirty = true;
            ActionManager::compact(this);
            return;
        }
    }
}

void Node::stopAllActions()
{
    for (Ptr<Action>& a : m_actions) {
        if (a) {
            a->stop();
            a = nullptr;
            m_actionsDirty = true;
        }
    }
    // Called once after the loop, as closing gaps inside it could shift the list under the
    // iteration.
    ActionManager::compact(this);
}

void Node::stopActionByTag(int tag)
{
    for (Ptr<Action>& a : m_actions) {
        if (a && a->getTag() == tag) {
            // Returning at once matters: stopAction may compact the list, which would leave the
            // loop's iterator invalid.
            stopAction(a.get());
            return;
        }
    }
}

void Node::stopAllActionsByTag(int tag)
{
    for (Ptr<Action>& a : m_actions) {
        if (a && a->getTag() == tag) {
            a->stop();
            a = nullptr;
            m_actionsDirty = true;
        }
    }
    ActionManager::compact(this);
}

Action* Node::getActionByTag(int tag) const
{
    for (const Ptr<Action>& a : m_actions) {
        // Finished actions can still sit in the list until it is compacted; here and in the counts
        // below they are treated as gone.
        if (a && !a->isDone() && a->getTag() == tag) {
            return a.get();
        }
    }
    return nullptr;
}

int Node::countActions() const
{
    int n = 0;
    for (const Ptr<Action>& a : m_actions) {
        n += (a && !a->isDone()) ? 1 : 0;
    }
    return n;
}

int Node::countActionsWithTag(int tag) const
{
    int n = 0;
    for (const Ptr<Action>& a : m_actions) {
        n += (a && !a->isDone() && a->getTag() == tag) ? 1 : 0;
    }
    return n;
}

// --- updates ----------------------------------------------------------------------------------

void Node::scheduleFrameUpdate()
{
    // Uses the ordinary timers under the key "update", so another timer should not share that key.
    // The bare `this` is sound because ~Node removes the node's timers.
    schedule([this](float dt) { update(dt); }, "update", 0.0f);
}

void Node::unscheduleFrameUpdate()
{
    unschedule("update");
}

void Node::schedule(std::function<void(float)> fn, const std::string& key, float interval)
{
    addTimer(std::move(fn), key, interval, false);
}

void Node::scheduleOnce(std::function<void(float)> fn, const std::string& key, float delay)
{
    addTimer(std::move(fn), key, delay, true);
}

void Node::addTimer(std::function<void(float)> fn, const std::string& key, float interval, bool once)
{
    // With a stage the scheduler takes the timer directly; otherwise it waits in m_waiting until
    // settleAt.
    if (Stage* stage = home()) {
        stage->getScheduler().add(this, std::move(fn), key, interval, once);
        return;
    }
    if (!m_waiting) {
        m_waiting = std::make_unique<Waiting>();
    }
    auto& timers = m_waiting->timers;
    // A key names one timer, so scheduling it again replaces function, interval and kind in place.
    auto same = std::find_if(timers.begin(), timers.end(), [&](const Waiting::Timer& t) { return t.key == key; });
    if (same != timers.end()) {
        *same = Waiting::Timer{key, std::move(fn), interval, once};
    } else {
        timers.push_back(Waiting::Timer{key, std::move(fn), interval, once});
    }
}

void Node::unschedule(const std::string& key)
{
    if (Stage* stage = home()) {
        stage->getScheduler().remove(this, key);
    } else if (m_waiting) {
        std::erase_if(m_waiting->timers, [&](const Waiting::Timer& t) { return t.key == key; });
    }
}

void Node::unscheduleAll()
{
    // Reads m_home instead of calling home(), since clearing timers is no reason to claim a stage.
    if (m_home != nullptr && m_scheduleCount > 0) {
        m_home->getScheduler().removeAll(this);
    }
    if (m_waiting) {
        m_waiting->timers.clear();
    }
}

bool Node::isScheduled(const std::string& key) const
{
    if (m_home != nullptr) {
        return m_home->getScheduler().has(this, key);
    }
    return m_waiting && std::any_of(m_waiting->timers.begin(), m_waiting->timers.end(),
                                    [&](const Waiting::Timer& t) { return t.key == key; });
}

void Node::addTouchListener(RefArg<TouchListener> listener)
{
    if (Stage* stage = home()) {
        stage->getInputDispatcher().addTouchListener(listener, this);
    } else if (listener != nullptr) {
        // Taking it out first keeps a listener from waiting twice and moves it to the end, as
        // adding it again at the dispatcher does.
        removeListener(listener.get());
        if (!m_waiting) {
            m_waiting = std::make_unique<Waiting>();
        }
        m_waiting->touch.emplace_back(listener.get());
    }
}

void Node::addKeyListener(RefArg<KeyListener> listener)
{
    if (Stage* stage = home()) {
        stage->getInputDispatcher().addKeyListener(listener, this);
    } else if (listener != nullptr) {
        removeListener(listener.get());
        if (!m_waiting) {
            m_waiting = std::make_unique<Waiting>();
        }
        m_waiting->keys.emplace_back(listener.get());
    }
}

void Node::removeListener(const Ref* listener)
{
    if (Stage* stage = home()) {
        stage->getInputDispatcher().removeListener(listener);
    }
    // Checked in addition to the stage, because a node without one has its listeners here.
    if (m_waiting) {
        std::erase_if(m_waiting->touch, [&](const auto& l) { return l.get() == listener; });
        std::erase_if(m_waiting->keys, [&](const auto& l) { return l.get() == listener; });
    }
}

// Stops actions and timers in the whole subtree but leaves listeners registered. Removing a child
// without cleanup skips this, so its actions and timers are kept.
void Node::cleanup()
{
    stopAllActions();
    unscheduleAll();
    for (Ptr<Node>& child : m_children) {
        child->cleanup();
    }
}

} // namespace zen
