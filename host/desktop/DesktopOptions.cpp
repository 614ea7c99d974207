#include "DesktopOptions.h"

#include "engine/Utf8.h"

#include <charconv>
#include <cstdlib>

namespace {

bool parseLong(const std::string& text, long& out)
{
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end;
}

// "WxH" with both parts positive whole numbers of pixels, at most 16384.
bool parseFrame(const std::string& text, zen::Size& out)
{
    size_t x = text.find('x');
    if (x == std::string::npos) {
        return false;
    }
    long w = 0;
    long h = 0;
    if (!parseLong(text.substr(0, x), w) || !parseLong(text.substr(x + 1), h)) {
        return false;
    }
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384) {
        return false;
    }
    out = zen::Size{static_cast<float>(w), static_cast<float>(h)};
    return true;
}

// "top,bottom,left,right": four whole numbers of pixels, none negative, at most 16384.
bool parseInsets(const std::string& text, std::array<int, 4>& out)
{
    size_t start = 0;
    for (size_t k = 0; k < out.size(); ++k) {
        size_t comma = text.find(',', start);
        bool last = k + 1 == out.size();
        if (last != (comma == std::string::npos)) {
            return false;
        }
        long value = 0;
        if (!parseLong(text.substr(start, last ? std::string::npos : comma - start), value) || value < 0 ||
            value > 16384) {
            return false;
        }
        out[k] = static_cast<int>(value);
        start = comma + 1;
    }
    return true;
}

} // namespace

std::optional<DesktopOptions> parseDesktopOptions(const std::vector<std::string>& args, std::string& error)
{
    DesktopOptions options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        // A value that must not be empty; `what` says what it should be.
        auto nonEmpty = [&](std::string& out, const char* what) {
            if (!value(out)) {
                return false;
            }
            if (out.empty()) {
                error = arg + " takes " + what;
                return false;
            }
            return true;
        };
        std::string v;
        if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--frame") {
            if (!value(v)) {
                return std::nullopt;
            }
            if (!parseFrame(v, options.frame)) {
                error = "--frame takes WxH in pixels, for example 640x1136 (got \"" + v + "\")";
                return std::nullopt;
            }
        } else if (arg == "--frames") {
            if (!value(v)) {
                return std::nullopt;
            }
            if (!parseLong(v, options.frames) || options.frames < 0) {
                error = "--frames takes a whole number of frames, 0 or more (got \"" + v + "\")";
                return std::nullopt;
            }
        } else if (arg == "--insets") {
            if (!value(v)) {
                return std::nullopt;
            }
            std::array<int, 4> insets{};
            if (!parseInsets(v, insets)) {
                error = "--insets takes top,bottom,left,right in pixels, for example 80,0,0,0 (got \"" + v + "\")";
                return std::nullopt;
            }
            options.insets = insets;
        } else if (arg == "--no-java-host") {
            options.javaHost = false;
        } else if (arg == "--screenshot") {
            if (!nonEmpty(options.screenshot, "the path of a PNG file")) {
                return std::nullopt;
            }
        } else if (arg == "--lang") {
            if (!value(options.lang)) {
                return std::nullopt;
            }
            // The game's four language folders.
            if (options.lang != "en" && options.lang != "ja" && options.lang != "zh_cn" &&
                options.lang != "zh_tw") {
                error = "--lang takes en, ja, zh_cn or zh_tw (got \"" + options.lang + "\")";
                return std::nullopt;
            }
        } else if (arg == "--data") {
            if (!nonEmpty(options.dataDir, "a directory")) {
                return std::nullopt;
            }
        } else if (arg == "--seed") {
            if (!value(v)) {
                return std::nullopt;
            }
            long seed = 0;
            if (!parseLong(v, seed) || seed < 0 || seed > long{UINT32_MAX}) {
                error = "--seed takes a whole number from 0 to 4294967295 (got \"" + v + "\")";
                return std::nullopt;
            }
            options.seed = static_cast<uint32_t>(seed);
        } else if (arg == "--ranking-url") {
            if (!value(options.rankingUrl)) {
                return std::nullopt;
            }
            if (options.rankingUrl.rfind("http://", 0) != 0 && options.rankingUrl.rfind("https://", 0) != 0) {
                error = "--ranking-url takes an http:// or https:// address (got \"" + options.rankingUrl + "\")";
                return std::nullopt;
            }
            while (!options.rankingUrl.empty() && options.rankingUrl.back() == '/') {
                options.rankingUrl.pop_back();
            }
        } else if (arg == "--script") {
            if (!nonEmpty(options.script, "the path of a script file")) {
                return std::nullopt;
            }
        } else if (arg == "--autoplay") {
            options.autoplay = true;
        } else if (arg == "--autoplay-tour") {
            options.autoplay = true;
            options.autoplayTour = true;
        } else if (arg == "--autoplay-name") {
            if (!value(options.autoplayName)) {
                return std::nullopt;
            }
            // The register scene's field takes at most 8 characters.
            if (options.autoplayName.empty() || zen::utf8Length(options.autoplayName) > 8) {
                error = "--autoplay-name takes a name of 1 to 8 characters (got \"" + options.autoplayName + "\")";
                return std::nullopt;
            }
            options.autoplay = true;
        } else if (arg == "--autoplay-interval") {
            if (!value(v)) {
                return std::nullopt;
            }
            if (!parseLong(v, options.autoplayIntervalMs) || options.autoplayIntervalMs < 1 ||
                options.autoplayIntervalMs > 10000) {
                error = "--autoplay-interval takes milliseconds from 1 to 10000 (got \"" + v + "\")";
                return std::nullopt;
            }
            options.autoplay = true;
        } else if (arg == "--shots") {
            if (!nonEmpty(options.shotsDir, "a directory")) {
                return std::nullopt;
            }
            options.autoplay = true;
        } else if (arg == "--stats") {
            if (!nonEmpty(options.stats, "the path of a JSON file")) {
                return std::nullopt;
            }
        } else if (arg == "--software") {
            options.softwareRenderer = true;
        } else if (arg == "--fullscreen") {
            options.fullscreen = true;
        } else {
            error = "unknown option \"" + arg + "\"";
            return std::nullopt;
        }
    }
    if (options.autoplay && !options.script.empty()) {
        error = "--autoplay and --script cannot be used together";
        return std::nullopt;
    }
    return options;
}

