// The stage: the running scene, scene changes, the view, and the frame.
//
// One frame, always in this order (runFrame):
//   1. the reply pump (HTTP replies reach their handlers),
//   2. queued input goes to the listeners,
//   3. actions advance, then per-frame updates and timers run,
//   4. a requested scene change is carried out,
//   5. the running scene is drawn (when a renderer is set), then the overlays above it, bottom up.
// Scene changes requested during a frame therefore never happen in the middle of an update.
// While the loop is stopped (the app in the background under a window of the host's), a frame
// skips steps 1 and 4 and its input, actions and timers are the top layer's alone (and the timers
// of no node); the scene is drawn as it stands. So is the rest of a frame whose input stopped it.
//
// Above the scenes lies one stack of overlays: the web views in the order they were added, and
// topmost the top layer, a node tree in design units that lives across scene changes (the
// desktop draws its host's panels there). One input rule holds for all of them: every touch, key
// and wheel turn is offered to the overlays from the topmost down, the first that wants it takes
// it (a touch with every later phase of the same id), and only what none wants reaches the scene.
// A web view wants the touches that begin on its page and the wheel over it; the top layer wants
// everything while it holds the input or the loop is stopped, and nothing otherwise. What the top
// layer takes goes to the listeners of its tree.
//
// An action run at any point of frame N (a reply or input handler, an action's callback, an
// update, the enter of a scene changed in step 4) first advances in step 3 of frame N + 1; so a
// 0.4 s action run in frame N ends in frame N + 24 at 60 frames per second, whatever started it.
#pragma once

#include "engine/ActionManager.h"
#include "engine/Input.h"
#include "engine/Math.h"
#include "engine/PixelFormat.h"
#include "engine/Ref.h"
#include "engine/Scheduler.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

namespace zen {

class Node;
class Overlay;
class Platform;
class Renderer;
class Scene;
class View;

// Each stage is a world of its own: its scenes, actions, timers, input and overlays touch no other
// stage's. A node belongs to the stage of the tree it is in (Node::getStage); engine code reaches a
// stage only that way or by being handed one.
class Stage {
public:
    Stage();
    // Ends the running scene and the top layer; nodes that outlive the stage forget it.
    ~Stage();
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    // --- scenes -------------------------------------------------------------------------------
    // Both request the change; it is carried out in step 4 of the next frame (or of the current
    // one when called from within a frame). A transition scene brings its incoming scene in.
    void runScene(RefArg<Scene> scene) { replaceScene(scene); }
    void replaceScene(RefArg<Scene> scene);
    [[nodiscard]] Scene* getRunningScene() const { return m_running.get(); }
    [[nodiscard]] Scene* getNextScene() const { return m_next.get(); }

    // --- the frame ----------------------------------------------------------------------------
    void runFrame(float dt);
    // Called first in every frame; the HTTP client delivers its replies through it.
    void setReplyPump(std::function<void()> pump) { m_replyPump = std::move(pump); }

    // Seconds between frames that the platform's loop aims for.
    void setFrameInterval(double seconds) { m_interval = seconds; }
    [[nodiscard]] double getFrameInterval() const { return m_interval; }
    // A stopped loop runs no frames of the game until started again (the app in the background);
    // a frame run meanwhile, under a window of the host's, is the top layer's alone.
    void stopFrameLoop() { m_animating = false; }
    void startFrameLoop() { m_animating = true; }
    [[nodiscard]] bool isFrameLoopRunning() const { return m_animating; }
    [[nodiscard]] uint64_t getFrameCount() const { return m_frames; }
    [[nodiscard]] double getTotalTime() const { return m_totalTime; }

    // --- view and display settings ------------------------------------------------------------
    void setView(RefArg<View> view);
    [[nodiscard]] View* getView() const { return m_view.get(); }
    // The design size of the view (the frame size before a design resolution is set); 0 x 0
    // without a view.
    [[nodiscard]] Size getDesignAreaSize() const;
    [[nodiscard]] Size getVisibleAreaSize() const;
    [[nodiscard]] Vec2 getVisibleAreaOrigin() const;

