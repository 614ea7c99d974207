// Something the stage shows above every scene and that hears touches before the scene does: the
// web views. Overlays add and remove themselves; the stage never owns one.
#pragma once

#include "engine/Input.h"
#include "engine/Math.h"

namespace zen {

class Renderer;

class Overlay {
public:
    virtual ~Overlay();

    // At the start of every frame, with the network's replies: reports that arrived from other
    // threads are handled here, on the frame's thread.
    virtual void onFrameStart() {}
    // A touch in frame pixels (origin top-left), before any listener of the scene hears it. True
    // keeps it, and every later phase of the same touch id, from the scene.
    virtual bool takeTouch(TouchPhase phase, int id, Vec2 framePixel) = 0;
    // A turn of the mouse wheel at a point, in frame pixels of scrolling; true when taken.
    virtual bool takeWheel(Vec2 framePixel, float dy) { return false; }
    // After the scene, in frame pixels.
    virtual void drawOverlay(Renderer& renderer) = 0;

protected:
    Overlay() = default;
};

} // namespace zen
