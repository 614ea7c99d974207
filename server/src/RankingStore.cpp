#include "server/RankingStore.h"

#include "PostgresStore.h"
#include "SqliteStore.h"
#include "server/Periods.h"

#include <openssl/rand.h>

#include <algorithm>

namespace zsrv {

namespace {

std::string newPassword()
{
    unsigned char bytes[12];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        return {};
    }
    static const char* kHex = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
    return out;
}

// Compares every byte, so that the time taken says nothing about where a guess went wrong.
bool sameSecret(const std::string& stored, const std::string& given)
{
    unsigned char diff = stored.size() == given.size() ? 0 : 1;
    for (size_t i = 0; i < stored.size() && i < given.size(); ++i) {
        diff |= static_cast<unsigned char>(stored[i] ^ given[i]);
    }
    return diff == 0;
}

bool better(const Board& board, int64_t a, int64_t b) { return board.reverse ? a > b : a < b; }

} // namespace

template <class Work> bool RankingStore::transact(SessionPtr s, bool write, bool* unavailable, Work work)
{
    bool ok = s && s->begin(write);
    if (ok) {
        ok = work(*s);
        if (ok) {
            ok = s->commit();
        } else {
            s->rollback();
        }
    }
    if (!ok && unavailable) {
        *unavailable = true;
    }
    return ok;
}

RankingStore::AheadRanges RankingStore::aheadOf(const Board& board, int64_t score)
{
    const int64_t block = blockOf(score), group = groupOf(score);
    if (board.reverse) {
        return {block, group + 1, (block + 1) << 5, score + 1, (group + 1) << 5};
    }
    return {block, block << 5, group, group << 5, score};
}

RankingStore::~RankingStore() = default;
RankingStore::Session::~Session() = default;

bool RankingStore::isPostgresSpec(const std::string& spec)
{
    return spec.rfind("postgresql://", 0) == 0 || spec.rfind("postgres://", 0) == 0;
}

std::unique_ptr<RankingStore> RankingStore::open(const std::string& spec, std::string* error, bool durable,
                                                 PeriodKeeping keep, StoreClock clock)
{
    auto store = isPostgresSpec(spec) ? PostgresStore::open(spec, error) : SqliteStore::open(spec, error, durable);
    if (store) {
        store->m_keep = {std::max(1, keep.weeks), std::max(1, keep.days)};
        store->m_clock = clock ? std::move(clock) : [] { return std::chrono::system_clock::now(); };
    }
    return store;
}

std::optional<std::string> RankingStore::registerPlayer(const std::string& uuid, const std::string& name,
                                                        bool* unavailable)
{
    std::string password = newPassword();
    if (password.empty()) {
        return std::nullopt;
    }
    bool ok = transact(session(), true, unavailable,
                       [&](Session& s) { return s.putPlayer(uuid, password, name); });
    return ok ? std::optional<std::string>(password) : std::nullopt;
}

std::optional<std::string> RankingStore::authenticate(const std::string& uuid, const std::string& password,
                                                      bool* unavailable)
{
    if (uuid.empty() || password.empty()) {
        return std::nullopt;
    }
    std::optional<std::pair<std::string, std::string>> player;
    if (!transact(session(), false, unavailable, [&](Session& s) { return s.getPlayer(uuid, player); })) {
        return std::nullopt;
    }
    if (!player || !sameSecret(player->first, password)) {
        return std::nullopt;
    }
    return player->second;
}

std::optional<OwnRank> RankingStore::standing(Session& s, const Board& board, const std::string& uuid, bool& failed)
{
    std::optional<Key> key;
    OwnRank own;
    failed = !s.getScore(board, uuid, key);
    if (failed || !key) {
        return std::nullopt;
    }
    own.score = key->score;
    int64_t ahead = 0;
    failed = !s.countAhead(board, key->score, ahead) || !s.countAll(board, own.entries);
    if (failed) {
        return std::nullopt;
    }
    own.rank = ahead + 1;
    return own;
}

std::optional<OwnRank> RankingStore::authenticatedRank(const Board& board, const std::string& uuid,
                                                     const std::string& password, bool* matched, bool* unavailable,
                                                     bool counted)
{
    *matched = false;
    if (uuid.empty() || password.empty()) {
        return std::nullopt;
    }
    std::optional<OwnRank> own;
    bool down = false;
    transact(session(), false, &down, [&](Session& s) {
        std::optional<std::pair<std::string, std::string>> player;
        if (!s.getPlayer(uuid, player)) {
            return false;
        }
        *matched = player && sameSecret(player->first, password);
        bool failed = false;
        if (*matched && counted) {
            own = standing(s, board, uuid, failed);
        } else if (*matched) {
            std::optional<Key> key;
            failed = !s.getScore(board, uuid, key);
            if (key) {
                own = OwnRank{0, key->score, 0};
            }
        }
        return !failed;
    });
    if (down) {
        *matched = false;
        if (unavailable) {
            *unavailable = true;
        }
        return std::nullopt;
    }
    return own;
}

