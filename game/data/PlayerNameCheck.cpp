#include "data/PlayerNameCheck.h"

#include "engine/Utf8.h"

namespace PlayerNameCheck {

namespace {

// C0, DEL and C1 controls (U+0085 among them).
bool isControl(uint32_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

// Embeddings, overrides and isolates: they reorder what follows them, other players' rows too.
bool isBidiControl(uint32_t c) { return (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069); }

// Characters that draw nothing: spaces of every width, zero-width and format characters,
// variation selectors.
bool isBlank(uint32_t c)
{
    return c == 0x20 || c == 0xa0 || c == 0xad || c == 0x034f || c == 0x1680 || c == 0x180e ||
           (c >= 0x2000 && c <= 0x200f) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
           (c >= 0x2060 && c <= 0x2064) || c == 0x3000 || c == 0x3164 || (c >= 0xfe00 && c <= 0xfe0f) ||
           c == 0xfeff || c == 0xffa0;
}

} // namespace

bool IsShowable(std::string_view name)
{
    bool visible = false;
    for (size_t i = 0; i < name.size();) {
        uint32_t c = 0;
        size_t n = zen::utf8SequenceLength(name, i, &c);
        if (n == 0 || isControl(c) || isBidiControl(c)) {
            return false;
        }
        visible = visible || !isBlank(c);
        i += n;
    }
    return visible;
}

} // namespace PlayerNameCheck
