// A ranking service with a fixed board for the browser test: 150 seeded players and a few whose
// names try to break the page (markup, right-to-left scripts, wide characters), two of them tied.
// Prints its port, then serves until its standard input closes (or two minutes have passed).
#include "server/RankingServer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <iostream>
#include <string>
#include <thread>

namespace {

int64_t seededScore(int i) { return 30000 + (i * 7919LL) % 60000; }

} // namespace

int main()
{
    zsrv::ServerOptions options;
    options.registrationsPerMinute = 0;
    zsrv::RankingServer server(options);
    std::string error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "leaderboard-fixture: %s\n", error.c_str());
        return 1;
    }
    zsrv::RankingStore& store = server.store();
    const zsrv::Board board = zsrv::gameBoards().front();
    if (!store.seed(board, 150, seededScore)) {
        std::fprintf(stderr, "leaderboard-fixture: seeding failed\n");
        return 1;
    }
    struct Player {
        const char* uuid;
        const char* name;
        int64_t score;
    } players[] = {
        {"fixture-script", "<script>", 11234}, {"fixture-arabic", "مرحبا بكم", 12001},
        {"fixture-hebrew", "שלום", 15500},     {"fixture-ja", "あいうえおかきく", 15500},
        {"fixture-amp", "A&B\"'", 19999},       {"fixture-long", "WWWWWWWW", 20500},
    };
    for (const Player& p : players) {
        if (!store.registerPlayer(p.uuid, p.name) || !store.submit(board, p.uuid, p.score)) {
            std::fprintf(stderr, "leaderboard-fixture: cannot add %s\n", p.uuid);
            return 1;
        }
    }
    std::printf("%d\n", server.port());
    std::fflush(stdout);

    auto closed = std::async(std::launch::async, [] {
        std::string line;
        while (std::getline(std::cin, line)) {
        }
    });
    closed.wait_for(std::chrono::minutes(2));
    server.stop();
    // A reader still blocked on an open input ends with the process.
    std::fflush(stdout);
    std::_Exit(0);
}
