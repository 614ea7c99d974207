// zindrel-ranking-server: serves until interrupted; the options are in --help, and --config FILE
// reads the same ones from a file. SIGHUP opens a --log file again, for rotation.
#include "server/RankingServer.h"
#include "src/Admin.h"

#include "cli/CommandLine.h"

#include <zindrel/Settings.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include <pthread.h>

namespace {

// "N" (as many weeks as days) or "WEEKS,DAYS", each from 1 to 10000.
bool parseKeep(const std::string& text, zsrv::PeriodKeeping& out)
{
    // strtol leaves end at the first character it did not use, and the checks below read the
    // syntax from that. "12,14" stops at the comma with weeks 12, then days becomes 14; "8" stops
    // at the terminator, so days keeps its copy of weeks, 8.
    const char* start = text.c_str();
    char* end = nullptr;
    const long weeks = std::strtol(start, &end, 10);
    long days = weeks;
    if (*end == ',') {
        const char* rest = end + 1;
        days = std::strtol(rest, &end, 10);
        // No digits followed the comma, as in "12,", so there is no count of days to take.
        if (end == rest) {
            return false;
        }
    }
    // Leftover text, as in "12x" or "1,2,3", leaves end short of the terminator. A number too
    // large for long comes back as LONG_MAX, which the upper bound refuses, so both values fit an
    // int below. On refusal out keeps what it held.
    if (end == start || *end != '\0' || weeks < 1 || days < 1 || weeks > 10000 || days > 10000) {
        return false;
    }
    out = {static_cast<int>(weeks), static_cast<int>(days)};
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // The subcommand is chosen before the option parser exists, so it is never asked for --port
    // and --db, which are required below. runAdmin gets only the words after "admin": for "admin
    // --help" that is a count of 1.
    if (argc > 1 && std::strcmp(argv[1], "admin") == 0) {
        return zsrv::runAdmin(argc - 2, argv + 2, stdout, stderr);
    }
    zsrv::ServerOptions options;
    // No option below sets the addend; it comes from the settings header, not from the operator.
    options.submitKeyAddend = settings::kSubmitKeyAddend;
    options.dbPath.clear();
    // Defaults must be in place before the options are declared, because capture_default_str
    // copies the current value into the help text at that moment.
    options.accessLog = "-";

    CLI::App app("The zindrel ranking service: the game's rankings over HTTP, and its house-ad pages.\n"
                 "'zindrel-ranking-server admin --help' lists an operator's clean-up commands.",
                 "zindrel-ranking-server");
    zcli::setUp(app);
    app.set_config("--config", "", "read options from FILE, one 'name = value' a line (e.g. workers = 16); "
                                   "an unknown name is an error")
        ->type_name("FILE");
    // A misspelt name in the file stops the start, where it would otherwise leave the default
    // quietly in force.
    app.allow_config_extras(CLI::config_extras_mode::error);
    app.get_formatter()->column_width(36);

    app.add_option("--host", options.host, "the address to listen on")->type_name("ADDRESS")->capture_default_str();
    app.add_option("--port", options.port, "the port to listen on; 0 picks a free one and prints it")
        ->required()
        ->check(CLI::Range(0, 65535));
    app.add_option("--db", options.dbPath,
                   "the store: a SQLite file, or a PostgreSQL database (a libpq URI, postgresql://...) that "
                   "several instances share")
        ->type_name("STORE")
        ->required();
    app.add_option("--workers", options.workers, "threads that answer requests")->check(CLI::Range(1, 1024))->capture_default_str();
    app.add_option("--request-timeout-ms", options.requestTimeoutMs,
                   "a request must arrive whole within this time from its first byte")
        ->check(CLI::Range(100, 600000))->capture_default_str();
    // Range takes a single type from its two bounds, so both are written as size_t. The upper one
    // is 1 << 20, or 1048576 bytes.
    app.add_option("--max-body-bytes", options.maxBodyBytes, "the largest request body taken")
        ->check(CLI::Range(size_t{256}, size_t{1} << 20))->capture_default_str();
    app.add_option("--max-connections", options.maxConnections,
                   "client connections open at a time; 0 for as many as the open-file limit allows")
        ->check(CLI::Range(size_t{0}, size_t{1000000}))->capture_default_str();
    app.add_option("--max-connections-per-address", options.maxConnectionsPerAddress,
                   "connections one client address may hold at a time")
        ->check(CLI::Range(size_t{1}, size_t{1000000}))->capture_default_str();
    app.add_option("--registrations-per-minute", options.registrationsPerMinute,
                   "registrations one client address may make in a minute; 0 for no limit")
        ->check(CLI::Range(0, 1000000))->capture_default_str();
    // default_str changes only what the help shows. The value itself stays as ServerOptions set
    // it, and reading it here keeps the two in step.
    app.add_option("--durable", options.durable,
                   "acknowledge a submission only once it is on stable storage (true or false)")
        ->default_str(options.durable ? "true" : "false");
    app.add_option("--store-timeout-ms", options.storeTimeoutMs,
                   "a request whose store has not answered within this time is answered 503")
        ->check(CLI::Range(10, 600000))->capture_default_str();
    app.add_option("--group-commit", options.groupCommit,
                   "SQLite: submissions waiting at once share one commit and one sync (true or false)")
        ->default_str(options.groupCommit ? "true" : "false");
    app.add_option("--house-ads", options.houseAdImageDir, "where the house-ad pages' app icons (app_<id>.png) are read from (default: those installed "
                   "with the service)")
        ->type_name("DIR");
    app.add_option("--store-base-url", options.storeBaseUrl, "the address the house-ad pages link each app below")
        ->type_name("URL")
        ->capture_default_str();
    app.add_option("--log", options.accessLog, "the access log: - for standard error, else a file appended to")
        ->type_name("FILE")
        ->capture_default_str();
    app.add_option("--metrics-from", options.metricsFrom,
                   "addresses or ranges (CIDR) that may read /metrics; give it again for more than one")
        ->type_name("CIDR")
        ->capture_default_str();
    app.add_option("--trusted-proxy", options.trustedProxies,
                   "a proxy (address or CIDR range) whose X-Forwarded-For names the player; give it again "
                   "for more than one")
        ->type_name("CIDR");
    // A callback is used because one text fills two numbers. It writes into options while the
    // command line is parsed, so options has to outlive that call. With no variable bound, the
    // "12,14" in the help is plain text and must be changed by hand along with the default in
    // ServerOptions.
    app.add_option_function<std::string>(
           "--keep-periods",
           [&options](const std::string& text) {
               if (!parseKeep(text, options.keepPeriods)) {
                   throw CLI::ValidationError("--keep-periods", "N, or WEEKS,DAYS, each from 1 to 10000");
               }
           },
           "the weekly and daily boards kept, the current ones among them (N of each, or WEEKS,DAYS; "
           "default 12,14); older ones are pruned")
        ->type_name("N|WEEKS,DAYS");
    app.add_option("--web-edition", options.webEditionDir,
                   "the web edition's built page (build-web/page of scripts/build-web), served below /play/")
        ->type_name("DIR");
    app.add_option("--allow-origin", options.allowOrigin,
                   "the origin (or *) of a web edition served by another server, whose pages may read the "
                   "ranking replies")
        ->type_name("ORIGIN");
    // The test is whether a code is present, not whether it is nonzero: an exit code of 0 ends the
    // program here too.
    if (auto code = zcli::parse(app, argc, argv, std::cout, std::cerr)) {
        return *code;
    }

    // Block the signals before the server's threads exist, so that only sigwait sees them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    // Threads inherit the mask of the thread that creates them, so this has to come before the
    // server is built and started. A signal that arrives during the start stays pending until
    // sigwait takes it.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    zsrv::RankingServer server(options);
    std::string error;
    // On failure standard output stays empty, so a launcher that waits for the port sees none, and
    // the reason goes to standard error.
    if (!server.start(&error)) {
        std::fprintf(stderr, "zindrel-ranking-server: %s\n", error.c_str());
        return 1;
    }
    // Printed only once start has succeeded, and taken from the server, since with --port 0 the
    // number is not known earlier. The flush is needed because output to a pipe is buffered and
    // the loop below blocks.
    std::printf("%d\n", server.port());
    std::fflush(stdout);

    for (;;) {
        int signal = 0;
        // sigwait returns in ordinary code and not in a signal handler, so the calls that follow
        // may lock, allocate and print.
        sigwait(&signals, &signal);
        // The set holds three signals, so anything but SIGHUP here is SIGINT or SIGTERM, and both
        // lead to an orderly stop.
        if (signal != SIGHUP) {
            break;
        }
        // A failed reopen is reported and the service carries on; it is no reason to stop
        // answering.
        if (!server.reopenLog(&error)) {
            std::fprintf(stderr, "zindrel-ranking-server: %s\n", error.c_str());
        }
    }
    server.stop();
    return 0;
}
