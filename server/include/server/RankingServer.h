// The reference ranking service: six form-posting paths with XML replies over HTTP, and the two
// house-ad pages. Runs its own threads; embed it with start() and stop().
#pragma once

#include "server/RankingStore.h"

#include <zindrel/Settings.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zsrv {

struct ServerOptions {
    std::string host = "127.0.0.1"; // loopback unless told otherwise
    int port = 0;                   // 0 picks a free port; port() tells which
    std::string dbPath = ":memory:";
    int32_t submitKeyAddend = 0;
    size_t maxBodyBytes = 4096;
    // The house-ad pages: where the app icons (app_<id>.png) are read from, and the address the
    // icons link below (<store base>/<app>).
    std::string houseAdImageDir = std::string(settings::kBuildDir) + "/assets/houseads";
    std::string storeBaseUrl = "https://zindrel.example/store";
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

    void setFault(Fault fault);
    void clearFaults();
    void setRequestObserver(RequestObserver observer);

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

inline constexpr const char* kHouseAdScreenPath = "/api/production/screen2/screen2_index.php";
inline constexpr const char* kHouseAdIconPath = "/api/production/icon/icon_index.php";

} // namespace zsrv
