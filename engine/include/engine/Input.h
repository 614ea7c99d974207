// Input: touches, keys and text, queued by the platform and dispatched by the stage once per
// frame to listeners attached to nodes.
//
// Dispatch order: front-most node first, that is the reverse of drawing order (a node's
// children with z >= 0 before the node, the node before its children with z < 0, later
// siblings before earlier ones). Among listeners of one node, the earliest added goes first.
// Only nodes that are running, visible together with all their ancestors, and not paused hear
// anything. A listener may stop the event from reaching the listeners after it.
//
// While a transition runs, keys go to the listeners of its incoming scene (whether or not the
// transition shows that scene yet), so the back key works in every step; the outgoing scene
// hears none. Touches that arrive during a transition are dropped: they reach no scene, and a
// touch that began during one ends (or moves) for the next scene without its start.
#pragma once

#include "engine/Math.h"
#include "engine/Ref.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace zen {

class Node;
class Overlay;
class InputDispatcher;
class Platform;
class Stage;
class View;

class Touch {
public:
    Touch(int id, Vec2 location) : m_id(id), m_location(location), m_previous(location), m_start(location) {}

    [[nodiscard]] int getId() const { return m_id; }
    // Design units, y up (the scene's space).
    [[nodiscard]] Vec2 getLocation() const { return m_location; }
    [[nodiscard]] Vec2 getPreviousLocation() const { return m_previous; }
    [[nodiscard]] Vec2 getStartLocation() const { return m_start; }

    void moveTo(Vec2 location)
    {
        m_previous = m_location;
        m_location = location;
    }

private:
    int m_id;
    Vec2 m_location;
    Vec2 m_previous;
    Vec2 m_start;
};

enum class TouchPhase { Began, Moved, Ended, Cancelled };

// Handed to every listener of one dispatch.
class InputEvent {
public:
    // Listeners after the current one do not hear this event.
    void stopPropagation() { m_stopped = true; }
    [[nodiscard]] bool isStopped() const { return m_stopped; }

private:
    bool m_stopped = false;
};

// The back key has code 6.
enum class KeyCode : int {
    None = 0,
    Back = 6,
    Menu = 15,
    Enter = 35,
    Space = 40,
    Backspace = 41,
    Left = 50,
    Right = 51,
    Up = 52,
    Down = 53,
    F = 60,
    J = 61,
    P = 62,
};

// Hears every touch of a frame's event at once.
class TouchListener : public Ref {
public:
    using Handler = std::function<void(const std::vector<Touch*>&, InputEvent&)>;

    static Ptr<TouchListener> create() { return make<TouchListener>(); }

    Handler onTouchStart;
    Handler onTouchMove;
    Handler onTouchEnd;
    Handler onTouchCancel;

    void setEnabled(bool enabled) { m_enabled = enabled; }
    [[nodiscard]] bool isEnabled() const { return m_enabled; }
    // The node the listener hears for; null while it is attached to none.
    [[nodiscard]] Node* getNode() const { return m_node; }

private:
    friend class InputDispatcher;
    bool m_enabled = true;
    Node* m_node = nullptr;
};

class KeyListener : public Ref {
public:
    using Handler = std::function<void(KeyCode, InputEvent&)>;

    static Ptr<KeyListener> create() { return make<KeyListener>(); }

    Handler onKeyPressed;
    Handler onKeyReleased;

    void setEnabled(bool enabled) { m_enabled = enabled; }
    [[nodiscard]] bool isEnabled() const { return m_enabled; }
    [[nodiscard]] Node* getNode() const { return m_node; }

private:
    friend class InputDispatcher;
    bool m_enabled = true;
    Node* m_node = nullptr;
};

// Input as a platform hands it over, queued until the frame dispatches it.
enum class PointUnits {
    FramePixels, // origin top-left, y down; converted through the view at dispatch
    Design,      // the scene's units, used as they are
};
struct TouchInput {
    TouchPhase phase = TouchPhase::Began;
    int id = 0;
    Vec2 point;
    PointUnits units = PointUnits::FramePixels;
};
struct KeyInput {
    KeyCode code = KeyCode::None;
    bool pressed = true;
};
// Typed text for the focused target. With `composing` set it is what an input method is still
// composing instead: shown by the target but not typed yet, empty once the composition ends.
struct TextInput {
    std::string utf8;
    bool composing = false;
};
// The delete key while a target has the focus.
struct DeleteBackwardInput {};
// A turn of the mouse wheel over a point, in frame pixels; only overlays hear it.
struct WheelInput {
    Vec2 framePixel;
    float dy = 0.0f;
};
using QueuedInput = std::variant<TouchInput, KeyInput, TextInput, DeleteBackwardInput, WheelInput>;

// Something that takes typed text while it has the keyboard focus (a text field).
class TextInputTarget {
public:
    virtual ~TextInputTarget();

