#include "engine/Scene.h"

#include "engine/Renderer.h"
#include "engine/Stage.h"

namespace zen {

Scene::Scene()
{
    setContentSize(Stage::instance().getWinSize());
}

Layer::Layer()
{
    setContentSize(Stage::instance().getWinSize());
}

ColorLayer::ColorLayer() : ColorLayer(Color4B{0, 0, 0, 0}) {}

ColorLayer::ColorLayer(Color4B color)
    : ColorLayer(color, Stage::instance().getWinSize().width, Stage::instance().getWinSize().height)
{
}

ColorLayer::ColorLayer(Color4B color, float width, float height)
{
    setContentSize({width, height});
    setColor({color.r, color.g, color.b});
    setOpacity(color.a);
}

Color4B ColorLayer::getFillColor() const
{
    Color3B c = getDisplayedColor();
    return {c.r, c.g, c.b, getDisplayedOpacity()};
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
