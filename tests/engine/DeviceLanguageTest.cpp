/*
 * Checks how the device language tag is found. One test feeds made-up environments to the lookup,
 * and the other sets an explicit choice and clears it again. That choice is process-wide, so the
 * second test must start and end without one.
 */
#include "engine/DeviceLanguage.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

TEST(DeviceLanguage, EnvironmentOrderAndNormalisation)
{
    using Env = std::map<std::string, std::string>;
    struct Case {
        Env env;
        const char* tag;
    };
    // LANGUAGE is asked first, then LC_ALL, LC_MESSAGES and LANG. From the winner, only the part
    // before a colon, dot or at sign counts, lower-cased and with hyphens turned into underscores,
    // so zh_TW:en gives zh_tw. With nothing usable the tag is en.
    const Case cases[] = {
        {{{"LANG", "ja_JP.UTF-8"}}, "ja_jp"},
        {{{"LANGUAGE", "zh_TW:en"}, {"LC_ALL", "ja_JP"}, {"LANG", "en_US"}}, "zh_tw"},
        {{{"LC_ALL", "ja_JP@euro"}, {"LC_MESSAGES", "zh_CN"}, {"LANG", "en_US"}}, "ja_jp"},
        {{{"LC_MESSAGES", "zh-Hans"}, {"LANG", "en_US"}}, "zh_hans"},
        // An empty or locale-neutral value does not stop the search.
        {{{"LANGUAGE", ""}, {"LC_ALL", "C"}, {"LC_MESSAGES", "POSIX"}, {"LANG", "ja"}}, "ja"},
        {{{"LC_ALL", "C.UTF-8"}}, "en"},
        {{}, "en"},
    };
    for (const Case& c : cases) {
        // Behaves like getenv, with null for an unset name. The returned pointer belongs to the
        // map in c, which outlives the call.
        auto get = [&](const char* name) -> const char* {
            auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        };
        EXPECT_EQ(zen::languageTagFromEnvironment(get), c.tag);
    }
}

TEST(DeviceLanguage, ExplicitChoiceOverridesUntilCleared)
{
    ASSERT_FALSE(zen::deviceLanguageChosen());
    EXPECT_FALSE(zen::setDeviceLanguage("not a language"));
    EXPECT_FALSE(zen::deviceLanguageChosen());
    EXPECT_TRUE(zen::setDeviceLanguage("zh_TW"));
    EXPECT_TRUE(zen::deviceLanguageChosen());
    EXPECT_EQ(zen::deviceLanguageTag(), "zh_tw");
    EXPECT_TRUE(zen::setDeviceLanguage(""));
    EXPECT_FALSE(zen::deviceLanguageChosen());
}

} // namespace
