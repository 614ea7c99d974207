// The scene-graph node: a transform, children ordered by z then insertion, cascading opacity and
// colour, and the node's own actions, per-frame updates and input listeners.
#pragma once

#include "engine/Math.h"
#include "engine/Ref.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zen {

class Action;
class KeyListener;
class Renderer;
class Stage;
class TouchListener;

class Node : public Ref {
public:
    static constexpr int kNoTag = -1;

    Node();
    ~Node() override;

    static Ptr<Node> create() { return make<Node>(); }

    // --- children ---------------------------------------------------------------------------
    // The parent holds a reference to each child. Children are drawn (and hit-tested in reverse)
    // in order of local z, then of insertion; tags are not unique, lookup returns the first match.
    void addChild(RefArg<Node> child);
    void addChild(RefArg<Node> child, int localZOrder);
    void addChild(RefArg<Node> child, int localZOrder, int tag);
    // cleanup stops the child's actions and updates (the usual case); without it they resume
    // when the child is added somewhere else.
    void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    void removeAllChildren(bool cleanup = true);
    void removeFromParent(bool cleanup = true);

    [[nodiscard]] Node* getChildByTag(int tag) const;
    template <typename T> [[nodiscard]] T* getChildByTag(int tag) const
    {
        return dynamic_cast<T*>(getChildByTag(tag));
    }
    // In drawing order.
    [[nodiscard]] const std::vector<Ptr<Node>>& getChildren() const;
    [[nodiscard]] size_t childCount() const { return m_children.size(); }
    [[nodiscard]] Node* getParent() const { return m_parent; }
    // This node is `root` or lies in its tree.
    [[nodiscard]] bool isInTree(const Node* root) const;

    void setTag(int tag) { m_tag = tag; }
    [[nodiscard]] int getTag() const { return m_tag; }
    void setName(std::string name) { m_name = std::move(name); }
    [[nodiscard]] const std::string& getName() const { return m_name; }
    void setZOrder(int z);
    [[nodiscard]] int getZOrder() const { return m_localZ; }

    // --- geometry ---------------------------------------------------------------------------
    void setPosition(Vec2 p);
    void setPosition(float x, float y) { setPosition(Vec2{x, y}); }
    void setPositionX(float x) { setPosition(Vec2{x, m_position.y}); }
    void setPositionY(float y) { setPosition(Vec2{m_position.x, y}); }
    [[nodiscard]] Vec2 getPosition() const { return m_position; }
    [[nodiscard]] float getPositionX() const { return m_position.x; }
    [[nodiscard]] float getPositionY() const { return m_position.y; }

    // Normalised: (0, 0) is the bottom-left corner of the content, (0.5, 0.5) its centre. The
    // anchor is the point that sits at the position and that scale and rotation turn about.
    void setAnchorPoint(Vec2 anchor);
    [[nodiscard]] Vec2 getAnchorPoint() const { return m_anchor; }
    virtual void setContentSize(Size size);
    [[nodiscard]] Size getContentSize() const { return m_contentSize; }

    void setScale(float s);
    void setScale(float sx, float sy);
    void setScaleX(float sx);
    void setScaleY(float sy);
    // The x scale; meaningful when both are equal.
    [[nodiscard]] float getScale() const { return m_scaleX; }
    [[nodiscard]] float getScaleX() const { return m_scaleX; }
    [[nodiscard]] float getScaleY() const { return m_scaleY; }
    // Degrees, clockwise on screen.
    void setRotation(float degrees);
    [[nodiscard]] float getRotation() const { return m_rotation; }

    // Maps node space (origin at the content's bottom-left) to the parent's space.
    [[nodiscard]] AffineTransform parentTransform() const;
    // Maps node space to the space of the root of the tree (the scene: design units).
    [[nodiscard]] AffineTransform worldTransform() const;
    [[nodiscard]] AffineTransform inverseWorldTransform() const;
    [[nodiscard]] Vec2 worldToNode(Vec2 worldPoint) const;
    [[nodiscard]] Vec2 nodeToWorld(Vec2 nodePoint) const;
    // The content rectangle in the parent's space.
    [[nodiscard]] Rect getBoundingBox() const;
    // The content rectangle in world space (what touch locations are compared against).
    [[nodiscard]] Rect getWorldBoundingBox() const;

