// The reference ranking service: six form-posting paths with XML replies over HTTP, the two
// house-ad pages, and the public leaderboard (a JSON API and its pages). Runs its own threads; embed it with start() and stop().
#pragma once

#include "server/RankingStore.h"

#include <zindrel/Settings.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zsrv {

// The game's rankings: one board of best times in milliseconds, lower is better, none above the
// 100-second limit of a game. The service answers for these boards and no others, in their order.
[[nodiscard]] std::vector<Board> gameBoards();

// The house-ad icons of an installed service (<prefix>/share/zindrel-ranking-server/houseads), else
// those installed with the game, else the build tree's.
[[nodiscard]] std::string defaultHouseAdDir();

struct ServerOptions {
    std::string host = "127.0.0.1"; // loopback unless told otherwise
    int port = 0;                   // 0 picks a free port; port() tells which
    // A SQLite file (":memory:" for none), or a PostgreSQL database as "postgresql://...".
    std::string dbPath = ":memory:";
    int32_t submitKeyAddend = 0;
    size_t maxBodyBytes = 4096;
    // A request must arrive whole (headers and body) within this time from its first byte.
    int requestTimeoutMs = 5000;
    // 0: as many as the open-file limit allows, which the service raises as far as it may.
    size_t maxConnections = 0;
    size_t maxConnectionsPerAddress = 64;
    // Threads that read requests and run their handlers, each with its own connections. A handler
    // waits for its store: a SQLite file commits together the submissions that wait at once, so
    // there are enough of these for many to wait; the store's own connections bound how many
    // reach the database.
    int workers = 64;
    // Proxies (addresses or CIDR ranges) whose X-Forwarded-For names the client: its address then
    // counts for the per-address limits instead of the proxy's. None by default.
    std::vector<std::string> trustedProxies;
    std::vector<Board> boards = gameBoards();
    // Registrations one client address may make in a minute; 0 for no limit.
    int registrationsPerMinute = 30;
    // Acknowledge a submission only once it is on stable storage (SQLite synchronous=FULL).
    bool durable = true;
    // A request whose store has not answered within this time is answered 503.
    int storeTimeoutMs = 3000;
    // SQLite file: submissions and registrations waiting at once share one commit and one sync.
    bool groupCommit = true;
    // The house-ad pages: where the app icons (app_<id>.png) are read from, and the address the
    // icons link below (<store base>/<app>).
    std::string houseAdImageDir = defaultHouseAdDir();
    std::string storeBaseUrl = "https://zindrel.example/store";
    // The access log: empty for none, "-" for standard error, else a file appended to.
    std::string accessLog;
    // Client addresses (or ranges, "10.0.0.0/8") that may read /metrics; others are refused.
    std::vector<std::string> metricsFrom = {"127.0.0.0/8", "::1"};
    // The time the weekly and daily boards go by (tests move it instead of waiting), and how many
    // of each are kept.
    StoreClock clock = [] { return std::chrono::system_clock::now(); };
    PeriodKeeping keepPeriods;
    // The web edition's built page (scripts/build-web), served below /play/; empty for none.
    std::string webEditionDir;
    // The origin (or "*") whose pages may read the ranking replies: the web edition served by
    // another server; empty for none.
    std::string allowOrigin;
};

// A canned misbehaviour for tests: the next `times` requests to `path` (every path when empty)
// are answered with it instead of the normal reply. A negative `times` never runs out.
struct Fault {
    std::string path;
    int times = -1;
    int delayMs = 0;       // wait before answering; cut short when the server stops
    bool drop = false;     // promise a body, then close the connection without sending it
    int status = 0;        // answer this status with `body` (0: answer normally after the delay)
    std::string body;
};

// Sees every request as it arrives (path and raw form body), on the server's threads.
using RequestObserver = std::function<void(const std::string& path, const std::string& body)>;

class RankingServer {
public:
    explicit RankingServer(ServerOptions options);
    ~RankingServer(); // stops
    RankingServer(const RankingServer&) = delete;
    RankingServer& operator=(const RankingServer&) = delete;

    // Opens the store, binds and starts serving; false (with the reason) when either fails. A
    // service starts once: after stop() make a new one.
    [[nodiscard]] bool start(std::string* error = nullptr);
    // Stops serving and waits for the threads; any delayed reply is cut short. Safe to repeat.
    void stop();

    [[nodiscard]] int port() const;
    [[nodiscard]] std::string baseUrl() const; // "http://host:port"

    // Opens the access-log file again under its name (after a rotation moved it away).
    [[nodiscard]] bool reopenLog(std::string* error = nullptr);

    void setFault(Fault fault);
    void clearFaults();
    void setRequestObserver(RequestObserver observer);

    // The store, once start() has opened it.
    [[nodiscard]] RankingStore& store();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The six paths, relative to the base address.
inline constexpr const char* kLoginPath = "/dravik/login.php";
inline constexpr const char* kRegisterPath = "/dravik/register.php";
inline constexpr const char* kTop100Path = "/dravik/kvs_top100_2_2.php";
inline constexpr const char* kMyTop100Path = "/dravik/kvs_my_top100_2_2.php";
inline constexpr const char* kScorePath = "/dravik/kvs_score_2_3.php";
inline constexpr const char* kOnlyRankPath = "/dravik/kvs_onlyrank_2_3.php";

// Health (200 while the store answers, 503 when it does not) and the figures for monitoring.
inline constexpr const char* kHealthPath = "/healthz";
inline constexpr const char* kMetricsPath = "/metrics";

inline constexpr const char* kHouseAdScreenPath = "/api/production/screen2/screen2_index.php";
inline constexpr const char* kHouseAdIconPath = "/api/production/icon/icon_index.php";
// The app icons the house-ad pages show: kHouseAdIconDir + "app_<id>.png".
inline constexpr const char* kHouseAdIconDir = "/api/production/icon/";

} // namespace zsrv
