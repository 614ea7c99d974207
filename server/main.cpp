// zindrel-ranking-server --port N --db FILE|postgresql://... [--host ADDRESS]: serves until
// interrupted.
#include "server/RankingServer.h"

#include <zindrel/Settings.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <pthread.h>

namespace {

const char* const kUsage = "usage: zindrel-ranking-server --port N --db FILE|postgresql://... [--host ADDRESS] [--house-ads DIR]\n"
                           "                              [--trusted-proxy CIDR]... [--keep-periods N|WEEKS,DAYS]\n"
                           "  --port 0 picks a free port and prints it; the host defaults to 127.0.0.1\n"
                           "  --db: a SQLite file, or a PostgreSQL database (a libpq URI) several instances can share\n"
                           "  --house-ads: where the house-ad pages' app icons (app_<id>.png) are read from\n"
                           "  --trusted-proxy: a proxy (address or range, repeatable) whose X-Forwarded-For names the player\n"
                           "  --keep-periods: the weekly and daily boards kept, the current ones among them\n"
                           "    (N of each, or WEEKS,DAYS; default 12,14); older ones are pruned\n";

// "N" (as many weeks as days) or "WEEKS,DAYS", each from 1 to 10000.
bool parseKeep(const char* text, zsrv::PeriodKeeping& out)
{
    char* end = nullptr;
    const long weeks = std::strtol(text, &end, 10);
    long days = weeks;
    if (*end == ',') {
        const char* rest = end + 1;
        days = std::strtol(rest, &end, 10);
        if (end == rest) {
            return false;
        }
    }
    if (end == text || *end != '\0' || weeks < 1 || days < 1 || weeks > 10000 || days > 10000) {
        return false;
    }
    out = {static_cast<int>(weeks), static_cast<int>(days)};
    return true;
}

int usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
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
        } else if (arg == "--trusted-proxy") {
            options.trustedProxies.emplace_back(argv[++i]);
        } else if (arg == "--keep-periods") {
            if (!parseKeep(argv[++i], options.keepPeriods)) {
                return usage();
            }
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