    // --- appearance -------------------------------------------------------------------------
    void setVisible(bool visible) { m_visible = visible; }
    [[nodiscard]] bool isVisible() const { return m_visible; }
    // True when this node and all its ancestors are visible.
    [[nodiscard]] bool isVisibleInTree() const;

    virtual void setOpacity(uint8_t opacity);
    [[nodiscard]] uint8_t getOpacity() const { return m_opacity; }
    // Own opacity times the displayed opacity of the parent when the parent cascades.
    [[nodiscard]] uint8_t getEffectiveOpacity() const { return m_displayedOpacity; }
    void setOpacityCascades(bool enabled);
    [[nodiscard]] bool opacityCascades() const { return m_cascadeOpacity; }

    virtual void setColor(Color3B color);
    [[nodiscard]] Color3B getColor() const { return m_color; }
    [[nodiscard]] Color3B getEffectiveColor() const { return m_displayedColor; }
    void setColorCascades(bool enabled);
    [[nodiscard]] bool colorCascades() const { return m_cascadeColor; }

    // --- drawing ----------------------------------------------------------------------------
    // Draws the subtree: children below z 0, this node, then the rest. `parent` maps the
    // parent's space to frame pixels.
    virtual void visit(Renderer& renderer, const AffineTransform& parent);
    // Draws this node alone; `world` maps node space to frame pixels.
    virtual void draw(Renderer& renderer, const AffineTransform& world) {}

    // --- lifecycle --------------------------------------------------------------------------
    // Called when the node joins (leaves) the running scene; overrides must call the base.
    virtual void onEnter();
    virtual void onExit();
    // Called once the transition that brought the scene in has finished (at once without one);
    // overrides must call the base.
    virtual void onTransitionInDone();
    // True once the enter transition of the scene this node is on has finished, or from the
    // scene change on when the scene was run without one. A node that joins a scene later takes
    // the scene's state when it enters; a node off the running tree answers false.
    [[nodiscard]] bool isTransitionInDone() const { return m_transitionFinished; }
    // Called when a transition starts taking the scene away.
    virtual void onTransitionOutStart();
    // Between onEnter and onExit.
    [[nodiscard]] bool isRunning() const { return m_running; }

    // Stops or restarts this node's own actions, updates and listeners. Children are unaffected.
    void pause();
    void resume();
    [[nodiscard]] bool isPaused() const { return m_paused; }
    // Running and not paused: what actions, updates and listeners need to go on.
    [[nodiscard]] bool isActive() const { return m_running && !m_paused; }

    // --- actions ----------------------------------------------------------------------------
    // Starts the action on this node. Wherever it is called from (an input or reply handler, an
    // update, a callback of this or another node's action, or between frames), the action first
    // advances in the frame after the one it was run in: a 0.4 s action run in frame N ends in
    // frame N + 24 at 60 frames per second. Returns the action.
    Action* runAction(RefArg<Action> action);
    void stopAction(Action* action);
    void stopAllActions();
    void stopActionByTag(int tag);
    void stopAllActionsByTag(int tag);
    [[nodiscard]] Action* getActionByTag(int tag) const;
    [[nodiscard]] int countActions() const;
    [[nodiscard]] int countActionsWithTag(int tag) const;

    // --- per-frame updates ------------------------------------------------------------------
    // Calls update(dt) every frame while the node is active.
    void scheduleFrameUpdate();
    void unscheduleFrameUpdate();
    virtual void update(float dt) {}
    // Calls fn every frame (interval 0) or every `interval` seconds while the node is active.
    // A second schedule with the same key replaces the first.
    void schedule(std::function<void(float)> fn, const std::string& key, float interval = 0.0f);
    // Calls fn once, `delay` seconds from now.
    void scheduleOnce(std::function<void(float)> fn, const std::string& key, float delay);
    void unschedule(const std::string& key);
    void unscheduleAll();
    [[nodiscard]] bool isScheduled(const std::string& key) const;

