/*
 * Converts between UTF-8 bytes and code points and quotes text for JSON. Decoding, counting and
 * sanitizing all rest on one strict sequence check, so they agree on which bytes are well formed.
 * Encoding, removing the last character and JSON quoting work on their input without that check.
 */
#include "engine/Utf8.h"

#include <cstdio>

namespace zen {

// Returns the byte length of the sequence at i, or 0 if it is malformed. s[i] is read unchecked,
// so i must be below s.size(). codePoint may be null and is written only on success.
size_t utf8SequenceLength(std::string_view s, size_t i, uint32_t* codePoint)
{
    auto c = static_cast<unsigned char>(s[i]);
    int extra = 0;
    uint32_t cp = 0;
    uint32_t min = 0;
    if (c < 0x80) {
        cp = c;
    } else if ((c & 0xE0) == 0xC0) {
        extra = 1, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is malformed: with i = 1, extra = 2 and size 3, 3
    // >= 3 gives 0.
    if (i + static_cast<size_t>(extra) >= s.size()) {
        return 0;
    }
    for (int k = 1; k <= extra; ++k) {
        auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) {
            return 0;
        }
        // Each continuation byte adds six bits: E3 81 82 goes 0x3, 0xC1, 0x3042.
        cp = (cp << 6) | (cc & 0x3F);
    }
    // min rejects overlong forms: C0 80 decodes to 0, below 0x80. Surrogates and values past
    // 0x10FFFF are refused too.
    if (extra > 0 && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) {
        return 0;
    }
    if (codePoint) {
        *codePoint = cp;
    }
    return static_cast<size_t>(extra) + 1;
}

std::vector<uint32_t> decodeUtf8(std::string_view s)
{
    std::vector<uint32_t> out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        uint32_t cp = 0;
        size_t n = utf8SequenceLength(s, i, &cp);
        out.push_back(n ? cp : 0xFFFD);
        // A malformed byte advances by one, so the loop always ends; a truncated E3 81 yields two
        // replacement characters.
        i += n ? n : 1;
    }
    return out;
}

std::string sanitizeUtf8(std::string_view s, size_t maxChars)
{
    std::string out;
    size_t chars = 0;
    // maxChars counts the code points kept; dropped bytes don't use it up.
    for (size_t i = 0; i < s.size() && chars < maxChars;) {
        size_t n = utf8SequenceLength(s, i, nullptr);
        if (n == 0) {
            ++i;
            continue;
        }
        out.append(s.substr(i, n));
        i += n;
        ++chars;
    }
    return out;
}

void encodeUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

size_t utf8PopBack(std::string& s)
{
    if (s.empty()) {
        return 0;
    }
    size_t i = s.size() - 1;
    // Step back over continuation bytes to the lead byte, at most three.
    while (i > 0 && s.size() - i < 4 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) {
        --i;
    }
    // For "a" followed by E3 81 82, i stops at 1 and three bytes go.
    size_t removed = s.size() - i;
    s.erase(i);
    return removed;
}

size_t utf8Length(std::string_view text)
{
    return decodeUtf8(text).size();
}

void appendJsonQuoted(std::string& out, std::string_view text)
{
    out += '"';
    // Unsigned, so bytes from 0x80 up don't compare as negative and get escaped as control
    // characters.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

} // namespace zen
