/*
 * Decides whether a player's name may be kept, in one pass over its bytes. nextCodePoint() decodes
 * and checks one character at a time, refused() ends the pass at a forbidden one, and invisible()
 * tells whether anything has been drawn yet.
 */
#include "PlayerName.h"

#include <cstdint>
#include <optional>

namespace zsrv {

namespace {

constexpr size_t kMaxNameChars = 8;

// The code point at `i` and its length, or nothing for bytes that are not well-formed UTF-8.
std::optional<std::pair<uint32_t, size_t>> nextCodePoint(std::string_view s, size_t i)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        return std::pair<uint32_t, size_t>{b0, 1};
    }
    // Bytes 0x80 to 0xbf only continue a character, and 0xc0 and 0xc1 could only start an overlong
    // form, so none of them may lead.
    size_t n = b0 >= 0xf0 ? 4 : b0 >= 0xe0 ? 3 : b0 >= 0xc2 ? 2 : 0;
    if (n == 0 || b0 > 0xf4 || i + n > s.size()) {
        return std::nullopt;
    }
    // Keeps the lead byte's payload: for three bytes the mask is 0x0f, so e3 81 82 becomes 0x3042.
    uint32_t c = b0 & (0x7f >> n);
    for (size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xc0) != 0x80) {
            return std::nullopt;
        }
        c = (c << 6) | (b & 0x3f);
    }
    // The least value each length may carry: e0 80 80 decodes to 0, below 0x800, and is refused as
    // overlong.
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < least[n] || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) {
        return std::nullopt;
    }
    return std::pair<uint32_t, size_t>{c, n};
}

bool refused(uint32_t c)
{
    const bool control = c < 0x20 || (c >= 0x7f && c <= 0x9f);
    const bool reorders = (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
    return control || reorders;
}

// Spaces, zero-width and format characters and variation selectors draw nothing on their own.
bool invisible(uint32_t c)
{
    switch (c) {
    case 0x20: case 0xa0: case 0xad: case 0x34f: case 0x1680: case 0x180e: case 0x2028: case 0x2029:
    case 0x202f: case 0x205f: case 0x3000: case 0x3164: case 0xfeff: case 0xffa0:
        return true;
    default:
        return (c >= 0x2000 && c <= 0x200f) || (c >= 0x2060 && c <= 0x2064) || (c >= 0xfe00 && c <= 0xfe0f);
    }
}

} // namespace

bool acceptablePlayerName(std::string_view name)
{
    size_t chars = 0;
    bool seen = false;
    // Counts code points, not bytes: eight kana take 24 bytes and still fit.
    for (size_t i = 0; i < name.size(); ++chars) {
        auto next = nextCodePoint(name, i);
        if (!next || refused(next->first)) {
            return false;
        }
        seen = seen || !invisible(next->first);
        i += next->second;
    }
    // An empty name fails here, since nothing was seen.
    return seen && chars <= kMaxNameChars;
}

} // namespace zsrv
