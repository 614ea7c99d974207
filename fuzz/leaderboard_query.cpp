// What a reader of the public leaderboard controls besides the query string (whose decoder has a
// target of its own): the Accept-Language header, the day of an earlier period, a name as the
// pages show it.
#include "LeaderboardPage.h"
#include "server/Periods.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const int lang = zsrv::pageLanguageFor(text);
    if (lang < 0 || lang > 3) {
        std::abort();
    }
    // A day that reads must write back as the same text.
    if (auto day = zsrv::parseDay(text); day && zsrv::isoDay(*day) != text) {
        std::abort();
    }
    // An escaped name holds no character that could open or close markup or an attribute.
    if (zsrv::htmlEscape(text).find_first_of("<>\"'") != std::string::npos) {
        std::abort();
    }
    (void)zsrv::parsePeriod(text);
    (void)zsrv::parsePageLanguage(text);
    return 0;
}
