// Textures: pictures ready for drawing, and the process-wide cache that keys them by file name.
#pragma once

#include "engine/Image.h"
#include "engine/Math.h"
#include "engine/PixelFormat.h"
#include "engine/Ref.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace zen {

// What the renderer's backend keeps for a texture: its pixels in the backend's own form and what
// it uploaded of them. Made by the installed backend set (Backends::textureStore), owned by the
// texture, and read back only by the backend that made it.
class TextureStore {
public:
    virtual ~TextureStore() = default;
    // The pixels as stored, in 8-bit RGBA; empty when they cannot be read back.
    [[nodiscard]] virtual Image toImage() const = 0;
    // Readies the pixels in the layout renderers upload, so that the upload is only a copy; may
    // run on any thread before the texture is shared. Stores without such work do nothing.
    virtual void prepareUpload() {}
};

// Pixels are kept in the format asked for: RGBA4444 halves the memory of a sheet and keeps 4 bits
// a channel, so the colours drawn are the rounded ones. A8 is kept as white with the alpha.
class Texture : public Ref {
public:
    // Null when the image is empty. `key` is only remembered, for logs and the cache.
    [[nodiscard]] static Ptr<Texture> createFromImage(const Image& image, PixelFormat format,
                                                      std::string key = {});
    // A picture file (PNG, JPEG, ...) at an exact path; null and a log line on failure.
    [[nodiscard]] static Ptr<Texture> createFromFile(const std::string& path, PixelFormat format,
                                                     std::string key = {});
    // A texture over pixels a backend has stored already (text it drew, say). Null without a store.
    [[nodiscard]] static Ptr<Texture> adopt(std::unique_ptr<TextureStore> store, int width, int height,
                                            PixelFormat format, std::string key);

    [[nodiscard]] int pixelsWide() const { return m_width; }
    [[nodiscard]] int pixelsHigh() const { return m_height; }
    [[nodiscard]] PixelFormat pixelFormat() const { return m_format; }
    [[nodiscard]] const std::string& key() const { return m_key; }
    // The pixels as stored (after any reduction to 4 bits a channel).
    [[nodiscard]] Image toImage() const;
    // For the backend that made it.
    [[nodiscard]] TextureStore* store() const { return m_store.get(); }
    // See TextureStore::prepareUpload.
    void prepareUpload()
    {
        if (m_store) {
            m_store->prepareUpload();
        }
    }

private:
    Texture() = default;
    ~Texture() override;

    int m_width = 0;
    int m_height = 0;
    PixelFormat m_format = PixelFormat::RGBA8888;
    std::string m_key;
    std::unique_ptr<TextureStore> m_store;
};

// Pictures are decoded off the frame where the game can say ahead what it will need: prefetch()
// decodes a file on a thread of the cache's own and readies its pixels for the renderer; the
// platform may upload them in a frame's spare time (madeAhead()), and the load() that follows only
// hands the texture over. A texture removed from the cache is kept aside, up to a budget of bytes, so that a
// screen shown again finds its pictures without decoding them again.
class TextureCache {
public:
    static TextureCache& instance();
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // The texture of a file name (looked up through the file utilities), loaded on first use
    // in the stage's default pixel format and kept under that name. Null and a log line on failure.
    [[nodiscard]] Ptr<Texture> load(const std::string& file);
    // Starts decoding the file for a later load(), unless it is loaded, kept aside or on its way.
    // False when the file is not found.
    bool prefetch(const std::string& file);
    // The textures decoded ahead in the current default format and not loaded yet, in the order
    // they were asked for.
    [[nodiscard]] std::vector<Ptr<Texture>> madeAhead() const;
    [[nodiscard]] Texture* find(const std::string& key) const;
    void add(const std::string& key, Ptr<Texture> texture);
    // True when something was stored under the key. Sprites that still use it keep it alive; the
    // cache keeps it aside for a later load() of the same file while the budget allows.
    bool remove(const std::string& key);
    // Drops every texture that only the cache still holds, and those kept aside.
    void removeUnused();
    void clear();
    [[nodiscard]] size_t size() const { return m_textures.size(); }
    // Whether files decoded ahead are also readied for upload (TextureStore::prepareUpload): worth
    // it where a renderer uploads them, a window; a copy kept for nothing elsewhere. Off at first.
    void setReadiesUploads(bool ready) { m_readiesUploads = ready; }
    // Bytes of pixels kept aside after remove(); 0 keeps nothing.
    void setKeptAsideBudget(size_t bytes);
    [[nodiscard]] size_t keptAsideBytes() const { return m_asideBytes; }

    // Textures are shared by every stage of the process, and so are these: texture pixels per
    // design unit (what sprites and labels divide by), and the format new textures are kept in.
    void setContentScale(float factor) { m_contentScale = factor > 0 ? factor : 1.0f; }
    [[nodiscard]] float contentScale() const { return m_contentScale; }
    void setDefaultPixelFormat(PixelFormat format) { m_pixelFormat = format; }
    [[nodiscard]] PixelFormat defaultPixelFormat() const { return m_pixelFormat; }

private:
    TextureCache();
    struct Decoder;
    struct Aside {
        std::string key;
        Ptr<Texture> texture;
        size_t bytes;
    };
    void keepAside(std::string key, Ptr<Texture> texture);
    void trimAside();
    void dropAside();

    std::unordered_map<std::string, Ptr<Texture>> m_textures;
    std::vector<Aside> m_aside; // oldest first
    size_t m_asideBytes = 0;
    size_t m_asideBudget;
    std::unique_ptr<Decoder> m_decoder;
    bool m_readiesUploads = false;
    float m_contentScale = 1.0f;
    PixelFormat m_pixelFormat = PixelFormat::RGBA8888;
};

} // namespace zen
