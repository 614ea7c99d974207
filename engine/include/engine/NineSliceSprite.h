// A sprite frame cut into nine parts: corners keep their size, edges stretch along one axis and
// the centre along both, so that one small picture makes panels and fields of any size. The
// content size is the size stretched to; it starts as the frame's own size.
#pragma once

#include "engine/Node.h"
#include "engine/SpriteFrame.h"

#include <string>

namespace zen {

class NineSliceSprite : public Node {
public:
    NineSliceSprite();
    // Null (logged) when the cache has no such frame.
    [[nodiscard]] static Ptr<NineSliceSprite> createWithFrameName(const std::string& frameName);
    [[nodiscard]] static Ptr<NineSliceSprite> createWithFrame(SpriteFrame* frame);

    // The stretching centre of the frame, in frame pixels from its top-left corner. An empty
    // rectangle (the default) takes the middle third both ways.
    void setCenterInsets(const Rect& centre);
    [[nodiscard]] Rect getCapInsets() const { return m_capInsets; }
    [[nodiscard]] SpriteFrame* getFrame() const { return m_frame.get(); }

    void draw(Renderer& renderer, const AffineTransform& world) override;

private:
    Ptr<SpriteFrame> m_frame;
    Rect m_capInsets;
};

} // namespace zen
