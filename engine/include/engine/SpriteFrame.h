// Sprite frames (named regions of a texture sheet) and the cache that reads them from atlas
// property lists.
#pragma once

#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/Texture.h"

#include <map>
#include <set>
#include <string>
#include <unordered_map>

namespace zen {

// All values are in texture pixels. `rect` is where the frame's pixels lie in the texture; for a
// rotated frame its size is the upright size and the pixels occupy height x width, turned a
// quarter clockwise. `offset` moves the trimmed pixels from the centre of the untrimmed
// `originalSize` (y up).
class SpriteFrame : public Ref {
public:
    [[nodiscard]] static Ptr<SpriteFrame> create(Ptr<Texture> texture, Rect rect, bool rotated = false,
                                                 Vec2 offset = {}, Size originalSize = {});

    [[nodiscard]] Texture* texture() const { return m_texture.get(); }
    [[nodiscard]] const Rect& rect() const { return m_rect; }
    [[nodiscard]] bool rotated() const { return m_rotated; }
    [[nodiscard]] Vec2 offset() const { return m_offset; }
    [[nodiscard]] Size originalSize() const { return m_originalSize; }

private:
    SpriteFrame() = default;

    Ptr<Texture> m_texture;
    Rect m_rect;
    bool m_rotated = false;
    Vec2 m_offset;
    Size m_originalSize;
};

class SpriteFrameCache {
public:
    static SpriteFrameCache& instance();

    // Reads the frames of a property list (found through the file utilities); the picture is the
    // one its metadata names, beside the list, or the list's name with ".png" when none is named.
    // False, with one log line, when the list or its picture is missing or malformed; nothing is
    // added then.
    [[nodiscard]] bool addFrames(const std::string& plist);
    // The same with the picture given by file name (a texture-cache key).
    [[nodiscard]] bool addFrames(const std::string& plist, const std::string& textureFile);
    [[nodiscard]] bool addFrames(const std::string& plist, Ptr<Texture> texture);

    [[nodiscard]] bool isLoaded(const std::string& plist) const { return m_loaded.count(plist) > 0; }
    // Removes the frames that came from this property list (those since replaced by another list
    // stay).
    void removeFrames(const std::string& plist);

    void addFrame(const std::string& name, Ptr<SpriteFrame> frame);
    void removeFrame(const std::string& name);
    [[nodiscard]] SpriteFrame* frame(const std::string& name) const;
    [[nodiscard]] size_t size() const { return m_frames.size(); }
    void clear();

private:
    SpriteFrameCache() = default;
    bool addParsed(const std::string& plist, const std::string& text, Ptr<Texture> texture);

    struct Entry {
        Ptr<SpriteFrame> frame;
        std::string plist;
    };
    std::unordered_map<std::string, Entry> m_frames;
    std::map<std::string, std::set<std::string>> m_loaded;
};

} // namespace zen
