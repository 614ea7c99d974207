/*
 * Loads sprite sheets, each a property list naming rectangles within one picture, and serves the
 * frames by name. The public ways of adding a sheet differ in how they find the texture, and all
 * end in addParsed, which validates the entire list before it changes the cache. Two tables work
 * together: m_frames maps a name to its frame and the list it came from, and m_loaded maps a list
 * to the names it brought. Removing a sheet uses both, so that it takes out just the frames that
 * still belong to it.
 */
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/PropertyList.h"
#include "engine/SpriteFrame.h"

#include <cmath>
#include <vector>

namespace zen {

Ptr<SpriteFrame> SpriteFrame::create(Ptr<Texture> texture, Rect rect, bool rotated, Vec2 offset,
                                     Size originalSize)
{
    Ptr<SpriteFrame> f(new SpriteFrame());
    f->m_texture = std::move(texture);
    f->m_rect = rect;
    f->m_rotated = rotated;
    f->m_offset = offset;
    // Both sides must be positive for the original size to count; with 0 by 32 the size of the
    // rectangle is used instead.
    f->m_originalSize = (originalSize.width > 0 && originalSize.height > 0) ? originalSize : rect.size;
    return f;
}

SpriteFrameCache& SpriteFrameCache::instance()
{
    static SpriteFrameCache cache;
    return cache;
}

namespace {

std::string directoryOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string{} : path.substr(0, slash + 1);
}

// A dot counts only in the last path component: ui/a.plist becomes ui/a.png, while v1.2/sheet has
// its dot before the slash and becomes v1.2/sheet.png.
std::string replaceExtension(const std::string& path, const char* ext)
{
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return path + ext;
    }
    return path.substr(0, dot) + ext;
}

// Holds a checked frame until the whole list has passed, before any SpriteFrame is made.
struct ParsedFrame {
    std::string name;
    Rect rect;
    bool rotated = false;
    Vec2 offset;
    Size originalSize;
};

// Numbers written as strings are accepted as well, through asNumber. An absent key and an unusable
// value look the same to the caller.
std::optional<float> number(const PlistValue& d, const char* key)
{
    const PlistValue* v = d.find(key);
    if (!v) {
        return std::nullopt;
    }
    auto n = v->asNumber();
    return n ? std::optional<float>(static_cast<float>(*n)) : std::nullopt;
}

std::optional<std::string> text(const PlistValue& d, const char* key)
{
    const PlistValue* v = d.find(key);
    return v ? v->asString() : std::nullopt;
}

// An absent or unreadable flag counts as false.
bool flag(const PlistValue& d, const char* key)
{
    const PlistValue* v = d.find(key);
    auto b = v ? v->asBool() : std::nullopt;
    return b.value_or(false);
}

