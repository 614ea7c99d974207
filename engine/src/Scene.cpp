/*
 * Scenes and layers start out filling the design area, and a colour layer fills its content
 * rectangle with one colour. The constructors split the RGBA value into the node's colour and
 * opacity, and drawing joins the effective values again.
 */
#include "engine/Scene.h"

#include "engine/Renderer.h"

namespace zen {

Scene::Scene()
{
    fillDesignArea();
}

Layer::Layer()
{
    fillDesignArea();
}

// Starts with opacity 0, so draw() sends nothing until the opacity is raised.
ColorLayer::ColorLayer() : ColorLayer(Color4B{0, 0, 0, 0}) {}

ColorLayer::ColorLayer(Color4B color)
{
    setColor({color.r, color.g, color.b});
    setOpacity(color.a);
}

ColorLayer::ColorLayer(Color4B color, float width, float height)
{
    setContentSize({width, height});
    setColor({color.r, color.g, color.b});
    setOpacity(color.a);
}

Color4B ColorLayer::getFillColor() const
{
    Color3B c = getEffectiveColor();
    return {c.r, c.g, c.b, getEffectiveOpacity()};
}

void ColorLayer::draw(Renderer& renderer, const AffineTransform& world)
{
    Color4B fill = getFillColor();
    if (fill.a == 0) {
        return;
    }
    Size size = getContentSize();
    renderer.fillRect(world, Rect{0, 0, size.width, size.height}, fill);
}

} // namespace zen
