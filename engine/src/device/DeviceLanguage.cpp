/*
 * Supplies a language tag in lower case with underscores: the one chosen through
 * setDeviceLanguage(), else the first usable one in the environment, else "en". Both sources go
 * through normaliseLanguageTag(), whose empty result means the tag was refused. The choice is kept
 * in s_chosen, where empty means none.
 */
#include "engine/DeviceLanguage.h"

#include <cctype>
#include <cstdlib>

namespace zen {
namespace {

std::string s_chosen;

} // namespace

std::string normaliseLanguageTag(std::string_view raw)
{
    // Keeps the first entry of a list, then cuts encoding and modifier: "pt_BR.UTF-8:en" becomes
    // "pt_BR.UTF-8", then "pt_BR", and leaves the loop below as "pt_br".
    raw = raw.substr(0, raw.find(':'));
    raw = raw.substr(0, raw.find_first_of(".@"));
    std::string tag;
    tag.reserve(raw.size());
    for (char c : raw) {
        if (c == '-' || c == '_') {
            tag += '_';
        } else if (std::isalnum(static_cast<unsigned char>(c))) {
            tag += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else {
            return {};
        }
    }
    // The language part must be two or three letters; "C" and "POSIX" name no language.
    const size_t lang = tag.find('_');
    const size_t langLen = lang == std::string::npos ? tag.size() : lang;
    if (langLen < 2 || langLen > 3) {
        return {};
    }
    for (size_t i = 0; i < langLen; ++i) {
        if (!std::isalpha(static_cast<unsigned char>(tag[i]))) {
            return {};
        }
    }
    return tag;
}

std::string languageTagFromEnvironment(const std::function<const char*(const char*)>& getenv)
{
    // A variable that is set but refused, such as LC_ALL=C, does not end the search; the next is
    // tried.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = getenv(name);
        if (value == nullptr || *value == '\0') {
            continue;
        }
        std::string tag = normaliseLanguageTag(value);
        if (!tag.empty()) {
            return tag;
        }
    }
    return "en";
}

std::string deviceLanguageTag()
{
    if (!s_chosen.empty()) {
        return s_chosen;
    }
    return languageTagFromEnvironment([](const char* name) { return std::getenv(name); });
}

bool deviceLanguageChosen() { return !s_chosen.empty(); }

bool setDeviceLanguage(std::string_view tag)
{
    // An empty tag withdraws the choice, whereas a refused one leaves the earlier choice standing.
    if (tag.empty()) {
        s_chosen.clear();
        return true;
    }
    std::string normalised = normaliseLanguageTag(tag);
    if (normalised.empty()) {
        return false;
    }
    s_chosen = std::move(normalised);
    return true;
}

} // namespace zen
