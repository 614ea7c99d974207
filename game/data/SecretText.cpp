/*
 * Shortens identifiers and rewrites form bodies field by field, keeping field order and
 * separators.
 */
#include "data/SecretText.h"

#include "engine/Utf8.h"

namespace SecretText {

std::string MaskIdentifier(std::string_view uuid)
{
    // Without this test an empty identifier would come out as a lone "…", as if something had been
    // cut.
    if (uuid.empty()) {
        return {};
    }
    return zen::sanitizeUtf8(uuid, 4) + "…";
}

std::string RedactForm(std::string_view body)
{
    // Values are encoded, so '&' and '=' only ever separate fields.
    std::string out;
    size_t start = 0;
    // With <=, an empty last field still gets its pass: for "a=1&" the second pass starts at 4,
    // the size, and adds nothing.
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string_view::npos) {
            end = body.size();
        }
        std::string_view pair = body.substr(start, end - start);
        // The compared length includes '=', so a field named "password2" does not match.
        if (pair.substr(0, 9) == "password=") {
            out.append("password=").append(kHidden);
        } else if (pair.substr(0, 5) == "uuid=") {
            out.append("uuid=").append(MaskIdentifier(pair.substr(5)));
        } else {
            out.append(pair);
        }
        if (end < body.size()) {
            out += '&';
        }
        start = end + 1;
    }
    return out;
}

} // namespace SecretText
