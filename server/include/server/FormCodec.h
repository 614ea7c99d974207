// application/x-www-form-urlencoded bodies and the text checks the service applies to their values.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zsrv {

using FormFields = std::map<std::string, std::string>;

// Decodes "a=1&b=x%20y" into its fields ('+' reads as a space). Returns nothing for a malformed
// body: a bad percent escape or a field given twice.
[[nodiscard]] std::optional<FormFields> parseForm(std::string_view body);

// Percent-encodes every byte outside the unreserved set of RFC 3986.
[[nodiscard]] std::string formEncode(std::string_view text);

// Number of code points, or nothing when the bytes are not valid UTF-8 (overlong forms and
// surrogates included).
[[nodiscard]] std::optional<size_t> utf8Length(std::string_view text);

// Reads a whole decimal number with an optional minus sign; nothing for anything else.
[[nodiscard]] std::optional<long long> parseInteger(std::string_view text);

// Escapes text for an XML element.
[[nodiscard]] std::string xmlEscape(std::string_view text);
// The same, appended to `out`.
void appendXmlEscaped(std::string& out, std::string_view text);

} // namespace zsrv
