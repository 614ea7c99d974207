// A whole piece of text as one number: no sign of anything before or after it.
#pragma once

#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>

namespace zen {

template <typename T> bool parseWholeNumber(std::string_view text, T& out)
{
#if !defined(__cpp_lib_to_chars)
    // A standard library without floating-point from_chars (the web edition's) reads floats
    // with strtod, on a terminated copy; the text is never in a locale's own form.
    if constexpr (std::is_floating_point_v<T>) {
        std::string copy(text);
        if (copy.empty() || copy.front() == ' ' || copy.front() == '+') {
            return false;
        }
        char* end = nullptr;
        double value = std::strtod(copy.c_str(), &end);
        if (end != copy.c_str() + copy.size()) {
            return false;
        }
        out = static_cast<T>(value);
        return true;
    } else
#endif
    {
        auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
        return ec == std::errc() && ptr == text.data() + text.size();
    }
}

} // namespace zen
