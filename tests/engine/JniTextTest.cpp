#include "engine/Jni.h"

#include <gtest/gtest.h>

namespace {

TEST(JniText, Utf8BecomesUtf16WithReplacementForMalformedBytes)
{
    struct Case {
        const char* utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"abc", u"abc"},
        {"\xC3\xA4\xE6\x97\xA5", u"\u00E4\u65E5"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"a\x80"
         "b",
         u"a\uFFFDb"},       // stray continuation byte
        {"\xC3", u"\uFFFD"}, // cut short at the end
        {"\xE6\x97"
         "x",
         u"\uFFFDx"},                    // cut short before an ASCII byte
        {"\xC0\x80", u"\uFFFD"},         // overlong NUL (JNI's own form, not UTF-8)
        {"\xED\xA0\x80", u"\uFFFD"},     // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD"}, // beyond U+10FFFF
        {"\xFF"
         "z",
         u"\uFFFDz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(zen::jni::utf8ToUtf16(c.utf8), c.utf16);
    }
}

TEST(JniText, Utf16BecomesUtf8AndLoneSurrogatesAreReplaced)
{
    EXPECT_EQ(zen::jni::utf16ToUtf8(u"a\u00E4\u65E5\U0001F600"), "a\xC3\xA4\xE6\x97\xA5\xF0\x9F\x98\x80");
    EXPECT_EQ(zen::jni::utf16ToUtf8(std::u16string{u'x', char16_t(0xD83D)}), "x\xEF\xBF\xBD");
    EXPECT_EQ(zen::jni::utf16ToUtf8(std::u16string{char16_t(0xDE00), u'y'}), "\xEF\xBF\xBDy");
}

} // namespace
