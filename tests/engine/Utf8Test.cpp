/*
 * Pins how UTF-8 text is counted, decoded, cut to a length and shortened from its end, where
 * counting gives each broken byte a place of its own but sanitizing drops it.
 */
#include "engine/Utf8.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8, CountsCharactersNotBytes)
{
    struct Case {
        const char* text;
        size_t chars;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"\xC3\xA9t\xC3\xA9", 3},        // été
        {"\xE6\x97\xA5\xE6\x9C\xAC", 2}, // 日本
        {"\xF0\x9F\x98\x80!", 2},        // emoji outside the BMP
        {"\xE6\x97", 2},                 // truncated sequence: one replacement per byte
        {"\xC0\xAF", 2},                 // overlong form
        {"\xED\xA0\x80", 3},             // surrogate
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zen::utf8Length(c.text), c.chars) << c.text;
    }
    // The three bytes carry 6, 17 and 25 in hex: 0x6000 + 0x5C0 + 0x25 = 0x65E5.
    EXPECT_EQ(zen::decodeUtf8("\xE6\x97\xA5")[0], 0x65E5u);
}

TEST(Utf8, SanitizeKeepsWholeCharactersAndDropsBrokenBytes)
{
    EXPECT_EQ(zen::sanitizeUtf8("\xE6\x97\xA5\xE6\x9C\xAC", 1), "\xE6\x97\xA5");
    EXPECT_EQ(zen::sanitizeUtf8("a\xFF"
                                "b\xE6\x97",
                                10),
              "ab");
    EXPECT_EQ(zen::sanitizeUtf8("abc", 0), "");
    std::string s = "a\xE6\x97\xA5";
    // Returns the number of bytes taken off: three, then one, then none from an empty string.
    EXPECT_EQ(zen::utf8PopBack(s), 3u);
    EXPECT_EQ(s, "a");
    EXPECT_EQ(zen::utf8PopBack(s), 1u);
    EXPECT_EQ(zen::utf8PopBack(s), 0u);
}

} // namespace
