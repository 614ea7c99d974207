// zindrel-ranking-server --port N --db FILE|postgresql://... [--host ADDRESS]: serves until
// interrupted. zindrel-ranking-server admin ...: an operator's clean-up of a store.
#include "server/RankingServer.h"
#include "src/Admin.h"

#include <zindrel/Settings.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <pthread.h>

namespace {

const char* const kUsage = "usage: zindrel-ranking-server --port N --db FILE|postgresql://... [--host ADDRESS] [--house-ads DIR]\n"
                           "       zindrel-ranking-server admin --db FILE|postgresql://... COMMAND (admin --help lists them)\n"
                           "  --port 0 picks a free port and prints it; the host defaults to 127.0.0.1\n"
                           "  --db: a SQLite file, or a PostgreSQL database (a libpq URI) several instances can share\n"
                           "  --house-ads: where the house-ad pages' app icons (app_<id>.png) are read from\n";

int usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "admin") == 0) {
        return zsrv::runAdmin(argc - 2, argv + 2, stdout, stderr);
    }
    zsrv::ServerOptions options;
    options.submitKeyAddend = settings::kSubmitKeyAddend;
    options.dbPath.clear();
    bool havePort = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (i + 1 >= argc) {
            return usage();
        }
        if (arg == "--port") {
            char* end = nullptr;
            long port = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || port < 0 || port > 65535) {
                return usage();
            }
            options.port = static_cast<int>(port);
            havePort = true;
        } else if (arg == "--db") {
            options.dbPath = argv[++i];
        } else if (arg == "--host") {
            options.host = argv[++i];
        } else if (arg == "--house-ads") {
            options.houseAdImageDir = argv[++i];
        } else {
            return usage();
        }
    }
    if (!havePort || options.dbPath.empty()) {
        return usage();
    }

    // Block the stop signals before the server's threads exist, so that only sigwait sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    zsrv::RankingServer server(options);
    std::string error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "zindrel-ranking-server: %s\n", error.c_str());
        return 1;
    }
    std::printf("%d\n", server.port());
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.stop();
    return 0;
}
