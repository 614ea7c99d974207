/*
 * Turns a page's query string into PageOptions, starting from the struct's defaults. The text is
 * cut at '&' and at the first '=' before either half is decoded, so an escaped %26 or %3D stays
 * inside its value. Unknown keys are skipped, and a repeated key overwrites what an earlier one
 * set.
 */
#include "PageOptions.h"

#include <cstdlib>
#include <string_view>

namespace {

// Returns -1 for a character that is not a hex digit, which decode tests before it combines two
// digits.
int hexDigit(char c)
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

std::string decode(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
            // "%4A" gives 4 * 16 + 10 = 74, the letter J.
            out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            // A '%' without two hex digits after it lands here too and is kept as written, so
            // decoding never fails.
            out += text[i];
        }
    }
    return out;
}

std::optional<long> number(const std::string& text, long low, long high)
{
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    // strtol reads empty text as 0 with `end` on the terminator, so emptiness needs its own test;
    // "12x" stops at the x and is refused.
    if (text.empty() || *end != '\0' || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

} // namespace

PageOptions parsePageOptions(const std::string& query, std::string& problems)
{
    PageOptions options;
    std::string_view rest(query);
    if (!rest.empty() && rest.front() == '?') {
        rest.remove_prefix(1);
    }
    while (!rest.empty()) {
        size_t amp = rest.find('&');
        std::string_view pair = rest.substr(0, amp);
        // Without another '&' the rest becomes empty, which ends the loop.
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        size_t eq = pair.find('=');
        std::string key = decode(pair.substr(0, eq));
        std::string value = eq == std::string_view::npos ? "" : decode(pair.substr(eq + 1));
        if (key == "autoplay") {
            // A bare "autoplay" has an empty value and so turns it on; just "0" turns it off.
            options.autoplay = value != "0";
        } else if (key == "name" && !value.empty()) {
            options.name = value;
        } else if (key == "ranking") {
            options.ranking = value;
        } else if (key == "lang") {
            options.lang = value;
        } else if (key == "software") {
            options.software = value != "0";
        } else if (key == "seed") {
            if (auto n = number(value, 0, 0xFFFFFFFFL)) {
                options.seed = static_cast<uint32_t>(*n);
            } else {
                problems += "seed must be a number from 0 to 4294967295\n";
            }
        } else if (key == "interval") {
            if (auto n = number(value, 1, 10000)) {
                options.intervalMs = static_cast<int>(*n);
            } else {
                problems += "interval must be a number of milliseconds from 1 to 10000\n";
            }
        }
    }
    return options;
}