bool RankingStore::keepBetter(Session& s, const Board& board, const std::string& uuid, int64_t score)
{
    std::optional<Key> stored;
    if (!s.getScore(board, uuid, stored)) {
        return false;
    }
    if (stored && !better(board, score, stored->score)) {
        return true;
    }
    int64_t seq = 0;
    return s.putScore(board, uuid, score, seq) && s.addCount(board, score, 1) &&
           (!stored || s.addCount(board, stored->score, -1));
}

void RankingStore::pruneIfDue(const Board& board, std::chrono::system_clock::time_point now)
{
    const std::string due = periodAt(Period::Day, now).key + '\x1f' + board.kvs + '\x1f' + std::to_string(board.mode);
    std::lock_guard lock(m_pruneMutex);
    if (m_prunedOn == due) {
        return;
    }
    // Every board of a kind whose period began before the oldest one kept.
    const auto weeks = periodBoardsBefore(board, Period::Week, periodAt(Period::Week, now, m_keep.weeks - 1).key);
    const auto days = periodBoardsBefore(board, Period::Day, periodAt(Period::Day, now, m_keep.days - 1).key);
    if (transact(session(), true, nullptr, [&](Session& s) {
            for (const auto& range : {weeks, days}) {
                std::vector<std::string> names;
                if (!s.boardNames(board, range.first, names)) {
                    return false;
                }
                for (const std::string& name : names) {
                    Board old = board;
                    old.kvs = name;
                    // Names compare as bytes: a period's key sorts as its time does.
                    if (name < range.last && !s.dropBoard(old)) {
                        return false;
                    }
                }
            }
            return true;
        })) {
        m_prunedOn = due;
    }
}

std::optional<OwnRank> RankingStore::submit(const Board& board, const std::string& uuid, int64_t score,
                                            bool* unavailable, PeriodStandings* periods)
{
    const auto now = m_clock();
    pruneIfDue(board, now);
    const Board week = periodBoard(board, periodAt(Period::Week, now));
    const Board day = periodBoard(board, periodAt(Period::Day, now));
    std::optional<OwnRank> own;
    transact(session(), true, unavailable, [&](Session& s) {
        // The player's row lock orders submissions of one player across every service instance,
        // so the counts move exactly once per change of best.
        if (!s.lockPlayer(uuid) || !keepBetter(s, board, uuid, score) || !keepBetter(s, week, uuid, score) ||
            !keepBetter(s, day, uuid, score)) {
            return false;
        }
        bool failed = false;
        if (periods) {
            auto inWeek = standing(s, week, uuid, failed);
            auto inDay = failed ? std::nullopt : standing(s, day, uuid, failed);
            if (failed || !inWeek || !inDay) {
                return false;
            }
            *periods = {*inWeek, *inDay};
        }
        own = standing(s, board, uuid, failed);
        return !failed;
    });
    return own;
}

std::optional<OwnRank> RankingStore::ownRank(const Board& board, const std::string& uuid, bool* unavailable)
{
    std::optional<OwnRank> own;
    transact(session(), false, unavailable, [&](Session& s) {
        bool failed = false;
        own = standing(s, board, uuid, failed);
        return !failed;
    });
    return own;
}

bool RankingStore::rank(Session& s, const Board& board, std::vector<Row>& rows, int64_t position,
                        std::optional<std::pair<int64_t, int64_t>> known, const std::string& uuid,
                        std::vector<RankRow>& out)
{
    out.clear();
    if (rows.empty()) {
        return true;
    }
    // Players ahead of the first row's score. None on the board's first row; the caller's count
    // when it is for that score. Otherwise, when a later row (j) has another score, that row is
    // the first of its score, so `position + j` players are ahead of it, and the first row's
    // score comes just before: take away that score's players. Only a window of one score other
    // than the caller's counts afresh.
    const int64_t firstScore = rows.front().score;
    int64_t ahead = 0;
    if (position == 0) {
        ahead = 0;
    } else if (known && known->first == firstScore) {
        ahead = known->second;
    } else if (auto change = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.score != firstScore; });
               change != rows.end()) {
        int64_t same = 0;
        if (!s.countScore(board, firstScore, same)) {
            return false;
        }
        ahead = position + (change - rows.begin()) - same;
    } else if (!s.countAhead(board, firstScore, ahead)) {
        return false;
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        RankRow row;
        row.score = rows[i].score;
        row.name = std::move(rows[i].name);
        row.mine = !uuid.empty() && rows[i].uuid == uuid;
        row.rank = i == 0 ? ahead + 1
                   : row.score == out.back().score ? out.back().rank
                                                   : position + static_cast<int64_t>(i) + 1;
        out.push_back(std::move(row));
    }
    return true;
}

