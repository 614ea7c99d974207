// Text nodes: labels drawn from a bitmap font (.fnt) and labels drawn with a system font.
// Both take their colour from the node's colour and default to a centred anchor.
#pragma once

#include "engine/BitmapFont.h"
#include "engine/Node.h"
#include "engine/Renderer.h"
#include "engine/Texture.h"

#include <string>
#include <vector>

namespace zen {

class BitmapLabel : public Node {
public:
    BitmapLabel();
    // Null (logged) when the font cannot be loaded.
    [[nodiscard]] static Ptr<BitmapLabel> create(const std::string& text, const std::string& fntFile);

    void setString(const std::string& text);
    [[nodiscard]] const std::string& getString() const { return m_text; }
    [[nodiscard]] BitmapFont* getFont() const { return m_font.get(); }

    struct Glyph {
        uint32_t codePoint;
        const Texture* texture;
        Rect source; // page pixels
        Rect box;    // node space
    };
    // The laid-out glyphs, in drawing order. Characters the font lacks take no room.
    [[nodiscard]] const std::vector<Glyph>& getGlyphs() const { return m_glyphs; }

    void draw(Renderer& renderer, const AffineTransform& world) override;

private:
    void layout();

    Ptr<BitmapFont> m_font;
    std::string m_text;
    std::vector<Glyph> m_glyphs;
};

class SystemLabel : public Node {
public:
    SystemLabel();
    // `fontSize` in design units. Never null: a font that cannot be opened draws nothing (logged).
    [[nodiscard]] static Ptr<SystemLabel> create(const std::string& text, const std::string& fontName,
                                                 float fontSize);

    void setString(const std::string& text);
    [[nodiscard]] const std::string& getString() const { return m_text; }
    void setFontName(const std::string& fontName);
    [[nodiscard]] const std::string& getFontName() const { return m_fontName; }
    void setFontSize(float fontSize);
    [[nodiscard]] float getFontSize() const { return m_fontSize; }
    [[nodiscard]] Texture* getTexture() const { return m_texture.get(); }

    void draw(Renderer& renderer, const AffineTransform& world) override;

private:
    void render();

    std::string m_text;
    std::string m_fontName;
    float m_fontSize = 12;
    Ptr<Texture> m_texture;
    Size m_textureSize; // design units
};

} // namespace zen
