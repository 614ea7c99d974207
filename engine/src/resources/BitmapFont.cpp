/*
 * Turns the text description of a bitmap font into glyph, kerning and page tables, and keeps
 * loaded fonts for reuse. Each line is split into a tag and its pairs, then stored according to
 * the tag; checks that span several lines wait until the text has been read. Loading then fetches
 * the page textures through TextureCache, from the directory of the description. A font enters the
 * shared cache after its last page has loaded, so a failed load leaves no half-built font there.
 */
#include "engine/BitmapFont.h"
#include "engine/Utf8.h"

#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "resources/NumberText.h"

#include <charconv>

namespace zen {

// The pair is ordered: an entry for (65, 86) does not answer a query for (86, 65). A pair without
// an entry gives 0, which means no adjustment.
float BitmapFontInfo::kerningBetween(uint32_t first, uint32_t second) const
{
    auto it = kerning.find({first, second});
    return it == kerning.end() ? 0.0f : it->second;
}

namespace {

// One line: a tag followed by key=value pairs; values may be quoted and contain spaces.
struct FntLine {
    // The views point into the text being parsed, so whatever must outlive it is copied into a
    // std::string.
    std::string_view tag;
    std::vector<std::pair<std::string_view, std::string_view>> pairs;

    // Searches from the front, so the first value wins when a key is repeated.
    [[nodiscard]] std::optional<std::string_view> get(std::string_view key) const
    {
        for (const auto& [k, v] : pairs) {
            if (k == key) {
                return v;
            }
        }
        return std::nullopt;
    }
};

// Cuts "char id=65 x=2" into the tag char and the pairs id/65 and x/2. A blank line succeeds with
// an empty tag, while a word without = or an unclosed quote gives false. Earlier pairs are cleared
// because the caller reuses one FntLine.
bool splitLine(std::string_view line, FntLine& out)
{
    size_t i = 0;
    auto skipSpace = [&] {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) {
            ++i;
        }
    };
    skipSpace();
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
        ++i;
    }
    out.tag = line.substr(start, i - start);
    out.pairs.clear();
    while (true) {
        skipSpace();
        if (i >= line.size()) {
            return true;
        }
        size_t keyStart = i;
        while (i < line.size() && line[i] != '=' && line[i] != ' ' && line[i] != '\t') {
            ++i;
        }
        if (i >= line.size() || line[i] != '=') {
            return false;
        }
        std::string_view key = line.substr(keyStart, i - keyStart);
        ++i;
        std::string_view value;
        if (i < line.size() && line[i] == '"') {
            // The search starts behind the opening quote, so face="Open Sans" yields Open Sans
            // without quotes, and scanning resumes after the closing one.
            size_t close = line.find('"', i + 1);
            if (close == std::string_view::npos) {
                return false;
            }
            value = line.substr(i + 1, close - i - 1);
            i = close + 1;
        } else {
            size_t valueStart = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
                ++i;
            }
            value = line.substr(valueStart, i - valueStart);
        }
        out.pairs.emplace_back(key, value);
    }
}

// A missing optional key succeeds and leaves out at the value it had. A key that is present must
// hold a valid number, even an optional one.
template <typename T> bool readNumber(const FntLine& line, std::string_view key, T& out, bool required = true)
{
    auto v = line.get(key);
    if (!v) {
        return !required;
    }
    // "padding=1,1,1,1" and the like are lists; the numbers we read are single values.
    return parseWholeNumber(*v, out);
}

} // namespace

