// Textures: pictures ready for drawing, and the process-wide cache that keys them by file name.
#pragma once

#include "engine/Image.h"
#include "engine/Math.h"
#include "engine/PixelFormat.h"
#include "engine/Ref.h"

#include <string>
#include <unordered_map>

namespace zen {

// Pixels are kept in the format asked for: RGBA4444 halves the memory of a sheet and keeps 4 bits
// a channel, so the colours drawn are the rounded ones. A8 is kept as white with the alpha.
class Texture : public Ref {
public:
    // What the renderer's backend keeps for the texture; defined, made and read by the backend.
    struct Native;

    // Null when the image is empty. `key` is only remembered, for logs and the cache.
    [[nodiscard]] static Ptr<Texture> createFromImage(const Image& image, PixelFormat format,
                                                      std::string key = {});
    // A PNG (or any picture SDL_image reads) at an exact path; null and a log line on failure.
    [[nodiscard]] static Ptr<Texture> createFromFile(const std::string& path, PixelFormat format,
                                                     std::string key = {});

    [[nodiscard]] int pixelsWide() const { return m_width; }
    [[nodiscard]] int pixelsHigh() const { return m_height; }
    [[nodiscard]] PixelFormat pixelFormat() const { return m_format; }
    [[nodiscard]] const std::string& key() const { return m_key; }
    // The pixels as stored (after any reduction to 4 bits a channel).
    [[nodiscard]] Image toImage() const;

private:
    friend struct TextureFactory;
    Texture() = default;
    ~Texture() override;

    int m_width = 0;
    int m_height = 0;
    PixelFormat m_format = PixelFormat::RGBA8888;
    std::string m_key;
    Native* m_native = nullptr;
};

class TextureCache {
public:
    static TextureCache& instance();

    // The texture of a file name (looked up through the file utilities), loaded on first use
    // in the stage's default pixel format and kept under that name. Null and a log line on failure.
    [[nodiscard]] Ptr<Texture> load(const std::string& file);
    [[nodiscard]] Texture* find(const std::string& key) const;
    void add(const std::string& key, Ptr<Texture> texture);
    // True when something was stored under the key. Sprites that still use it keep it alive.
    bool remove(const std::string& key);
    // Drops every texture that only the cache still holds.
    void removeUnused();
    void clear();
    [[nodiscard]] size_t size() const { return m_textures.size(); }

    // Textures are shared by every stage of the process, and so are these: texture pixels per
    // design unit (what sprites and labels divide by), and the format new textures are kept in.
    void setContentScale(float factor) { m_contentScale = factor > 0 ? factor : 1.0f; }
    [[nodiscard]] float contentScale() const { return m_contentScale; }
    void setDefaultPixelFormat(PixelFormat format) { m_pixelFormat = format; }
    [[nodiscard]] PixelFormat defaultPixelFormat() const { return m_pixelFormat; }

private:
    TextureCache() = default;
    std::unordered_map<std::string, Ptr<Texture>> m_textures;
    float m_contentScale = 1.0f;
    PixelFormat m_pixelFormat = PixelFormat::RGBA8888;
};

} // namespace zen