    // --- input ------------------------------------------------------------------------------
    // Attaches a listener to this node on the stage's input dispatcher; it hears input while
    // the node is running, visible and not paused, and goes when the node goes.
    void addTouchListener(RefArg<TouchListener> listener);
    void addKeyListener(RefArg<KeyListener> listener);
    void removeListener(const Ref* listener);

    // Stops everything the node runs: actions, updates, listeners stay attached but inactive.
    void cleanup();

    // The stage of the tree this node is in: set when the tree is given to a stage (as its scene,
    // a transition's scene, or under its top layer) and cleared when the tree leaves it; null
    // before. Its action manager, scheduler and input dispatcher run this node's actions, updates
    // and listeners; those added while the node has no stage wait on the node and start with the
    // first stage it reaches.
    [[nodiscard]] Stage* getStage() const { return m_stage; }

protected:
    // Takes the design size of each stage the node reaches as its content size, until a size is
    // set (scenes and layers are the size of the window).
    void fillDesignArea() { m_fillsDesignArea = true; }

private:
    friend class ActionManager;
    friend class Scheduler;
    friend class InputDispatcher;
    friend class Stage;
    friend class TransitionScene;
    struct Waiting;

    // Gives this node and its subtree to `stage` (null: takes them from it). A node that reaches
    // a stage hands it what waits on the node, or moves what it has at another stage over.
    void bindStage(Stage* stage);
    void settleAt(Stage& stage);
    // Forgets the stage that runs this node's actions, updates and listeners (it is going away).
    void forgetHome();
    // The stage this node registers with: the one it registered with before, else its tree's.
    Stage* home();
    // Records `stage` as where this node registers, if it has none yet.
    void takeHome(Stage& stage);
    void addTimer(std::function<void(float)> fn, const std::string& key, float interval, bool once);

    void sortChildren() const;
    void insertChild(Node* child, int z, int tag);
    void detachChild(size_t index, bool cleanup);
    void updateEffectiveOpacity(uint8_t parentOpacity);
    void updateEffectiveColor(Color3B parentColor);

    Stage* m_stage = nullptr;
    // Where this node's actions, updates and listeners are registered: the last stage it reached.
    Stage* m_home = nullptr;
    bool m_fillsDesignArea = false;
    std::unique_ptr<Waiting> m_waiting;
    Node* m_parent = nullptr;
    mutable std::vector<Ptr<Node>> m_children;
    mutable bool m_childrenDirty = false;
    int m_tag = kNoTag;
    std::string m_name;
    int m_localZ = 0;
    uint64_t m_arrival = 0;

    Vec2 m_position;
    Vec2 m_anchor;
    Size m_contentSize;
    float m_scaleX = 1.0f;
    float m_scaleY = 1.0f;
    float m_rotation = 0.0f;

    bool m_visible = true;
    bool m_running = false;
    bool m_paused = false;
    bool m_transitionFinished = false;
    bool m_cascadeOpacity = false;
    bool m_cascadeColor = false;
    uint8_t m_opacity = 255;
    uint8_t m_displayedOpacity = 255;
    Color3B m_color = Color3B::WHITE;
    Color3B m_displayedColor = Color3B::WHITE;

    // Bookkeeping of the action manager and the scheduler.
    std::vector<Ptr<Action>> m_actions;
    int m_actionSlot = -1;
    bool m_actionsDirty = false;
    bool m_actionsLocked = false;
    int m_scheduleCount = 0;
    bool m_hasListeners = false;
    // The input dispatcher's: this node's place in the snapshot of pass m_inputPass.
    uint64_t m_inputPass = 0;
    uint32_t m_inputRank = 0;
};

} // namespace zen
