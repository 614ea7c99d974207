/*
 * Two kinds of text node. The bitmap label decodes its text into code points, lays them out once
 * per text change as a list of glyph quads, and draw() replays that list. The system label has its
 * whole text rendered into one texture, again whenever the text, font name or size changes, and
 * draws it as a single quad. Both work in texture pixels and divide by the content scale, so node
 * sizes do not depend on the resolution of the textures. The scale is read during layout or
 * rendering, not while drawing.
 */
#include "engine/Label.h"

#include "engine/Log.h"
#include "engine/Texture.h"
#include "engine/SystemFont.h"
#include "engine/Utf8.h"

#include <algorithm>

namespace zen {

namespace {

float contentScale()
{
    return TextureCache::instance().contentScale();
}

} // namespace

// --- bitmap font ------------------------------------------------------------------------------

BitmapLabel::BitmapLabel()
{
    setAnchorPoint({0.5f, 0.5f});
}

Ptr<BitmapLabel> BitmapLabel::create(const std::string& text, const std::string& fntFile)
{
    Ptr<BitmapFont> font = BitmapFont::load(fntFile);
    if (!font) {
        return nullptr;
    }
    // The font has to be in place before setString(), because layout() without a font leaves the
    // label with no glyphs and no size.
    Ptr<BitmapLabel> label = make<BitmapLabel>();
    label->m_font = std::move(font);
    label->setString(text);
    return label;
}

void BitmapLabel::setString(const std::string& text)
{
    // Equal text is skipped only when there are glyphs to keep. A new label created with ""
    // therefore still reaches layout() and gets the height of one line.
    if (text == m_text && !m_glyphs.empty()) {
        return;
    }
    m_text = text;
    layout();
}

// The pen runs in font pixels, and results are divided by the scale as they are stored. Node space
// runs up, so the first line starts at the full height and later lines go down. With a line height
// of 40, two lines and scale 2, the line tops are 80 and 40 and the content height is 40.
void BitmapLabel::layout()
{
    m_glyphs.clear();
    if (!m_font) {
        setContentSize({});
        return;
    }
    const BitmapFontInfo& info = m_font->info();
    float scale = contentScale();
    std::vector<uint32_t> chars = decodeUtf8(m_text);
    // Line breaks are counted, not filled lines: "a\n" has two lines, the second one empty.
    int lines = 1 + static_cast<int>(std::count(chars.begin(), chars.end(), uint32_t('\n')));
    float height = info.lineHeight * static_cast<float>(lines);
    float pen = 0, width = 0, lineTop = height;
    uint32_t previous = 0;
    for (uint32_t cp : chars) {
        if (cp == '\n') {
            width = std::max(width, pen);
            pen = 0;
            lineTop -= info.lineHeight;
            // The first character of a line must not be kerned against the last one of the line
            // before.
            previous = 0;
            continue;
        }
        auto it = info.glyphs.find(cp);
        // A character the font lacks takes no width. The previous character stays as it was, so
        // its drawn neighbours are kerned against each other.
        if (it == info.glyphs.end()) {
            continue;
        }
        const BitmapGlyph& g = it->second;
        pen += info.kerningBetween(previous, cp);
        // A glyph without area, such as a space may be, gets no quad but still moves the pen
        // below.
        if (g.rect.size.width > 0 && g.rect.size.height > 0) {
            float top = lineTop - g.yOffset;
            // yOffset counts down from the top of the line, while the box starts at its bottom
            // edge. With lineTop 80, yOffset 5, a glyph height of 20 and scale 2, the top is 75
            // and the box begins at (75 - 20) / 2 = 27.5.
            Rect box{(pen + g.xOffset) / scale, (top - g.rect.size.height) / scale, g.rect.size.width / scale,
                     g.rect.size.height / scale};
            m_glyphs.push_back({cp, m_font->page(g.page), g.rect, box});
        }
        pen += g.xAdvance;
        previous = cp;
    }
    // The last line has no line break to close it, so its width is taken here.
    width = std::max(width, pen);
    setContentSize({width / scale, height / scale});
}

void BitmapLabel::draw(Renderer& renderer, const AffineTransform& world)
{
    uint8_t opacity = getEffectiveOpacity();
    if (opacity == 0) {
        return;
    }
    Color3B c = getEffectiveColor();
    TexturedQuad quad;
    quad.color = {c.r, c.g, c.b, opacity};
    for (const Glyph& g : m_glyphs) {
        quad.texture = g.texture;
        quad.source = g.source;
        quad.dest = g.box;
        renderer.drawTexturedQuad(world, quad);
    }
}

// --- system font ------------------------------------------------------------------------------

SystemLabel::SystemLabel()
{
    setAnchorPoint({0.5f, 0.5f});
}

Ptr<SystemLabel> SystemLabel::create(const std::string& text, const std::string& fontName, float fontSize)
{
    // The fields are set directly and rendered once; going through the setters would render the
    // text for each changed value.
    Ptr<SystemLabel> label = make<SystemLabel>();
    label->m_text = text;
    label->m_fontName = fontName;
    label->m_fontSize = fontSize;
    label->render();
    return label;
}

void SystemLabel::setString(const std::string& text)
{
    if (text != m_text) {
        m_text = text;
        render();
    }
}

void SystemLabel::setFontName(const std::string& fontName)
{
    if (fontName != m_fontName) {
        m_fontName = fontName;
        render();
    }
}

void SystemLabel::setFontSize(float fontSize)
{
    if (fontSize != m_fontSize) {
        m_fontSize = fontSize;
        render();
    }
}

void SystemLabel::render()
{
    float scale = contentScale();
    // Drawn at texture resolution, so that the text is as sharp as the sheets around it.
    m_texture = renderSystemTextTexture(m_fontName, m_fontSize * scale, m_text, "system label");
    // Having no texture is a normal state: draw() checks for it and shows nothing.
    if (!m_texture) {
        m_textureSize = {};
        // An empty label still has the height of a line, so that layouts do not jump.
        setContentSize({0, m_text.empty() ? m_fontSize : 0});
        return;
    }
    // Back from pixels to node units: a texture of 120 by 48 pixels at scale 2 makes a label of 60
    // by 24.
    m_textureSize = {static_cast<float>(m_texture->pixelsWide()) / scale,
                     static_cast<float>(m_texture->pixelsHigh()) / scale};
    setContentSize(m_textureSize);
}

void SystemLabel::draw(Renderer& renderer, const AffineTransform& world)
{
    uint8_t opacity = getEffectiveOpacity();
    if (!m_texture || opacity == 0) {
        return;
    }
    Color3B c = getEffectiveColor();
    TexturedQuad quad;
    quad.texture = m_texture.get();
    // The source covers the whole texture in pixels, the destination the same area in node units.
    quad.source = {0, 0, static_cast<float>(m_texture->pixelsWide()),
                   static_cast<float>(m_texture->pixelsHigh())};
    quad.dest = {0, 0, m_textureSize.width, m_textureSize.height};
    quad.color = {c.r, c.g, c.b, opacity};
    renderer.drawTexturedQuad(world, quad);
}

} // namespace zen
