// zindrel-tool: the maintainer's tool. Each subcommand lives in its own library under tools/.
#include "ranking/RankingTool.h"
#include "save/SaveTool.h"

#include <cstring>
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

void usage(std::ostream& out)
{
    out << "usage: zindrel-tool <subcommand> [arguments]\n\nsubcommands:\n";
    for (const Subcommand& s : kSubcommands) {
        out << "  " << s.name << "\t" << s.summary << "\n";
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        usage(argc < 2 ? std::cerr : std::cout);
        return argc < 2 ? 2 : 0;
    }
    for (const Subcommand& s : kSubcommands) {
        if (std::strcmp(argv[1], s.name) == 0) {
            return s.run(std::vector<std::string>(argv + 2, argv + argc), std::cout, std::cerr);
        }
    }
    std::cerr << "zindrel-tool: unknown subcommand '" << argv[1] << "'\n";
    usage(std::cerr);
    return 2;
}