const char* desktopUsage()
{
    return "usage: zindrel [options]\n"
           "  --headless     no window and no sound device; frames run as fast as they go\n"
           "  --frame WxH    frame size in pixels (default 640x1136)\n"
           "  --frames N     run N frames, then exit\n"
           "  --screenshot FILE  write the last frame as a PNG on exit\n"
           "  --data DIR     where the save files live (default $XDG_DATA_HOME/zindrel,\n"
           "                 else ~/.local/share/zindrel)\n"
           "  --lang LANG    language of the texts: en, ja, zh_cn or zh_tw (default from LANGUAGE,\n"
           "                 LC_ALL, LC_MESSAGES, LANG)\n"
           "  --ranking-url URL  ranking service to use instead of the embedded local one (it serves\n"
           "                 the house-ad pages too, unless the build gives them their own address)\n"
           "  --insets T,B,L,R  display cut-out insets in pixels (top, bottom, left, right)\n"
           "  --no-java-host    run without the Java host (every host service answers its default)\n"
           "  --seed N       seeds the random targets: the same N plays the same games\n"
           "  --script FILE  replay timed input, one command a line:\n"
           "                   tap X,D      a tap at x and at distance d from the top (design units)\n"
           "                   type TEXT    text for the focused field\n"
           "                   key NAME     back, enter, left, right, pause\n"
           "                   wait SECONDS game time to let pass\n"
           "                   screenshot FILE, quit; # starts a comment\n"
           "  --autoplay     a scripted player plays the whole game through\n"
           "  --autoplay-name NAME  the name it registers (default AUTO, at most 8 characters)\n"
           "  --autoplay-interval MS  its reaction time per shot (default 120)\n"
           "  --autoplay-tour  it also opens the sound, maker's and pause panels on its way,\n"
           "                 and asks to quit during its game (and stays)\n"
           "  --shots DIR    the scripted player leaves a PNG of each screen it reaches there\n"
           "  --software     draw the window with the software renderer\n"
           "  --fullscreen   start in full screen\n"
           "  --stats FILE   write the run's frame, input and memory figures as JSON on exit\n"
           "  --verbose      the game's debug lines too (so does ZINDREL_LOG=debug)\n"
           "keys in the window:\n"
           "  Left or F, Right or J  shoot left, shoot right\n"
           "  Space or P             pause\n"
           "  Escape or Backspace    back\n"
           "  Enter                  confirm a question\n"
           "  F11                    full screen on and off\n";
}
