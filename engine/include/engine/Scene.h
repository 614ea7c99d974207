// Scenes and layers: the roots of what the stage shows, and full-screen containers.
#pragma once

#include "engine/Node.h"

namespace zen {

// The root of a screen. Its content size is the stage's window (design) size.
class Scene : public Node {
public:
    Scene();
    static Ptr<Scene> create() { return make<Scene>(); }

    // True for the scenes that carry a transition between two others.
    [[nodiscard]] virtual bool isTransition() const { return false; }
};

// A container the size of the window.
class Layer : public Node {
public:
    Layer();
    static Ptr<Layer> create() { return make<Layer>(); }
};

// A layer filled with one colour; the colour's alpha is the layer's opacity.
class ColorLayer : public Layer {
public:
    ColorLayer();
    explicit ColorLayer(Color4B color);
    ColorLayer(Color4B color, float width, float height);
    static Ptr<ColorLayer> create(Color4B color) { return make<ColorLayer>(color); }
    static Ptr<ColorLayer> create(Color4B color, float width, float height)
    {
        return make<ColorLayer>(color, width, height);
    }

    // The colour drawn, with the displayed (cascaded) colour and opacity.
    [[nodiscard]] Color4B getFillColor() const;
    void draw(Renderer& renderer, const AffineTransform& world) override;
};

} // namespace zen