    // Texture pixels per design unit, and the format new textures are stored in: settings of the
    // texture cache, which every stage of the process shares.
    void setContentScale(float factor);
    [[nodiscard]] float getContentScale() const;
    void setDefaultPixelFormat(PixelFormat format);
    [[nodiscard]] PixelFormat getDefaultPixelFormat() const;
    void setStatsShown(bool show) { m_displayStats = show; }
    [[nodiscard]] bool isStatsShown() const { return m_displayStats; }
    void setClearColor(Color4F color) { m_clearColor = color; }
    [[nodiscard]] Color4F getClearColor() const { return m_clearColor; }

    // --- the top layer ------------------------------------------------------------------------
    // The node tree of the topmost overlay (see above). Created running on first use.
    [[nodiscard]] Node* getTopLayer();
    // While set, the top layer wants every touch and key (a panel of the host's is up).
    void setTopLayerTakesInput(bool takes) { m_topLayerTakesInput = takes; }
    [[nodiscard]] bool topLayerTakesInput() const { return m_topLayerTakesInput; }

    // --- parts --------------------------------------------------------------------------------
    [[nodiscard]] ActionManager& getActionManager() { return m_actions; }
    [[nodiscard]] Scheduler& getScheduler() { return m_scheduler; }
    [[nodiscard]] InputDispatcher& getInputDispatcher() { return m_input; }
    // Not owned; null draws nothing.
    void setRenderer(Renderer* renderer) { m_renderer = renderer; }
    [[nodiscard]] Renderer* getRenderer() const { return m_renderer; }
    // Not owned; set by the platform while it runs. The platform's input goes to this stage's
    // dispatcher from then on.
    void setPlatform(Platform* platform);
    [[nodiscard]] Platform* getPlatform() const { return m_platform; }

    // --- overlays: web views join the stack under the top layer, above those added before. Not
    // owned; an overlay removes itself before it goes away. The stack, bottom up, ends with the
    // top layer.
    void addOverlay(Overlay* overlay);
    void removeOverlay(Overlay* overlay);
    [[nodiscard]] const std::vector<Overlay*>& getOverlays() const { return m_overlays; }

    // Ends the running scene and any pending change and puts every setting back to its
    // default. The view, the renderer and the platform are dropped too.
    void reset();

    // --- the program's stage ------------------------------------------------------------------
    // A program with one world (the game) keeps it here for code that has no node at hand: the
    // application object installs the stage it creates, and uninstalls it before it goes. Made
    // on first use where none is installed (tests of single parts). The engine never uses it.
    static Stage& instance();
    static void setInstance(Stage* stage);

private:
    friend class Node;
    friend class TopLayerOverlay;
    void applySceneChange();
    void draw();
    // Gives a scene (and its tree) to this stage, or takes it back.
    void bindScene(Scene* scene);
    void unbindScene(Scene* scene);

    Ptr<Scene> m_running;
    Ptr<Scene> m_next;
    Ptr<View> m_view;
    Ptr<Node> m_topLayer;
    bool m_topLayerTakesInput = false;
    std::function<void()> m_replyPump;
    double m_interval = 1.0 / 60.0;
    bool m_animating = true;
    uint64_t m_frames = 0;
    double m_totalTime = 0.0;
    bool m_displayStats = false;
    Color4F m_clearColor{0, 0, 0, 1};

    ActionManager m_actions;
    Scheduler m_scheduler;
    InputDispatcher m_input{this};
    Renderer* m_renderer = nullptr;
    Platform* m_platform = nullptr;
    std::unique_ptr<Overlay> m_topOverlay; // the top layer's place in the stack
    std::vector<Overlay*> m_overlays;
    // Nodes whose actions, timers or listeners are registered here.
    std::unordered_set<Node*> m_residents;
};

} // namespace zen