std::optional<BitmapFontInfo> parseBitmapFont(std::string_view text, std::string* error)
{
    BitmapFontInfo info;
    bool haveCommon = false;
    int lineNo = 0;
    std::string message;
    // Returns false so that parseAll can record the reason and stop in one statement. lineNo
    // already includes the current line, counting from 1.
    auto fail = [&](const std::string& what) {
        message = "line " + std::to_string(lineNo) + ": " + what;
        return false;
    };
    auto parseAll = [&]() -> bool {
        size_t pos = 0;
        FntLine line;
        // With <= an empty text still gets one pass, and a final newline gives one more empty
        // line, skipped below. For a last line without a newline, end is text.size(), so pos
        // becomes size + 1 and the loop ends.
        while (pos <= text.size()) {
            size_t end = text.find('\n', pos);
            if (end == std::string_view::npos) {
                end = text.size();
            }
            std::string_view raw = text.substr(pos, end - pos);
            pos = end + 1;
            ++lineNo;
            if (!splitLine(raw, line)) {
                return fail("malformed key=value pairs");
            }
            if (line.tag.empty()) {
                continue;
            }
            if (line.tag == "info") {
                info.face = std::string(line.get("face").value_or(""));
                if (!readNumber(line, "size", info.size, false)) {
                    return fail("bad size");
                }
            } else if (line.tag == "common") {
                int pages = 0;
                if (!readNumber(line, "lineHeight", info.lineHeight) ||
                    !readNumber(line, "base", info.base) || !readNumber(line, "scaleW", info.scaleW, false) ||
                    !readNumber(line, "scaleH", info.scaleH, false) ||
                    !readNumber(line, "pages", pages, false)) {
                    return fail("bad common line");
                }
                haveCommon = true;
            } else if (line.tag == "page") {
                int id = 0;
                auto file = line.get("file");
                if (!readNumber(line, "id", id) || !file || file->empty()) {
                    return fail("bad page line");
                }
                info.pages[id] = std::string(*file);
            } else if (line.tag == "char") {
                uint32_t id = 0;
                BitmapGlyph g;
                float x = 0, y = 0, w = 0, h = 0;
                if (!readNumber(line, "id", id) || !readNumber(line, "x", x) || !readNumber(line, "y", y) ||
                    !readNumber(line, "width", w) || !readNumber(line, "height", h) ||
                    !readNumber(line, "xoffset", g.xOffset, false) ||
                    !readNumber(line, "yoffset", g.yOffset, false) ||
                    !readNumber(line, "xadvance", g.xAdvance) || !readNumber(line, "page", g.page, false)) {
                    return fail("bad char line");
                }
                // Zero is let through, since a glyph such as a space can have nothing to draw and
                // still advance.
                if (w < 0 || h < 0) {
                    return fail("negative glyph size");
                }
                g.rect = {x, y, w, h};
                info.glyphs[id] = g;
            } else if (line.tag == "kerning") {
                uint32_t first = 0, second = 0;
                float amount = 0;
                if (!readNumber(line, "first", first) || !readNumber(line, "second", second) ||
                    !readNumber(line, "amount", amount)) {
                    return fail("bad kerning line");
                }
                info.kerning[{first, second}] = amount;
            }
            // "chars" and "kernings" only carry counts; unknown tags are skipped.
        }
        return true;
    };
    if (!parseAll()) {
        if (error) {
            *error = message;
        }
        return std::nullopt;
    }
    if (!haveCommon || info.pages.empty()) {
        if (error) {
            *error = haveCommon ? "no page line" : "no common line";
        }
        return std::nullopt;
    }
    // Checked after the whole text, so a char line may come before the page line it refers to.
    // Once this loop has passed, each glyph's page has an entry in info.pages.
    for (const auto& [id, g] : info.glyphs) {
        if (!info.pages.count(g.page)) {
            if (error) {
                *error = "char " + std::to_string(id) + " names missing page " + std::to_string(g.page);
            }
            return std::nullopt;
        }
    }
    return info;
}

namespace {
// Built on first use and keyed by the path exactly as given to load, so two spellings of one path
// make two entries.
std::unordered_map<std::string, Ptr<BitmapFont>>& fontCache()
{
    static std::unordered_map<std::string, Ptr<BitmapFont>> cache;
    return cache;
}
} // namespace

// Failures are not remembered, so a later call with the same path tries again.
Ptr<BitmapFont> BitmapFont::load(const std::string& fntFile)
{
    if (auto it = fontCache().find(fntFile); it != fontCache().end()) {
        return it->second;
    }
    auto text = FileUtils::instance().stringFromFile(fntFile);
    if (!text) {
        log("BITMAPFONT: file not found: %s", fntFile.c_str());
        return nullptr;
    }
    std::string error;
    auto info = parseBitmapFont(*text, &error);
    if (!info) {
        log("BITMAPFONT: %s is malformed: %s", fntFile.c_str(), error.c_str());
        return nullptr;
    }
    Ptr<BitmapFont> font(new BitmapFont());
    size_t slash = fntFile.rfind('/');
    // Page names are relative to the description: fonts/a.fnt gives fonts/ with its slash, and
    // page a.png becomes fonts/a.png. A path without a slash gives an empty directory.
    std::string dir = slash == std::string::npos ? std::string{} : fntFile.substr(0, slash + 1);
    for (const auto& [id, file] : info->pages) {
        Ptr<Texture> page = TextureCache::instance().load(dir + file);
        if (!page) {
            log("BITMAPFONT: %s: page %d (%s) cannot be loaded", fntFile.c_str(), id, file.c_str());
            return nullptr;
        }
        font->m_pages[id] = std::move(page);
    }
    // This move has to follow the loop, which still reads info->pages.
    font->m_info = std::move(*info);
    fontCache()[fntFile] = font;
    return font;
}

// Gives up the cache's own references. A font still held through a Ptr elsewhere lives on, and the
// next load of its path builds a second object.
void BitmapFont::purgeCache()
{
    fontCache().clear();
}

// The font keeps ownership of the texture, and an id it has no page for gives null.
Texture* BitmapFont::page(int id) const
{
    auto it = m_pages.find(id);
    return it == m_pages.end() ? nullptr : it->second.get();
}

} // namespace zen
