// zindrel-tool: the maintainer's tool. Each subcommand lives in its own library under tools/ and
// parses the rest of the command line itself.
#include "ranking/RankingTool.h"
#include "save/SaveTool.h"

#include "cli/CommandLine.h"

#include <iostream>
#include <string>
#include <vector>

namespace {

struct Subcommand {
    const char* name;
    int (*run)(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
    const char* summary;
};

// One line per subcommand.
constexpr Subcommand kSubcommands[] = {
    {"save", &savetool::run, "show and edit the encrypted save files as JSON"},
    {"ranking", &rankingtool::run, "run one ranking-service request with the save files of a directory"},
};

} // namespace

int main(int argc, char** argv)
{
    CLI::App app("The zindrel maintainer's tool; 'zindrel-tool SUBCOMMAND --help' shows a subcommand's options.",
                 "zindrel-tool");
    zcli::setUp(app);
    app.require_subcommand(1);
    std::vector<std::pair<CLI::App*, const Subcommand*>> commands;
    for (const Subcommand& s : kSubcommands) {
        CLI::App* command = app.add_subcommand(s.name, s.summary);
        // Everything after the subcommand's name is its own, --help included.
        command->prefix_command();
        command->set_help_flag();
        commands.emplace_back(command, &s);
    }
    const auto known = [](const std::string& word) {
        for (const Subcommand& s : kSubcommands) {
            if (word == s.name) {
                return true;
            }
        }
        return false;
    };
    if (argc > 1 && argv[1][0] != '-' && !known(argv[1])) {
        std::cerr << "zindrel-tool: unknown subcommand '" << argv[1] << "'\nRun 'zindrel-tool --help' for the options.\n";
        return zcli::kUsageError;
    }
    if (auto code = zcli::parse(app, argc, argv, std::cout, std::cerr)) {
        return *code;
    }
    for (const auto& [command, s] : commands) {
        if (command->parsed()) {
            return s->run(command->remaining(), std::cout, std::cerr);
        }
    }
    return zcli::kUsageError;
}