// One frame dictionary in the layout of `format`; false with `why` set when it does not fit.
bool parseFrame(const PlistValue& d, int format, ParsedFrame& out, std::string& why)
{
    // Format 0 spells out each number under its own key, while the other formats pack them into
    // brace strings.
    if (format == 0) {
        auto x = number(d, "x"), y = number(d, "y"), w = number(d, "width"), h = number(d, "height");
        if (!x || !y || !w || !h) {
            why = "missing x, y, width or height";
            return false;
        }
        out.rect = {*x, *y, *w, *h};
        out.offset = {number(d, "offsetX").value_or(0), number(d, "offsetY").value_or(0)};
        // The sign is dropped, so an original width of -40 is read as 40. Without the key the
        // frame's own width is used.
        float ow = std::fabs(number(d, "originalWidth").value_or(*w));
        float oh = std::fabs(number(d, "originalHeight").value_or(*h));
        out.originalSize = {ow, oh};
        return true;
    }
    // Formats 1 and 2 share their key names; format 3 has its own.
    const char* rectKey = format == 3 ? "textureRect" : "frame";
    const char* offsetKey = format == 3 ? "spriteOffset" : "offset";
    const char* sizeKey = format == 3 ? "spriteSourceSize" : "sourceSize";
    auto rectText = text(d, rectKey);
    auto rect = rectText ? parsePlistRect(*rectText) : std::nullopt;
    if (!rect) {
        why = std::string("bad or missing ") + rectKey;
        return false;
    }
    out.rect = *rect;
    out.offset = {};
    // A missing offset stays zero, but one that is present as a string must parse or the frame is
    // refused. The source size below follows the same rule, starting from the size of the
    // rectangle.
    if (auto t = text(d, offsetKey)) {
        auto p = parsePlistPoint(*t);
        if (!p) {
            why = std::string("bad ") + offsetKey;
            return false;
        }
        out.offset = *p;
    }
    out.originalSize = rect->size;
    if (auto t = text(d, sizeKey)) {
        auto s = parsePlistSize(*t);
        if (!s) {
            why = std::string("bad ") + sizeKey;
            return false;
        }
        out.originalSize = *s;
    }
    // Format 1 never reads a rotation flag, so its frames are always upright.
    out.rotated = format == 2 ? flag(d, "rotated") : format == 3 ? flag(d, "textureRotated") : false;
    if (out.rect.size.width < 0 || out.rect.size.height < 0) {
        why = "negative size";
        return false;
    }
    return true;
}

} // namespace

// Finds the picture from the list's metadata, relative to the list's directory, and hands over to
// the overload taking a file name. That one reads the list again, so a parse error is not logged
// here.
bool SpriteFrameCache::addFrames(const std::string& plist)
{
    auto content = FileUtils::instance().stringFromFile(plist);
    if (!content) {
        log("SPRITEFRAMES: property list not found: %s", plist.c_str());
        return false;
    }
    std::string error;
    auto root = parsePropertyList(*content, &error);
    std::string textureFile;
    if (root) {
        if (const PlistValue* meta = root->find("metadata")) {
            auto name = text(*meta, "textureFileName");
            // The second key is tried when the first is absent or not a string. An empty first
            // name does not lead to it, but to the .png name below.
            if (!name) {
                name = text(*meta, "realTextureFileName");
            }
            if (name && !name->empty()) {
                textureFile = directoryOf(plist) + *name;
            }
        }
    }
    if (textureFile.empty()) {
        textureFile = replaceExtension(plist, ".png");
    }
    return addFrames(plist, textureFile);
}

bool SpriteFrameCache::addFrames(const std::string& plist, const std::string& textureFile)
{
    // Read before the texture, so a missing list does not cause a picture to be loaded.
    auto content = FileUtils::instance().stringFromFile(plist);
    if (!content) {
        log("SPRITEFRAMES: property list not found: %s", plist.c_str());
        return false;
    }
    Ptr<Texture> texture = TextureCache::instance().load(textureFile);
    if (!texture) {
        log("SPRITEFRAMES: no picture %s for %s", textureFile.c_str(), plist.c_str());
        return false;
    }
    return addParsed(plist, *content, std::move(texture));
}

bool SpriteFrameCache::addFrames(const std::string& plist, Ptr<Texture> texture)
{
    if (!texture) {
        log("SPRITEFRAMES: no texture for %s", plist.c_str());
        return false;
    }
    auto content = FileUtils::instance().stringFromFile(plist);
    if (!content) {
        log("SPRITEFRAMES: property list not found: %s", plist.c_str());
        return false;
    }
    return addParsed(plist, *content, std::move(texture));
}

