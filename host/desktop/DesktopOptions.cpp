/*
 * Turns the desktop edition's command line into a DesktopOptions value, and supplies its help and
 * version texts. A single description of the options serves both parsing and help, so the two
 * cannot list different options. Values are checked in callbacks while CLI11 parses, and a bad one
 * throws, which ends the parse with one error line. Rules that span several options run only after
 * the whole line has been read, since options may come in any order.
 */
#include "DesktopOptions.h"

#include "cli/CommandLine.h"
#include "engine/Utf8.h"

#include <zindrel/Settings.h>

#include <charconv>
#include <cstdlib>

namespace {

// The whole text must be a number: from_chars skips no spaces and takes no plus sign, and the end
// check refuses "12x". Empty text and values too big for a long fail as well. After trailing junk
// `out` has already been overwritten (12 in that example), so callers must not use it when this
// returns false.
bool parseLong(const std::string& text, long& out)
{
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end;
}

// "WxH" with both parts positive whole numbers of pixels, at most 16384.
bool parseFrame(const std::string& text, zen::Size& out)
{
    // Splitting at the first x is enough: "640x1136x2" leaves "1136x2" for the height, which
    // parseLong refuses. A capital X is not a separator.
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
    // Written only once both parts have passed, so a refused text leaves the caller's size as it
    // was.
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
        // A comma must follow each of the first three values and none may follow the fourth.
        // "80,0,0" fails at its third value, where the comma is missing, and "1,2,3,4,5" at its
        // fourth, where there is one too many.
        if (last != (comma == std::string::npos)) {
            return false;
        }
        long value = 0;
        if (!parseLong(text.substr(start, last ? std::string::npos : comma - start), value) || value < 0 ||
            value > 16384) {
            return false;
        }
        out[k] = static_cast<int>(value);
        // After the last value comma is npos and this wraps to 0, which does no harm because the
        // loop ends there.
        start = comma + 1;
    }
    return true;
}

} // namespace

