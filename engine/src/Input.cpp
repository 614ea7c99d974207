#include "engine/Input.h"

#include "engine/Node.h"
#include "engine/Platform.h"
#include "engine/Stage.h"
#include "engine/View.h"

#include <algorithm>

namespace zen {

TextInputTarget::~TextInputTarget()
{
    InputDispatcher& input = Stage::instance().getInputDispatcher();
    if (input.getTextTarget() == this) {
        // Gone for good: nothing to tell it, only the keyboard to close.
        input.setTextTarget(nullptr);
    }
}

void InputDispatcher::addTouchListener(TouchListener* listener, Node* node)
{
    if (listener == nullptr || node == nullptr) {
        return;
    }
    removeListener(listener);
    m_touch.push_back({Ptr<TouchListener>(listener), node});
    node->m_hasListeners = true;
}

void InputDispatcher::addKeyListener(KeyListener* listener, Node* node)
{
    if (listener == nullptr || node == nullptr) {
        return;
    }
    removeListener(listener);
    m_keys.push_back({Ptr<KeyListener>(listener), node});
    node->m_hasListeners = true;
}

void InputDispatcher::removeListener(const Ref* listener)
{
    std::erase_if(m_touch, [&](const TouchEntry& e) { return e.listener.get() == listener; });
    std::erase_if(m_keys, [&](const KeyEntry& e) { return e.listener.get() == listener; });
}

void InputDispatcher::removeListenersFor(const Node* node)
{
    std::erase_if(m_touch, [&](const TouchEntry& e) { return e.node == node; });
    std::erase_if(m_keys, [&](const KeyEntry& e) { return e.node == node; });
}

void InputDispatcher::queueTouch(TouchPhase phase, int id, Vec2 framePixel)
{
    Queued q;
    q.kind = Queued::Kind::Touch;
    q.phase = phase;
    q.id = id;
    q.point = framePixel;
    m_queue.push_back(std::move(q));
}

void InputDispatcher::queueTouchDesign(TouchPhase phase, int id, Vec2 designPoint)
{
    Queued q;
    q.kind = Queued::Kind::Touch;
    q.phase = phase;
    q.id = id;
    q.point = designPoint;
    q.design = true;
    m_queue.push_back(std::move(q));
}

void InputDispatcher::queueKey(KeyCode code, bool pressed)
{
    Queued q;
    q.kind = Queued::Kind::Key;
    q.key = code;
    q.pressed = pressed;
    m_queue.push_back(std::move(q));
}

void InputDispatcher::queueText(std::string utf8)
{
    Queued q;
    q.kind = Queued::Kind::Text;
    q.text = std::move(utf8);
    m_queue.push_back(std::move(q));
}

void InputDispatcher::queueDeleteBackward()
{
    Queued q;
    q.kind = Queued::Kind::DeleteBackward;
    m_queue.push_back(std::move(q));
}

void InputDispatcher::dispatchQueued(Node* root, Node* keyRoot, const View* view)
{
    if (m_queue.empty()) {
        return;
    }
    std::vector<Queued> queue;
    queue.swap(m_queue);
    Ptr<Node> holdRoot(root);
    Ptr<Node> holdKeyRoot(keyRoot);

    for (size_t i = 0; i < queue.size();) {
        const Queued& q = queue[i];
        if (q.kind == Queued::Kind::Touch) {
            // Touches of one phase that arrived together go out as one event.
            std::vector<Touch*> touches;
            std::vector<int> finished;
            TouchPhase phase = q.phase;
            for (; i < queue.size() && queue[i].kind == Queued::Kind::Touch && queue[i].phase == phase; ++i) {
                const Queued& t = queue[i];
                Vec2 p = t.design || view == nullptr ? t.point : view->frameToDesign(t.point);
                auto it = std::find_if(m_activeTouches.begin(), m_activeTouches.end(),
                                       [&](const std::unique_ptr<Touch>& a) { return a->getId() == t.id; });
                if (phase == TouchPhase::Began) {
                    if (it != m_activeTouches.end()) {
                        m_activeTouches.erase(it);
                    }
                    m_activeTouches.push_back(std::make_unique<Touch>(t.id, p));
                    touches.push_back(m_activeTouches.back().get());
                } else if (it != m_activeTouches.end()) {
                    (*it)->moveTo(p);
                    touches.push_back(it->get());
                    if (phase != TouchPhase::Moved) {
                        finished.push_back(t.id);
                    }
                }
            }
            if (!touches.empty() && root != nullptr) {
                dispatchTouches(root, phase, touches);
            }
            for (int id : finished) {
                std::erase_if(m_activeTouches,
                              [&](const std::unique_ptr<Touch>& a) { return a->getId() == id; });
            }
            continue;
        }
        if (q.kind == Queued::Kind::Key) {
            if (keyRoot != nullptr) {
                dispatchKey(keyRoot, q.key, q.pressed);
            }
        } else if (m_textTarget != nullptr) {
            if (q.kind == Queued::Kind::Text) {
                m_textTarget->insertText(q.text);
            } else {
                m_textTarget->deleteBackward();
            }
        }
        ++i;
    }
}

namespace {

void collect(Node* node, std::vector<Node*>& out, bool shown)
{
    if (!shown) {
        return;
    }
    const auto& children = node->getChildren();
    size_t i = children.size();
    for (; i > 0 && children[i - 1]->getZOrder() >= 0; --i) {
        collect(children[i - 1].get(), out, children[i - 1]->isVisible());
    }
    out.push_back(node);
    for (; i > 0; --i) {
        collect(children[i - 1].get(), out, children[i - 1]->isVisible());
    }
}

} // namespace

std::vector<Node*> InputDispatcher::listeningNodesInOrder(Node* root, bool rootShown) const
{
    std::vector<Node*> all;
    collect(root, all, rootShown || root->isVisible());
    std::vector<Node*> out;
    for (Node* n : all) {
        if (n->m_hasListeners && n->isActive()) {
            out.push_back(n);
        }
    }
    return out;
}

namespace {

// The listeners of `entries` on `nodes`, in the nodes' order, held: the snapshot a dispatch walks
// while handlers add or remove listeners and nodes.
template <class Entry> auto listenersOn(const std::vector<Node*>& nodes, const std::vector<Entry>& entries)
{
    std::vector<std::pair<decltype(Entry::listener), Ptr<Node>>> order;
    for (Node* node : nodes) {
        for (const Entry& e : entries) {
            if (e.node == node) {
                order.emplace_back(e.listener, Ptr<Node>(node));
            }
        }
    }
    return order;
}

// Whether the node and its ancestors are visible; `root` counts as visible when `rootShown`.
bool shownUnder(const Node* node, const Node* root, bool rootShown)
{
    for (const Node* n = node; n != nullptr; n = n->getParent()) {
        if (!n->isVisible() && !(rootShown && n == root)) {
            return false;
        }
    }
    return true;
}

// Whether a listener taken into the snapshot should still hear the event: still registered on
// its node, enabled, and the node active and shown.
template <class Entry, class Listener>
bool stillListening(const std::vector<Entry>& entries, const Listener& listener, const Ptr<Node>& node,
                    const Node* root, bool rootShown)
{
    bool registered = std::any_of(entries.begin(), entries.end(), [&](const Entry& e) {
        return e.listener == listener && e.node == node.get();
    });
    return registered && listener->isEnabled() && node->isActive() && shownUnder(node.get(), root, rootShown);
}

} // namespace

void InputDispatcher::dispatchTouches(Node* root, TouchPhase phase, const std::vector<Touch*>& touches)
{
    InputEvent event;
    for (auto& [listener, node] : listenersOn(listeningNodesInOrder(root, false), m_touch)) {
        if (!stillListening(m_touch, listener, node, root, false)) {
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
        if (*handler) {
            (*handler)(touches, event);
        }
        if (event.isStopped()) {
            break;
        }
    }
}

void InputDispatcher::dispatchKey(Node* root, KeyCode code, bool pressed)
{
    InputEvent event;
    for (auto& [listener, node] : listenersOn(listeningNodesInOrder(root, true), m_keys)) {
        if (!stillListening(m_keys, listener, node, root, true)) {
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

void InputDispatcher::setTextTarget(TextInputTarget* target)
{
    TextInputTarget* previous = m_textTarget;
    if (previous == target) {
        return;
    }
    m_textTarget = target;
    if (Platform* platform = Stage::instance().getPlatform()) {
        platform->setTextInputActive(target != nullptr);
    }
    if (onTextInputActive) {
        onTextInputActive(target != nullptr);
    }
    if (previous != nullptr) {
        previous->endTextInput();
    }
}

void InputDispatcher::clear()
{
    m_queue.clear();
    m_activeTouches.clear();
    m_textTarget = nullptr;
}

} // namespace zen
