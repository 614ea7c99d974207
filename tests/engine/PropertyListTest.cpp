/*
 * Checks the property list parser on inline documents, and the helpers that turn strings such as
 * "{1,2}" into points, sizes and rectangles. A good document is walked through its nested values
 * by key and index; a bad one must give an empty result and, where an error string is passed, a
 * reason. The geometry helpers likewise return an empty result for malformed text.
 */
#include "engine/PropertyList.h"

#include <gtest/gtest.h>

namespace {

TEST(PropertyList, ReadsNestedValuesOfEveryKind)
{
    auto v = zen::parsePropertyList(R"(<?xml version="1.0"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
  <key>frames</key><dict><key>a.png</key><dict><key>frame</key><string>{{1,2},{3,4}}</string></dict></dict>
  <key>list</key><array><integer>-7</integer><real>2.5</real><true/><false/></array>
  <key>empty</key><string></string>
</dict></plist>)");
    ASSERT_TRUE(v);
    const zen::PlistValue* frames = v->find("frames");
    // The null check comes first, as find returns null for a key that is not there.
    ASSERT_TRUE(frames && frames->isDict());
    EXPECT_EQ(frames->find("a.png")->find("frame")->asString(), "{{1,2},{3,4}}");
    const auto& list = v->find("list")->array();
    // A fatal check, since the lines below index up to 3.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].asNumber(), -7.0);
    EXPECT_EQ(list[1].asNumber(), 2.5);
    EXPECT_EQ(list[2].asBool(), true);
    EXPECT_EQ(list[3].asBool(), false);
    // A key with an empty string is present and readable, unlike a missing key, which gives null.
    EXPECT_EQ(v->find("empty")->asString(), "");
    EXPECT_EQ(v->find("missing"), nullptr);
}

TEST(PropertyList, RejectsBrokenDocumentsWithAReason)
{
    const char* broken[] = {
        "",
        "<plist><dict><key>a</key>",                      // not well-formed
        "<dict><key>a</key><string>b</string></dict>",    // no plist root
        "<plist><dict><key>a</key></dict></plist>",       // key without value
        "<plist><dict><string>a</string></dict></plist>", // value without key
        "<plist><dict><key>n</key><integer>12x</integer></dict></plist>",
        "<plist><dict><key>n</key><real>abc</real></dict></plist>",
        "<plist><dict><key>n</key><blob/></dict></plist>",
    };
    for (const char* text : broken) {
        // Fresh for each document, so a reason left by the one before cannot satisfy the check.
        std::string error;
        EXPECT_FALSE(zen::parsePropertyList(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(PropertyList, RejectsPathologicalNesting)
{
    // The tags balance, so the text is well-formed and has to be refused for its depth alone: 200
    // arrays inside each other.
    std::string deep = "<plist>";
    for (int i = 0; i < 200; ++i) {
        deep += "<array>";
    }
    for (int i = 0; i < 200; ++i) {
        deep += "</array>";
    }
    deep += "</plist>";
    EXPECT_FALSE(zen::parsePropertyList(deep));
}

TEST(PropertyList, GeometryStrings)
{
    EXPECT_EQ(zen::parsePlistRect("{{2,4},{30,40}}"), (zen::Rect{2, 4, 30, 40}));
    // Spaces around braces and commas are accepted, and so are fractions.
    EXPECT_EQ(zen::parsePlistRect(" { {2.5, 4} , {30,40} } "), (zen::Rect{2.5f, 4, 30, 40}));
    EXPECT_EQ(zen::parsePlistPoint("{-1.5,2}"), (zen::Vec2{-1.5f, 2}));
    EXPECT_EQ(zen::parsePlistSize("{64,32}"), (zen::Size{64, 32}));
    // Among these are a point where a rectangle is due, a missing comma between the pairs and a
    // missing last brace; none may yield a partly filled rectangle.
    for (const char* bad : {"", "{}", "{1}", "{1,2,3}", "{a,2}", "1,2", "{1,2", "{{1,2},{3}}", "{{1,2}{3,4}}",
                            "{{1,2},{3,4}"}) {
        EXPECT_FALSE(zen::parsePlistRect(bad)) << bad;
    }
    for (const char* bad : {"", "{1}", "{1,2,3}", "{x,y}", "{1,}"}) {
        EXPECT_FALSE(zen::parsePlistPoint(bad)) << bad;
    }
}

} // namespace