    virtual void insertText(std::string_view utf8) = 0;
    virtual void deleteBackward() = 0;
    // Called when the target loses the focus (another target takes it, or the keyboard closes).
    virtual void endTextInput() {}
    // What an input method is composing, shown where typed text goes; empty when it ends. Its
    // result, if any, arrives through insertText.
    virtual void setComposition(std::string_view utf8) {}
    // Where the typed text goes, in design units; the input method puts its candidates by it.
    [[nodiscard]] virtual Rect getTextInputArea() const { return {}; }

protected:
    TextInputTarget() = default;

private:
    friend class InputDispatcher;
    // The dispatcher that gave this target the focus, if it still has it.
    InputDispatcher* m_focusedBy = nullptr;
};

class InputDispatcher {
public:
    // `owner`: the stage whose dispatcher this is (nodes with listeners here belong to it).
    explicit InputDispatcher(Stage* owner = nullptr) : m_owner(owner) {}
    ~InputDispatcher();
    InputDispatcher(const InputDispatcher&) = delete;
    InputDispatcher& operator=(const InputDispatcher&) = delete;

    // The listener lives as long as the node or until removed. A listener is attached to one
    // node at a time: adding it again moves it.
    void addTouchListener(TouchListener* listener, Node* node);
    void addKeyListener(KeyListener* listener, Node* node);
    void removeListener(const Ref* listener);
    void removeListenersFor(const Node* node);
    // Removes the node's listeners and hands them back, in the order they were added.
    [[nodiscard]] std::pair<std::vector<Ptr<TouchListener>>, std::vector<Ptr<KeyListener>>>
    takeListenersFor(const Node* node);
    [[nodiscard]] size_t listenerCount() const { return m_touch.size() + m_keys.size(); }

    // --- the queue, filled by the platform between frames -------------------------------------
    void queue(QueuedInput input);
    [[nodiscard]] bool hasQueued() const { return !m_queue.empty(); }

    // Delivers everything queued, in order: touches to the scene rooted at `touchRoot`, keys to
    // the one rooted at `keyRoot` (the visibility of that root itself does not count). A null
    // root drops its input. Overlays hear touches first (see Stage::addOverlay), even while a
    // transition runs.
    void dispatchQueued(Node* touchRoot, Node* keyRoot, const View* view);
    void dispatchQueued(Node* root, const View* view) { dispatchQueued(root, root, view); }
    // The stage's overlay list, consulted at every dispatch; not owned.
    void setOverlays(const std::vector<Overlay*>* overlays) { m_overlays = overlays; }

    // --- text focus ----------------------------------------------------------------------------
    // The previous target, if any, is told with endTextInput. Null closes the keyboard.
    void setTextTarget(TextInputTarget* target);
    [[nodiscard]] TextInputTarget* getTextTarget() const { return m_textTarget; }
    // Called by the platform when it wants the keyboard open or closed.
    std::function<void(bool)> onTextInputActive;
    // The platform whose keyboard opens and closes with the focus; not owned (the stage sets it).
    void setPlatform(Platform* platform) { m_platform = platform; }

    // Touches currently down, by id.
    [[nodiscard]] size_t activeTouchCount() const { return m_activeTouches.size(); }

    void clear();

private:
    // Touches of one phase that arrived together, in queue[begin, end): dispatched as one event.
    void dispatchTouchBatch(Node* root, const View* view, const std::vector<QueuedInput>& queue, size_t begin,
                            size_t end);
    void dispatchTouches(Node* root, TouchPhase phase, const std::vector<Touch*>& touches);
    // The topmost overlay that takes the touch (or key), if any.
    [[nodiscard]] Overlay* overlayTaking(TouchPhase phase, int id, Vec2 framePixel) const;
    [[nodiscard]] Overlay* overlayTakingKey(KeyCode code, bool pressed) const;
    void dispatchWheel(const WheelInput& wheel) const;
    void dispatchKey(Node* root, KeyCode code, bool pressed);
    // Nodes with listeners, front-most first; the root is taken as shown when `rootShown`.
    std::vector<Node*> listeningNodesInOrder(Node* root, bool rootShown) const;
    template <class Listener>
    std::vector<std::pair<Ptr<Listener>, Ptr<Node>>> snapshot(const std::vector<Node*>& nodes,
                                                              const std::vector<Ptr<Listener>>& list);
    template <class Listener>
    static bool stillListening(const Listener& listener, const Ptr<Node>& node, const Node* root,
                               bool rootShown);

    // In the order they were added; each knows its node.
    std::vector<Ptr<TouchListener>> m_touch;
    std::vector<Ptr<KeyListener>> m_keys;
    uint64_t m_pass = 0; // counts the snapshots taken, to tell a node's rank in the current one
    std::vector<QueuedInput> m_queue;
    std::vector<std::unique_ptr<Touch>> m_activeTouches;
    TextInputTarget* m_textTarget = nullptr;
    const std::vector<Overlay*>* m_overlays = nullptr;
    Platform* m_platform = nullptr;
    Stage* m_owner;
};

} // namespace zen
