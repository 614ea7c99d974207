/*
 * Converts between plain text and the forms it takes in requests and replies: URL-encoded form
 * bodies, percent-encoding, decimal integers and XML text, and it also counts UTF-8 characters.
 * The readers are strict: malformed input yields nullopt for the whole text, never a partial
 * result. The functions keep no state between calls.
 */
#include "server/FormCodec.h"

#include <charconv>
#include <cstdint>

namespace zsrv {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Turns '+' into a space and %XX into one byte, so a literal plus must arrive as "%2B". The result
// may hold any byte, zero included, and is not checked as UTF-8.
std::optional<std::string> percentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%') {
            // Both digits must be there: "%41" has size 3 and passes at i = 0, while "%4" has size
            // 2 and is refused.
            if (i + 2 >= text.size()) {
                return std::nullopt;
            }
            int hi = hexValue(text[i + 1]);
            int lo = hexValue(text[i + 2]);
            if (hi < 0 || lo < 0) {
                return std::nullopt;
            }
            out.push_back(static_cast<char>(hi * 16 + lo));
            // Skips the two digits; the loop's own step passes the '%'.
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

} // namespace

// Splits at '&' and the first '=' before decoding, so encoded separators stay data: "a=1%262"
// gives a the value "1&2", and "a=b=c" gives it "b=c".
std::optional<FormFields> parseForm(std::string_view body)
{
    FormFields fields;
    while (!body.empty()) {
        size_t amp = body.find('&');
        std::string_view pair = body.substr(0, amp);
        body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
        // Tolerates doubled and trailing separators, as in "a=1&&b=2&".
        if (pair.empty()) {
            continue;
        }
        size_t eq = pair.find('=');
        auto key = percentDecode(pair.substr(0, eq));
        // A key without '=' gets an empty value, the same as "key=".
        auto value = percentDecode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
        if (!key || !value) {
            return std::nullopt;
        }
        // A repeated key refuses the whole body. Keys are compared decoded, so "a=1&%61=2" is a
        // repeat.
        if (!fields.emplace(std::move(*key), std::move(*value)).second) {
            return std::nullopt;
        }
    }
    return fields;
}

std::string formEncode(std::string_view text)
{
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    // Unsigned, because a negative char would give a negative index into kHex. Byte 0xC3 becomes
    // "%C3" from the indexes 12 and 3.
    for (unsigned char c : text) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

// Counts code points, not bytes; for example E2 82 AC builds up 0x2, 0x82, then 0x20AC and counts
// as one.
std::optional<size_t> utf8Length(std::string_view text)
{
    size_t count = 0;
    size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        size_t extra;
        uint32_t cp;
        if (b < 0x80) {
            extra = 0;
            cp = b;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1;
            cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3;
            cp = b & 0x07;
        } else {
            return std::nullopt;
        }
        // The sequence is cut off by the end of the text; checked first so that the loop below
        // stays within it.
        if (i + extra >= text.size()) {
            return std::nullopt;
        }
        for (size_t k = 1; k <= extra; ++k) {
            auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) {
                return std::nullopt;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        // The smallest code point that needs each length. C0 80 decodes to 0, below 0x80, so this
        // overlong form is refused, as are surrogates and values past 0x10FFFF.
        static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return std::nullopt;
        }
        i += extra + 1;
        ++count;
    }
    return count;
}

// Accepts an optional minus and digits, nothing else: a leading '+', spaces, trailing text such as
// "12x" and values outside long long all give nullopt.
std::optional<long long> parseInteger(std::string_view text)
{
    long long value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

std::string xmlEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    appendXmlEscaped(out, text);
    return out;
}

// Appends to `out` in one pass over `text`, so the '&' of an entity just written is not escaped
// again.
void appendXmlEscaped(std::string& out, std::string_view text)
{
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out.push_back(c);
        }
    }
}

} // namespace zsrv
