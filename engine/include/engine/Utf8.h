// UTF-8 helpers for labels and text fields.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zen {

// Bytes of the well-formed sequence starting at s[i] (and its code point), or 0 when the bytes
// there are not one (a stray continuation, an overlong form, a surrogate, a cut-off end).
[[nodiscard]] size_t utf8SequenceLength(std::string_view s, size_t i, uint32_t* codePoint);
// Code points; each byte that starts no well-formed sequence becomes U+FFFD.
[[nodiscard]] std::vector<uint32_t> decodeUtf8(std::string_view text);
// Characters as decodeUtf8 counts them.
[[nodiscard]] size_t utf8Length(std::string_view text);
// At most `maxChars` well-formed characters of `text`; bytes that are not UTF-8 are dropped.
[[nodiscard]] std::string sanitizeUtf8(std::string_view text, size_t maxChars = SIZE_MAX);
void encodeUtf8(std::string& out, uint32_t codePoint);
// Removes the last character; returns the bytes removed.
size_t utf8PopBack(std::string& s);
// Appends `text` as a JSON string: quoted, with quotes, backslashes and control bytes escaped.
void appendJsonQuoted(std::string& out, std::string_view text);

} // namespace zen
