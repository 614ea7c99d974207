/*
 * Collects raw input in a queue and hands it out when dispatchQueued runs: touches in batches and
 * keys one by one to listeners on nodes, wheel turns to overlays, text to the focused target.
 * Overlays are asked first and can claim a touch or key for a tree of their own. A dispatch into a
 * tree gathers the shown nodes front to back, takes a snapshot of their listeners and tests each
 * again just before its call, because handlers may change both tree and lists. Registering a
 * listener also ties its node to the owning stage, so that the node can unregister itself when it
 * dies.
 */
#include "engine/Input.h"

#include "engine/Node.h"
#include "engine/Overlay.h"
#include "engine/Platform.h"
#include "engine/Stage.h"
#include "engine/View.h"

#include <algorithm>

namespace zen {

// The dispatcher points at its target without keeping it alive, so a target that dies while
// focused has to take itself out here, or later text would go to a destroyed object.
TextInputTarget::~TextInputTarget()
{
    if (m_focusedBy != nullptr && m_focusedBy->getTextTarget() == this) {
        // Gone for good: nothing to tell it, only the keyboard to close.
        m_focusedBy->setTextTarget(nullptr);
    }
}

void InputDispatcher::addTouchListener(TouchListener* listener, Node* node)
{
    if (listener == nullptr || node == nullptr) {
        return;
    }
    // Taking the listener out first means adding it twice moves it: it ends up on the new node,
    // once, behind the listeners already in the list.
    removeListener(listener);
    listener->m_node = node;
    m_touch.emplace_back(listener);
    // removeListener does not clear this flag again, so it means "may have listeners". It lets a
    // tree walk and ~Node skip nodes that never had one.
    node->m_hasListeners = true;
    if (m_owner != nullptr) {
        // With a home stage, ~Node finds its way back to this dispatcher and removes the
        // listeners. Without it, m_node would be left pointing at a dead node.
        node->takeHome(*m_owner);
    }
}

void InputDispatcher::addKeyListener(KeyListener* listener, Node* node)
{
    if (listener == nullptr || node == nullptr) {
        return;
    }
    removeListener(listener);
    listener->m_node = node;
    m_keys.emplace_back(listener);
    node->m_hasListeners = true;
    if (m_owner != nullptr) {
        node->takeHome(*m_owner);
    }
}

// Takes the common base type so that one call serves both kinds of listener; the pointer is
// compared by address in both lists, and one found in neither changes nothing.
void InputDispatcher::removeListener(const Ref* listener)
{
    auto same = [listener](const auto& l) {
        if (l.get() != listener) {
            return false;
        }
        // A dispatch in progress may still hold this listener in its snapshot. The cleared link
        // makes stillListening turn it down there.
        l->m_node = nullptr;
        return true;
    };
    std::erase_if(m_touch, same);
    std::erase_if(m_keys, same);
}

void InputDispatcher::removeListenersFor(const Node* node)
{
    auto onNode = [node](const auto& l) {
        if (l->m_node != node) {
            return false;
        }
        l->m_node = nullptr;
        return true;
    };
    std::erase_if(m_touch, onNode);
    std::erase_if(m_keys, onNode);
}

std::pair<std::vector<Ptr<TouchListener>>, std::vector<Ptr<KeyListener>>>
InputDispatcher::takeListenersFor(const Node* node)
{
    // The copied Ptrs keep the listeners alive while removeListenersFor drops them from the lists.
    // They come back detached, in the order they were added, ready to be added to another
    // dispatcher.
    std::pair<std::vector<Ptr<TouchListener>>, std::vector<Ptr<KeyListener>>> taken;
    for (const auto& l : m_touch) {
        if (l->m_node == node) {
            taken.first.push_back(l);
        }
    }
    for (const auto& l : m_keys) {
        if (l->m_node == node) {
            taken.second.push_back(l);
        }
    }
    removeListenersFor(node);
    return taken;
}

void InputDispatcher::dispatchQueued(Node* root, Node* keyRoot, const View* view)
{
    if (m_queue.empty()) {
        return;
    }
    // Swapped out before any handler runs: input queued by a handler lands in the fresh m_queue
    // and waits for the next call, and the entries walked here stay put in memory.
    std::vector<QueuedInput> queue;
    queue.swap(m_queue);
    // Handlers may drop the last other reference to a root, so both are held until the queue is
    // done.
    Ptr<Node> holdRoot(root);
    Ptr<Node> holdKeyRoot(keyRoot);

    for (size_t i = 0; i < queue.size();) {
        if (const auto* touch = std::get_if<TouchInput>(&queue[i])) {
            // Touches of one phase that arrived together go out as one event.
            size_t end = i + 1;
            while (end < queue.size() && std::holds_alternative<TouchInput>(queue[end]) &&
                   std::get<TouchInput>(queue[end]).phase == touch->phase) {
                ++end;
            }
            // The phase change ends a batch: Moved, Moved, Ended goes out as one call with two
            // touches, then one call with a single touch.
            dispatchTouchBatch(root, view, queue, i, end);
            i = end;
            continue;
        }
        if (const auto* key = std::get_if<KeyInput>(&queue[i])) {
            Node* tree = keyRoot;
            // An overlay that takes the key redirects it to its own tree. If that tree is null the
            // key ends there, and the tree under keyRoot does not hear it.
            if (Overlay* taker = overlayTakingKey(key->code, key->pressed)) {
                tree = taker->inputTree();
            }
            if (tree != nullptr) {
                dispatchKey(tree, key->code, key->pressed);
            }
        } else if (const auto* wheel = std::get_if<WheelInput>(&queue[i])) {
            dispatchWheel(*wheel);
        } else if (m_textTarget != nullptr) {
            // The target is looked at anew for each entry, since an earlier handler may have moved
            // the focus. Without a target, text and deletions are dropped.
            if (const auto* text = std::get_if<TextInput>(&queue[i])) {
                if (text->composing) {
                    m_textTarget->setComposition(text->utf8);
                } else {
                    m_textTarget->insertText(text->utf8);
                }
            } else {
                m_textTarget->deleteBackward();
            }
        }
        ++i;
    }
}

// Out of line: inlined into its callers, GCC 12 reports the variant's moved-from members as
// maybe uninitialised.
void InputDispatcher::queue(QueuedInput input) { m_queue.push_back(std::move(input)); }

// Asks the overlays from the last in the list to the first and stops at the first that takes the
// touch, so later overlays shadow earlier ones. takeTouch may act on the touch as well as answer,
// so ask once per touch.
Overlay* InputDispatcher::overlayTaking(TouchPhase phase, int id, Vec2 framePixel) const
{
    if (m_overlays == nullptr) {
        return nullptr;
    }
    // A copy: an overlay may remove itself (or another) while it handles the touch.
    std::vector<Overlay*> overlays(*m_overlays);
    for (auto it = overlays.rbegin(); it != overlays.rend(); ++it) {
        if ((*it)->takeTouch(phase, id, framePixel)) {
            return *it;
        }
    }
    return nullptr;
}

// Same order and rule as overlayTaking, for keys; null means no overlay wants the key and it goes
// to the caller's default tree.
Overlay* InputDispatcher::overlayTakingKey(KeyCode code, bool pressed) const
{
    if (m_overlays == nullptr) {
        return nullptr;
    }
    std::vector<Overlay*> overlays(*m_overlays);
    for (auto it = overlays.rbegin(); it != overlays.rend(); ++it) {
        if ((*it)->takeKey(code, pressed)) {
            return *it;
        }
    }
    return nullptr;
}

void InputDispatcher::dispatchWheel(const WheelInput& wheel) const
{
    if (m_overlays == nullptr) {
        return;
    }
    std::vector<Overlay*> overlays(*m_overlays);
    // The work is done in the loop condition: overlays are offered the wheel from last to first
    // until one takes it. Node trees do not hear the wheel.
    for (auto it = overlays.rbegin(); it != overlays.rend() && !(*it)->takeWheel(wheel.framePixel, wheel.dy); ++it) {
    }
}

void InputDispatcher::dispatchTouchBatch(Node* root, const View* view, const std::vector<QueuedInput>& queue,
                                         size_t begin, size_t end)
{
    // The caller guarantees that the entries from begin up to end are touches of this one phase.
    TouchPhase phase = std::get<TouchInput>(queue[begin]).phase;
    // Each touch with the tree that hears it: the scene's, or an overlay's that took it.
    std::vector<std::pair<Node*, Touch*>> touches;
    // Ended and cancelled touches must outlive the handlers, which get pointers into
    // m_activeTouches, so their ids are noted here and the entries erased after the dispatch.
    std::vector<int> finished;
    for (size_t i = begin; i < end; ++i) {
        const auto& t = std::get<TouchInput>(queue[i]);
        // Overlays are asked in frame pixels while listeners get design coordinates, so a point is
        // converted for whichever side it is not already in. Without a view it is used as it came.
        Vec2 pixel = t.units == PointUnits::FramePixels || view == nullptr ? t.point : view->designToFrame(t.point);
        Node* target = root;
        if (Overlay* taker = overlayTaking(phase, t.id, pixel)) {
            target = taker->inputTree();
            if (target == nullptr) {
                continue; // the overlay handles the touch itself
            }
        }
        Vec2 p = t.units == PointUnits::Design || view == nullptr ? t.point : view->frameToDesign(t.point);
        // Touches are matched by id across calls. A move, end or cancel whose id is not active, as
        // after clear(), finds no entry and is dropped.
        auto it = std::find_if(m_activeTouches.begin(), m_activeTouches.end(),
                               [&](const std::unique_ptr<Touch>& a) { return a->getId() == t.id; });
        if (phase == TouchPhase::Began) {
            if (it != m_activeTouches.end()) {
                // A touch that begins under an id still in the list replaces the old entry, so its
                // start position is the new one.
                m_activeTouches.erase(it);
            }
            m_activeTouches.push_back(std::make_unique<Touch>(t.id, p));
            touches.emplace_back(target, m_activeTouches.back().get());
        } else if (it != m_activeTouches.end()) {
            (*it)->moveTo(p);
            touches.emplace_back(target, it->get());
            if (phase != TouchPhase::Moved) {
                finished.push_back(t.id);
            }
        }
    }
    // One event per tree that hears touches of this batch.
    while (!touches.empty()) {
        // Each round takes the tree of the last touch and gathers all touches for it in arrival
        // order. With touches for scene, overlay, scene, the scene gets one event with two
        // touches, then the overlay one with its single touch.
        Node* tree = touches.back().first;
        std::vector<Touch*> batch;
        for (const auto& [node, touch] : touches) {
            if (node == tree) {
                batch.push_back(touch);
            }
        }
        // Erased even when the tree is null, otherwise the loop would not end.
        std::erase_if(touches, [tree](const auto& t) { return t.first == tree; });
        if (tree != nullptr) {
            dispatchTouches(tree, phase, batch);
        }
    }
    for (int id : finished) {
        std::erase_if(m_activeTouches, [&](const std::unique_ptr<Touch>& a) { return a->getId() == id; });
    }
}

namespace {

// Appends the nodes of the subtree that are shown (`shown` for `node` itself) and have listeners,
// front-most first.
void collect(Node* node, std::vector<Node*>& out, bool shown, bool (*listening)(const Node*))
{
    // A hidden node cuts off its whole subtree. A shown node that merely isn't listening is left
    // out below, but its children are still walked.
    if (!shown) {
        return;
    }
    const auto& children = node->getChildren();
    size_t i = children.size();
    // getChildren() returns the children sorted, so going backwards meets the front-most first.
    // This is the reverse of the order in Node::visit: children with z -1, 0 and 2 give 2, 0, the
    // node itself, then -1.
    for (; i > 0 && children[i - 1]->getZOrder() >= 0; --i) {
        collect(children[i - 1].get(), out, children[i - 1]->isVisible(), listening);
    }
    if (listening(node)) {
        out.push_back(node);
    }
    for (; i > 0; --i) {
        collect(children[i - 1].get(), out, children[i - 1]->isVisible(), listening);
    }
}

} // namespace

std::vector<Node*> InputDispatcher::listeningNodesInOrder(Node* root, bool rootShown) const
{
    std::vector<Node*> out;
    // With rootShown a hidden root is walked as if visible, which is how dispatchKey reaches a
    // tree that isn't drawn; hidden nodes below the root are still cut off.
    collect(root, out, rootShown || root->isVisible(),
            [](const Node* n) { return n->m_hasListeners && n->isActive(); });
    return out;
}

namespace {

// Whether the node and its ancestors are visible; `root` counts as visible when `rootShown`.
bool shownUnder(const Node* node, const Node* root, bool rootShown)
{
    // The walk goes on past `root` to the top of the tree, so a hidden ancestor above it also
    // makes the answer false.
    for (const Node* n = node; n != nullptr; n = n->getParent()) {
        if (!n->isVisible() && !(rootShown && n == root)) {
            return false;
        }
    }
    return true;
}

} // namespace

// The listeners of `list` on `nodes`, in the nodes' order and, on one node, in the order they
// were added; held: the snapshot a dispatch walks while handlers add or remove listeners and
// nodes. Linear in nodes and listeners: each node is stamped with its rank for this pass, and the
// listeners are placed by a counting sort on their node's rank.
template <class Listener>
std::vector<std::pair<Ptr<Listener>, Ptr<Node>>>
InputDispatcher::snapshot(const std::vector<Node*>& nodes, const std::vector<Ptr<Listener>>& list)
{
    // A new number makes the stamps of earlier passes stale at once, with no need to reset the
    // nodes.
    uint64_t pass = ++m_pass;
    for (size_t i = 0; i < nodes.size(); ++i) {
        nodes[i]->m_inputPass = pass;
        nodes[i]->m_inputRank = static_cast<uint32_t>(i);
    }
    std::vector<uint32_t> next(nodes.size() + 1, 0);
    size_t taken = 0;
    for (const Ptr<Listener>& l : list) {
        // m_node can be followed without a null test: it is set before a listener enters a list
        // and cleared as it leaves.
        if (l->m_node->m_inputPass == pass) {
            // Counting one place further on makes the running sum below turn counts into start
            // positions. Two listeners on rank 0, none on rank 1 and one on rank 2 give 0, 2, 0, 1
            // here and 0, 2, 2, 3 after summing, so rank 2 starts at index 2.
            ++next[l->m_node->m_inputRank + 1];
            ++taken;
        }
    }
    for (size_t i = 1; i < next.size(); ++i) {
        next[i] += next[i - 1];
    }
    std::vector<std::pair<Ptr<Listener>, Ptr<Node>>> order(taken);
    for (const Ptr<Listener>& l : list) {
        Node* node = l->m_node;
        if (node->m_inputPass == pass) {
            // The position advances after each use, so listeners of one node keep the order they
            // have in `list`.
            order[next[node->m_inputRank]++] = {l, Ptr<Node>(node)};
        }
    }
    return order;
}

// Whether a listener taken into the snapshot should still hear the event: still attached to its
// node, enabled, and the node active and shown.
template <class Listener>
bool InputDispatcher::stillListening(const Listener& listener, const Ptr<Node>& node, const Node* root,
                                     bool rootShown)
{
    // The snapshot's Ptr keeps the node alive, so comparing addresses cannot match a new node that
    // reuses the memory.
    return listener.m_node == node.get() && listener.isEnabled() && node->isActive() &&
           shownUnder(node.get(), root, rootShown);
}

void InputDispatcher::dispatchTouches(Node* root, TouchPhase phase, const std::vector<Touch*>& touches)
{
    InputEvent event;
    // Passing false means a hidden root hears no touches, unlike the keys in dispatchKey.
    for (auto& [listener, node] : snapshot(listeningNodesInOrder(root, false), m_touch)) {
        if (!stillListening(*listener, node, root, false)) {
            continue;
        }
        const TouchListener::Handler* handler = nullptr;
        switch (phase) {
        case TouchPhase::Began:
            handler = &listener->onTouchStart;
            break;
        case TouchPhase::Moved:
            handler = &listener->onTouchMove;
            break;
        case TouchPhase::Ended:
            handler = &listener->onTouchEnd;
            break;
        case TouchPhase::Cancelled:
            handler = &listener->onTouchCancel;
            break;
        }
        // A listener may leave a handler unset; it is then passed over and the event goes on to
        // the next.
        if (*handler) {
            (*handler)(touches, event);
        }
        // Stopping ends the walk for the rest of this tree, including later listeners on the same
        // node. Another tree in the batch has its own event and is not affected.
        if (event.isStopped()) {
            break;
        }
    }
}

void InputDispatcher::dispatchKey(Node* root, KeyCode code, bool pressed)
{
    InputEvent event;
    // Passing true lets a hidden root hear keys; the same value has to go to stillListening, or
    // what the snapshot took in would be turned down again.
    for (auto& [listener, node] : snapshot(listeningNodesInOrder(root, true), m_keys)) {
        if (!stillListening(*listener, node, root, true)) {
            continue;
        }
        const KeyListener::Handler& handler = pressed ? listener->onKeyPressed : listener->onKeyReleased;
        if (handler) {
            handler(code, event);
        }
        if (event.isStopped()) {
            break;
        }
    }
}

// Moves the keyboard focus; null gives it up. Setting the current target again does nothing, while
// switching from one target to another reports "active" once more.
void InputDispatcher::setTextTarget(TextInputTarget* target)
{
    TextInputTarget* previous = m_textTarget;
    if (previous == target) {
        return;
    }
    // The links on both sides are settled before the platform, the callback or the old target is
    // called, so code that asks for the focus from there sees the new state.
    m_textTarget = target;
    if (target != nullptr) {
        target->m_focusedBy = this;
    }
    if (previous != nullptr) {
        previous->m_focusedBy = nullptr;
    }
    if (m_platform != nullptr) {
        m_platform->setTextInputActive(target != nullptr);
    }
    if (onTextInputActive) {
        onTextInputActive(target != nullptr);
    }
    if (previous != nullptr) {
        previous->endTextInput();
    }
}

InputDispatcher::~InputDispatcher()
{
    if (m_textTarget != nullptr) {
        // Cuts the way back, so that a target outliving the dispatcher does not call into it from
        // its destructor.
        m_textTarget->m_focusedBy = nullptr;
    }
}

// Drops pending input, active touches and the focus, but keeps the listeners. Unlike
// setTextTarget(nullptr) it tells neither the platform, the callback nor the old target.
void InputDispatcher::clear()
{
    m_queue.clear();
    m_activeTouches.clear();
    if (m_textTarget != nullptr) {
        m_textTarget->m_focusedBy = nullptr;
    }
    m_textTarget = nullptr;
}

} // namespace zen
