// One layer of the stack the stage shows above every scene (see Stage.h for the order and the
// input rule): a web view, or the stage's own top layer, a node tree. Web views add and remove
// themselves; the stage owns only its top layer.
#pragma once

#include "engine/Input.h"
#include "engine/Math.h"

namespace zen {

class Node;
class Renderer;
class Stage;

class Overlay {
public:
    // Leaves its stage's stack.
    virtual ~Overlay();

    // At the start of every frame, with the network's replies: reports that arrived from other
    // threads are handled here, on the frame's thread.
    virtual void onFrameStart() {}
    // A touch in frame pixels (origin top-left), before any listener of the scene hears it. True
    // keeps it, and every later phase of the same touch id, from the scene.
    virtual bool takeTouch(TouchPhase phase, int id, Vec2 framePixel) = 0;
    // A turn of the mouse wheel at a point, in frame pixels of scrolling; true when taken.
    virtual bool takeWheel(Vec2 framePixel, float dy) { return false; }
    // A key, before the scene's listeners hear it; true when taken.
    virtual bool takeKey(KeyCode code, bool pressed) { return false; }
    // An overlay drawn from a node tree: the touches and keys it takes go to that tree's listeners.
    [[nodiscard]] virtual Node* inputTree() { return nullptr; }
    // After the scene, in frame pixels.
    virtual void drawOverlay(Renderer& renderer) = 0;

    // The stage whose stack this overlay is in; null before it joins one, after it leaves, and
    // once that stage is gone (an overlay may outlive it).
    [[nodiscard]] Stage* getStage() const { return m_stage; }

protected:
    Overlay() = default;
    // Leaves the stack of its stage, if it is in one.
    void leaveStage();

private:
    friend class Stage;
    Stage* m_stage = nullptr;
};

} // namespace zen
