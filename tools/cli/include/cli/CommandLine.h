// What every program's command line has in common: --help and --version print to standard output
// and exit 0; a bad command line prints one line naming the fault, and where to look, to standard
// error and exits 2.
#pragma once

#include <CLI/CLI.hpp>
#include <zindrel/Settings.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace zcli {

inline constexpr int kUsageError = 2;

// A program's parser with the common options set up; `name` is how the program is called
// ("zindrel-tool save").
inline void setUp(CLI::App& app)
{
    app.set_version_flag("--version", app.get_name() + " " + settings::kVersion, "print the version and exit");
    app.set_help_flag("-h,--help", "print this help and exit");
    const std::string name = app.get_name();
    app.failure_message([name](const CLI::App*, const CLI::Error& e) {
        return name + ": " + e.what() + "\nRun '" + name + " --help' for the options.\n";
    });
}

// Parses `args` (without the program's own name). Nothing when the program should go on; else
// the status to exit with, help, version or error already printed.
inline std::optional<int> parse(CLI::App& app, std::vector<std::string> args, std::ostream& out, std::ostream& err)
{
    std::reverse(args.begin(), args.end()); // CLI11 takes them from the back
    try {
        app.parse(args);
    } catch (const CLI::ParseError& e) {
        return app.exit(e, out, err) == 0 ? 0 : kUsageError;
    }
    return std::nullopt;
}

inline std::optional<int> parse(CLI::App& app, int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    return parse(app, std::vector<std::string>(argv + 1, argv + argc), out, err);
}

} // namespace zcli
