// The public side of the service: the leaderboard as a JSON API and as server-rendered pages,
// for all time, the week and the day. Both read the store only; the top of each period is kept
// rendered until a submission enters it, an operator's change moves the store's count of outside
// changes, or a few seconds have passed (another instance of the service may have taken a
// submission this one never saw).
#pragma once

#include "HttpServer.h"
#include "server/Periods.h"
#include "server/RankingStore.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace zsrv {

// What the API and the pages show of a board.
struct BoardView {
    PeriodSpan span;
    int64_t offset = 0;
    BoardPage page;
    bool ended = false; // a week or a day before the current one
};

// A player, with the period of each of their standings (in the order all, week, day).
struct PlayerView {
    PublicPlayer player;
    std::vector<PeriodSpan> spans;
};

class PublicBoards {
public:
    // `board` is the game's board the public side shows; the store outlives this.
    PublicBoards(RankingStore& store, Board board, std::function<Clock::time_point()> clock);

    // Adds the API's and the pages' routes (GET) through `add`: an exact path, or with `prefix`
    // every path below it.
    using AddRoute = std::function<void(bool prefix, const std::string& path, HttpHandler handler)>;
    void routes(const AddRoute& add);
    // A submission of this score was acknowledged: the tops it may have entered (those it is not
    // worse than the last row of, and those with fewer than 100 rows) are rendered again.
    void submitted(int64_t score);
    // Anything else may have changed (a registration renames a player): every top is read again.
    void changed();

    // How long a rendered top may be served, and what browsers are told to keep it for.
    static constexpr int kFreshSeconds = 10;

private:
    struct Rendered {
        std::shared_ptr<const std::string> body;
        std::string etag;
        uint64_t generation = 0;
        int64_t outsideChanges = 0; // the store's count when the top was read
        std::chrono::steady_clock::time_point made{};
    };

    void apiBoard(const HttpRequest& req, HttpResponse& res);
    void apiPlayer(const HttpRequest& req, HttpResponse& res);
    void pageBoard(const HttpRequest& req, HttpResponse& res);
    void pagePlayer(const HttpRequest& req, HttpResponse& res);

    // The period's top 100 rendered by `render`, from the cache under `name` when it is fresh
    // and was read at the store's count of outside changes now (an operator's change made since
    // reads it again); false when the store could not be read.
    bool cachedTop(const PeriodSpan& span, const std::string& name,
                   const std::function<std::string(const BoardView&)>& render, Rendered& out);
    std::optional<BoardView> readBoard(const PeriodSpan& span, int64_t offset, int limit, bool& down,
                                       int64_t* outsideChanges = nullptr);
    // The period of that kind holding the day `at` ("YYYY-MM-DD"), or the current one when it is
    // empty; nothing when `at` is not a day, or is given for all time.
    std::optional<PeriodSpan> spanFor(Period period, const std::string& at);
    std::optional<PlayerView> readPlayer(int64_t id, bool& down);

    RankingStore& m_store;
    Board m_board;
    std::function<Clock::time_point()> m_clock;

    std::mutex m_mutex; // guards the fields below
    uint64_t m_generation[3] = {1, 1, 1}; // by Period: moves on when a submission enters its top
    // By Period: the score of the last row of the top last read, or nothing while it is short.
    std::optional<int64_t> m_lastOfTop[3];
    std::map<std::string, Rendered> m_cache;
};

// A body's entity tag: a quoted hash of its bytes.
[[nodiscard]] std::string entityTag(const std::string& body);

} // namespace zsrv