bool SpriteFrameCache::addParsed(const std::string& plist, const std::string& content, Ptr<Texture> texture)
{
    std::string error;
    auto root = parsePropertyList(content, &error);
    if (!root) {
        log("SPRITEFRAMES: %s is malformed: %s", plist.c_str(), error.c_str());
        return false;
    }
    const PlistValue* frames = root->find("frames");
    if (!frames || !frames->isDict()) {
        log("SPRITEFRAMES: %s has no frames dictionary", plist.c_str());
        return false;
    }
    int format = 0;
    if (const PlistValue* meta = root->find("metadata")) {
        // A list without a format counts as format 0, and a fraction is cut off.
        format = static_cast<int>(number(*meta, "format").value_or(0));
    }
    if (format < 0 || format > 3) {
        log("SPRITEFRAMES: %s has unsupported format %d", plist.c_str(), format);
        return false;
    }
    // Parse everything first, so that a bad entry leaves the cache as it was.
    std::vector<ParsedFrame> parsed;
    for (const auto& [name, value] : frames->dict()) {
        ParsedFrame f;
        f.name = name;
        std::string why;
        if (!value.isDict() || !parseFrame(value, format, f, why)) {
            log("SPRITEFRAMES: %s: frame %s: %s", plist.c_str(), name.c_str(),
                why.empty() ? "not a dictionary" : why.c_str());
            return false;
        }
        // The rectangle keeps the upright size of the frame, while a rotated one lies on its side
        // in the picture. A rotated 40 by 20 frame at x = 100 covers 20 across and 40 down, so its
        // right edge is 120. An edge equal to the picture's size still fits.
        float w = f.rotated ? f.rect.size.height : f.rect.size.width;
        float h = f.rotated ? f.rect.size.width : f.rect.size.height;
        if (f.rect.origin.x < 0 || f.rect.origin.y < 0 || f.rect.origin.x + w > texture->pixelsWide() ||
            f.rect.origin.y + h > texture->pixelsHigh()) {
            log("SPRITEFRAMES: %s: frame %s lies outside its %dx%d picture", plist.c_str(), name.c_str(),
                texture->pixelsWide(), texture->pixelsHigh());
            return false;
        }
        parsed.push_back(std::move(f));
    }
    // Touched only after every frame has passed. Loading the same list again adds to its existing
    // names, so frames from the earlier load can still be removed with it.
    std::set<std::string>& names = m_loaded[plist];
    for (ParsedFrame& f : parsed) {
        // A name already taken by another list now belongs to this one, as the entry records the
        // new plist.
        m_frames.insert_or_assign(
            f.name, Entry{SpriteFrame::create(texture, f.rect, f.rotated, f.offset, f.originalSize), plist});
        names.insert(f.name);
    }
    return true;
}

void SpriteFrameCache::removeFrames(const std::string& plist)
{
    auto it = m_loaded.find(plist);
    if (it == m_loaded.end()) {
        return;
    }
    for (const std::string& name : it->second) {
        auto f = m_frames.find(name);
        // A frame since replaced by another list or by addFrame carries a different plist and must
        // stay.
        if (f != m_frames.end() && f->second.plist == plist) {
            m_frames.erase(f);
        }
    }
    // Has to come last, since the loop above walks the set stored in this entry.
    m_loaded.erase(it);
}

// The empty plist marks a frame that came from no list, so removing a sheet that once had this
// name leaves it alone. A null frame changes nothing.
void SpriteFrameCache::addFrame(const std::string& name, Ptr<SpriteFrame> frame)
{
    if (frame) {
        m_frames.insert_or_assign(name, Entry{std::move(frame), {}});
    }
}

void SpriteFrameCache::removeFrame(const std::string& name)
{
    // The name may remain in its list's set in m_loaded; removeFrames looks each name up again and
    // skips those that are gone.
    m_frames.erase(name);
}

// The cache keeps its reference, so a caller that needs the frame beyond its removal must hold a
// Ptr of its own.
SpriteFrame* SpriteFrameCache::frame(const std::string& name) const
{
    auto it = m_frames.find(name);
    return it == m_frames.end() ? nullptr : it->second.frame.get();
}

// Both tables are emptied together, so that no list keeps names for frames that are gone.
void SpriteFrameCache::clear()
{
    m_frames.clear();
    m_loaded.clear();
}

} // namespace zen
