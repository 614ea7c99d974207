// The device's user-interface language. On the desktop it comes from the locale environment or
// from an explicit choice (the command line's --lang).
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace zen {

// The language as a normalised tag: lower case, '_' between language and region, without the
// encoding or modifier ("ja", "zh_tw", "en_us"). "en" when nothing usable is set.
[[nodiscard]] std::string deviceLanguageTag();

// True while an explicit choice overrides the environment.
[[nodiscard]] bool deviceLanguageChosen();

// Makes `tag` the device language (normalised as above); an empty tag goes back to the
// environment. False, and no change, for a tag that is not a language name.
bool setDeviceLanguage(std::string_view tag);

// The tag the locale environment gives, reading LANGUAGE, LC_ALL, LC_MESSAGES and LANG in that
// order through `getenv`; the first that names a language wins ("C" and "POSIX" do not).
[[nodiscard]] std::string languageTagFromEnvironment(
    const std::function<const char*(const char*)>& getenv);

// "ja_JP.UTF-8" -> "ja_jp", "zh-Hant-TW" -> "zh_hant_tw", "C" -> "". The first entry of a
// colon-separated list is used.
[[nodiscard]] std::string normaliseLanguageTag(std::string_view raw);

} // namespace zen