namespace {

// Help text only: nothing parses this table, so a new script command or key needs its line added
// here by hand.
const char* const kFooter =
    "A script (--script) replays timed input, one command a line:\n"
    "  tap X,D        a tap at x and at distance d from the top (design units)\n"
    "  type TEXT      text for the focused field\n"
    "  key NAME       back, enter, left, right, pause\n"
    "  wait SECONDS   game time to let pass\n"
    "  screenshot FILE, quit; # starts a comment\n"
    "\n"
    "Keys in the window:\n"
    "  Left or F, Right or J  shoot left, shoot right\n"
    "  Space or P             pause\n"
    "  Escape or Backspace    back\n"
    "  Enter                  confirm a question\n"
    "  F11                    full screen on and off\n";

// A value that fails its check: the message is the whole error line.
[[noreturn]] void refuse(const std::string& message) { throw CLI::ValidationError(message); }

// Every option of the desktop edition, parsed into `o`.
void describe(CLI::App& app, DesktopOptions& o)
{
    zcli::setUp(app);
    app.footer(kFooter);
    app.get_formatter()->column_width(30);
    app.add_flag("--headless", o.headless, "no window and no sound device; frames run as fast as they go");
    // The callbacks here and below hold `o` by reference, so it must outlive every parse of `app`.
    app.add_option_function<std::string>(
           "--frame",
           [&o](const std::string& v) {
               if (!parseFrame(v, o.frame)) {
                   refuse("--frame takes WxH in pixels, for example 640x1136 (got \"" + v + "\")");
               }
           },
           "frame size in pixels (default 640x1136)")
        ->type_name("WxH");
    app.add_option_function<std::string>(
           "--frames",
           [&o](const std::string& v) {
               // parseLong writes straight into the option, so a negative count is stored before
               // it is refused; the throw then abandons the whole parse, and the value is never
               // returned.
               if (!parseLong(v, o.frames) || o.frames < 0) {
                   refuse("--frames takes a whole number of frames, 0 or more (got \"" + v + "\")");
               }
           },
           "run N frames, then exit")
        ->type_name("N");
    // CLI11 puts the option's name before the message.
    const auto nonEmpty = [](const char* what) {
        // For a CLI11 validator an empty result means the value passed; other text is the error.
        return CLI::Validator([what](std::string& v) { return v.empty() ? std::string("takes ") + what : std::string(); },
                              "");
    };
    app.add_option("--screenshot", o.screenshot, "write the last frame as a PNG on exit")
        ->type_name("FILE")
        ->check(nonEmpty("the path of a PNG file"));
    app.add_option("--data", o.dataDir, "where the save files live (default $XDG_DATA_HOME/zindrel, else ~/.local/share/zindrel)")
        ->type_name("DIR")
        ->check(nonEmpty("a directory"));
    app.add_option_function<std::string>(
           "--lang",
           [&o](const std::string& v) {
               // The game's four language folders.
               if (v != "en" && v != "ja" && v != "zh_cn" && v != "zh_tw") {
                   refuse("--lang takes en, ja, zh_cn or zh_tw (got \"" + v + "\")");
               }
               o.lang = v;
           },
           "language of the texts: en, ja, zh_cn or zh_tw (default from LANGUAGE, LC_ALL, LC_MESSAGES, LANG)")
        ->type_name("LANG");
    app.add_option_function<std::string>(
           "--ranking-url",
           [&o](const std::string& v) {
               // rfind with position 0 can match only at the start, which makes it a prefix test.
               // It is case-sensitive, so a scheme in capitals is refused.
               if (v.rfind("http://", 0) != 0 && v.rfind("https://", 0) != 0) {
                   refuse("--ranking-url takes an http:// or https:// address (got \"" + v + "\")");
               }
               o.rankingUrl = v;
               // Drops every trailing slash, so an address ending in "api//" is kept as ending in
               // "api".
               while (!o.rankingUrl.empty() && o.rankingUrl.back() == '/') {
                   o.rankingUrl.pop_back();
               }
           },
           "ranking service to use instead of the embedded local one (it serves the house-ad pages too, unless "
           "the build gives them their own address)")
        ->type_name("URL");
    app.add_option("--ca-file", o.caFile, "certificate authorities (PEM) to check an https ranking service against, "
                                          "instead of the system's")
        ->type_name("FILE")
        ->check(nonEmpty("the path of a PEM file of certificate authorities"));
    app.add_option_function<std::string>(
           "--insets",
           [&o](const std::string& v) {
               // parseInsets fills its array as it goes and may stop halfway; the local array
               // keeps such a partial result out of the options.
               std::array<int, 4> insets{};
               if (!parseInsets(v, insets)) {
                   refuse("--insets takes top,bottom,left,right in pixels, for example 80,0,0,0 (got \"" + v + "\")");
               }
               o.insets = insets;
           },
           "display cut-out insets in pixels (top, bottom, left, right)")
        ->type_name("T,B,L,R");
    app.add_flag_callback("--no-java-host", [&o] { o.javaHost = false; },
                          "run without the Java host (every host service answers its default)");
    app.add_option_function<std::string>(
           "--seed",
           [&o](const std::string& v) {
               long seed = 0;
               // Read as a long so that values outside 32 bits can be seen and refused before the
               // cast. The braces in long{UINT32_MAX} make this compile only where long is wider
               // than 32 bits.
               if (!parseLong(v, seed) || seed < 0 || seed > long{UINT32_MAX}) {
                   refuse("--seed takes a whole number from 0 to 4294967295 (got \"" + v + "\")");
               }
               o.seed = static_cast<uint32_t>(seed);
           },
           "seeds the random targets: the same N plays the same games")
        ->type_name("N");
    app.add_option("--script", o.script, "replay timed input (below)")
        ->type_name("FILE")
        ->check(nonEmpty("the path of a script file"));
    app.add_flag("--autoplay", o.autoplay, "a scripted player plays the whole game through");
    app.add_option_function<std::string>(
           "--autoplay-name",
           [&o](const std::string& v) {
               // The register scene's field takes at most 8 characters.
               if (v.empty() || zen::utf8Length(v) > 8) {
                   // The limit is in characters, not bytes: a name of three kanji takes 9 bytes in
                   // UTF-8, so v.size() would refuse it.
                   refuse("--autoplay-name takes a name of 1 to 8 characters (got \"" + v + "\")");
               }
               o.autoplayName = v;
               // Giving the player a name, an interval or a tour switches it on, without
               // --autoplay.
               o.autoplay = true;
           },
           "the name it registers (default AUTO, at most 8 characters)")
        ->type_name("NAME");
    app.add_option_function<std::string>(
           "--autoplay-interval",
           [&o](const std::string& v) {
               if (!parseLong(v, o.autoplayIntervalMs) || o.autoplayIntervalMs < 1 || o.autoplayIntervalMs > 10000) {
                   refuse("--autoplay-interval takes milliseconds from 1 to 10000 (got \"" + v + "\")");
               }
               o.autoplay = true;
           },
           "its reaction time per shot (default 120)")
        ->type_name("MS");
    app.add_flag_callback("--autoplay-tour", [&o] { o.autoplay = o.autoplayTour = true; },
                          "it also opens the sound, maker's and pause panels on its way, and asks to quit during "
                          "its game (and stays)");
    // Only stores the directory; parseDesktopOptions turns the scripted player on for it after the
    // parse.
    app.add_option("--shots", o.shotsDir, "the scripted player leaves a PNG of each screen it reaches there")
        ->type_name("DIR")
        ->check(nonEmpty("a directory"));
    app.add_flag("--software", o.softwareRenderer, "draw the window with the software renderer");
    app.add_flag("--fullscreen", o.fullscreen, "start in full screen");
    app.add_option("--stats", o.stats, "write the run's frame, input and memory figures as JSON on exit")
        ->type_name("FILE")
        ->check(nonEmpty("the path of a JSON file"));
    app.add_flag("--verbose", o.verbose, "the game's debug lines too (so does ZINDREL_LOG=debug)");
}

} // namespace

