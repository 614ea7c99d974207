/*
 * Filters log lines by their prefix, so that a quiet terminal shows only some of them.
 */
#include "TerminalLog.h"

#include "engine/Log.h"

#include <cstdio>
#include <cstdlib>

namespace desktop {

bool isForThePlayer(std::string_view line)
{
    for (std::string_view own : {"zindrel: ", "Java host: ", "autoplay: ", "script: "}) {
        if (line.substr(0, own.size()) == own) {
            return true;
        }
    }
    // Counts leading capitals and underscores: "AUDIO: x" gives 5 with ": " next and passes, while
    // "A: x" is too short.
    size_t caps = 0;
    while (caps < line.size() && ((line[caps] >= 'A' && line[caps] <= 'Z') || line[caps] == '_')) {
        ++caps;
    }
    return caps >= 2 && line.substr(caps, 2) == ": ";
}

bool wantsDebugLines(bool verboseOption)
{
    const char* level = std::getenv("ZINDREL_LOG");
    return verboseOption || (level != nullptr && std::string_view(level) == "debug");
}

void quietTerminal()
{
    zen::setLogSink([](std::string_view line) {
        if (isForThePlayer(line)) {
            // The view need not end in a null character, so its length is passed.
            std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
        }
    });
}

} // namespace desktop