std::vector<RankRow> RankingStore::top(const Board& board, const std::string& uuid, int limit, bool* unavailable)
{
    std::vector<RankRow> out;
    transact(session(), false, unavailable, [&](Session& s) {
        std::vector<Row> rows;
        return s.rows(board, std::nullopt, false, limit, rows) && rank(s, board, rows, 0, std::nullopt, uuid, out);
    });
    return out;
}

std::vector<RankRow> RankingStore::around(const Board& board, const std::string& uuid, int limit, bool* unavailable)
{
    std::vector<RankRow> out;
    transact(session(), false, unavailable, [&](Session& s) {
        std::optional<Key> key;
        if (!s.getScore(board, uuid, key)) {
            return false;
        }
        if (!key) {
            return true;
        }
        int64_t ahead = 0, ties = 0, total = 0;
        if (!s.countAhead(board, key->score, ahead) || !s.countTiesBefore(board, *key, ties) || !s.countAll(board, total)) {
            return false;
        }
        // The player's place in board order, and a window of `limit` rows around it that stays
        // inside the board.
        const int64_t position = ahead + ties;
        const int64_t first = std::max<int64_t>(0, std::min<int64_t>(position - limit / 2, total - limit));
        const int before = static_cast<int>(position - first);
        std::vector<Row> rows, after;
        if (!s.rows(board, key, true, before, rows) || !s.rows(board, key, false, limit - before, after)) {
            return false;
        }
        std::reverse(rows.begin(), rows.end());
        const int64_t start = position - static_cast<int64_t>(rows.size());
        rows.insert(rows.end(), std::make_move_iterator(after.begin()), std::make_move_iterator(after.end()));
        return rank(s, board, rows, start, std::pair(key->score, ahead), uuid, out);
    });
    return out;
}

bool RankingStore::keyAt(Session& s, const Board& board, int64_t position, std::optional<Key>& out)
{
    // Down the three levels of counts: the block that holds the place, its group, its score;
    // then the place among that score's players.
    out.reset();
    int64_t from = INT64_MIN, to = INT64_MAX, key = 0;
    std::vector<std::pair<int64_t, int64_t>> counts;
    for (int level = 2; level >= 0; --level) {
        if (!s.levelCounts(board, level, from, to, counts)) {
            return false;
        }
        auto it = counts.begin();
        for (; it != counts.end() && position >= it->second; ++it) {
            position -= it->second;
        }
        if (it == counts.end()) {
            return true; // past the board's end
        }
        key = it->first;
        from = key << 5;
        to = (key + 1) << 5;
    }
    return s.nthOfScore(board, key, position, out);
}

std::optional<BoardPage> RankingStore::page(const Board& board, int64_t offset, int limit, bool* unavailable)
{
    BoardPage page;
    bool ok = transact(session(), false, unavailable, [&](Session& s) {
        if (!s.countAll(board, page.entrants)) {
            return false;
        }
        if (offset >= page.entrants || limit <= 0) {
            return true;
        }
        std::optional<Key> first;
        if (offset > 0 && (!keyAt(s, board, offset, first) || !first)) {
            return false; // the counts and the rows disagree
        }
        std::vector<Row> rows;
        std::vector<int64_t> ids;
        if (!s.rows(board, first, false, limit, rows) || !s.playerIds(rows, ids) || ids.size() != rows.size()) {
            return false;
        }
        if (!rank(s, board, rows, offset, std::nullopt, std::string(), page.rows)) {
            return false;
        }
        for (size_t i = 0; i < page.rows.size(); ++i) {
            page.rows[i].player = ids[i];
        }
        return true;
    });
    return ok ? std::optional<BoardPage>(std::move(page)) : std::nullopt;
}

std::optional<PublicPlayer> RankingStore::publicPlayer(int64_t id, const std::vector<Board>& boards,
                                                       bool* unavailable)
{
    std::optional<PublicPlayer> out;
    transact(session(), false, unavailable, [&](Session& s) {
        std::optional<std::pair<std::string, std::string>> player;
        if (!s.playerById(id, player)) {
            return false;
        }
        if (!player) {
            return true;
        }
        PublicPlayer found;
        found.id = id;
        found.name = player->second;
        for (const Board& board : boards) {
            bool failed = false;
            found.standings.push_back(standing(s, board, player->first, failed));
            if (failed) {
                return false;
            }
        }
        out = std::move(found);
        return true;
    });
    return out;
}

bool RankingStore::seed(const Board& board, int count, int64_t (*scoreOf)(int index))
{
    if (!transact(session(), true, nullptr,
                  [&](Session& s) { return s.seedRows(board, count, scoreOf) && s.recount(board); })) {
        return false;
    }
    SessionPtr s = session();
    return s && s->afterBulkLoad();
}

} // namespace zsrv