// Returns nothing and sets `error` when the line is refused; otherwise `error` is left untouched.
// `args` must not include the program name, which this form of parse would take for an argument.
std::optional<DesktopOptions> parseDesktopOptions(const std::vector<std::string>& args, std::string& error)
{
    DesktopOptions options;
    CLI::App app("zindrel, a reflex shooting game: 100 targets, left or right, against the clock.", "zindrel");
    describe(app, options);
    std::vector<std::string> reversed(args.rbegin(), args.rend()); // CLI11 takes them from the back
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        // Help and version requests arrive as exceptions derived from ParseError, so their
        // handlers must stand before the general one. Both return at once, which skips the checks
        // between options below.
        options.help = true;
        return options;
    } catch (const CLI::CallForVersion&) {
        options.version = true;
        return options;
    } catch (const CLI::ParseError& e) {
        error = e.what();
        return std::nullopt;
    }
    // Must come before the conflict check, so that --shots with --script is refused too.
    if (!options.shotsDir.empty()) {
        options.autoplay = true;
    }
    if (options.autoplay && !options.script.empty()) {
        error = "--autoplay and --script cannot be used together";
        return std::nullopt;
    }
    return options;
}

// The text is built on the first call and kept in a static, so the pointer stays valid for later
// callers. The options object exists only because describe() needs something to bind to; nothing
// is parsed into it.
const char* desktopUsage()
{
    static const std::string text = [] {
        DesktopOptions unused;
        CLI::App app("zindrel, a reflex shooting game: 100 targets, left or right, against the clock.", "zindrel");
        describe(app, unused);
        return app.help();
    }();
    return text.c_str();
}

// Also built once and kept, and it ends in a newline, so a caller need not add one.
const char* desktopVersion()
{
    static const std::string text = std::string("zindrel ") + settings::kVersion + "\n";
    return text.c_str();
}
