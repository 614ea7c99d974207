#include "server/RankingStore.h"

#include "server/Periods.h"

#include <openssl/rand.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <map>
#include <random>
#include <tuple>
#include <thread>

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


// Conflicts are rare (players' row locks are taken in one order): a few attempts, with a short
// random pause between them so that the two sides do not meet again.
constexpr int kAttempts = 5;

void pauseBeforeRetry(int attempt)
{
    thread_local std::mt19937 random(std::random_device{}());
    std::this_thread::sleep_for(std::chrono::milliseconds(1 + random() % (4u << attempt)));
}

} // namespace

int RankingStore::millisecondsLeft(Clock::time_point deadline)
{
    if (deadline == kNoDeadline) {
        return 24 * 3600 * 1000;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<int64_t>(left, 0, 24 * 3600 * 1000));
}

bool RankingStore::transact(Session& s, bool write, const Work& work)
{
    for (int attempt = 0;; ++attempt) {
        if (s.begin(write)) {
            if (work(s)) {
                if (s.commit()) {
                    return true;
                }
            }
            // A commit that failed may leave its transaction open (SQLite on a full disk).
            s.rollback();
        }
        if (!s.retryable() || attempt + 1 >= kAttempts || Clock::now() >= s.deadline()) {
            return false;
        }
        pauseBeforeRetry(attempt);
    }
}

bool RankingStore::write(const Work& work, Clock::time_point deadline)
{
    SessionPtr s = session(deadline);
    return s && transact(*s, true, work);
}

bool RankingStore::read(const Work& work, bool* unavailable)
{
    SessionPtr s = session(deadlineFromNow());
    const bool ok = s && transact(*s, false, work);
    if (!ok && unavailable) {
        *unavailable = true;
    }
    return ok;
}

template <class OneStatement> bool RankingStore::readOne(const OneStatement& work, bool* unavailable, bool standing)
{
    SessionPtr s = standing ? standingSession(deadlineFromNow()) : session(deadlineFromNow());
    const bool ok = s && work(*s);
    if (!ok && unavailable) {
        *unavailable = true;
    }
    return ok;
}

bool RankingStore::change(const Work& work, bool* unavailable)
{
    const bool ok = write(work, deadlineFromNow());
    if (!ok && unavailable) {
        *unavailable = true;
    }
    return ok;
}

bool RankingStore::moveCounts(Session& s, const std::vector<CountMove>& moves)
{
    // Keyed by board name, mode, level and number: the map's order is the one lock order.
    std::map<std::tuple<std::string, int64_t, Level, int64_t>, std::pair<const Board*, int64_t>> sums;
    for (const CountMove& m : moves) {
        for (const auto& [level, key] : {std::pair(Level::Score, m.score), std::pair(Level::Group, groupOf(m.score)),
                                         std::pair(Level::Block, blockOf(m.score))}) {
            auto& sum = sums[{m.board.kvs, m.board.mode, level, key}];
            sum.first = &m.board;
            sum.second += m.delta;
        }
    }
    for (const auto& [count, sum] : sums) {
        if (sum.second != 0 && !s.addCount(*sum.first, std::get<2>(count), std::get<3>(count), sum.second)) {
            return false;
        }
    }
    return true;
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

uint64_t RankingStore::nextId()
{
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1);
}
RankingStore::Session::~Session() = default;

std::optional<std::string> RankingStore::registerPlayer(const std::string& uuid, const std::string& name,
                                                        bool* unavailable)
{
    std::string password = newPassword();
    if (password.empty()) {
        return std::nullopt;
    }
    if (!change([&](Session& s) { return s.putPlayer(uuid, password, name); }, unavailable)) {
        return std::nullopt;
    }
    return password;
}

std::optional<std::string> RankingStore::authenticate(const std::string& uuid, const std::string& password,
                                                      bool* unavailable)
{
    if (uuid.empty() || password.empty()) {
        return std::nullopt;
    }
    std::optional<std::pair<std::string, std::string>> player;
    if (!read([&](Session& s) { return s.getPlayer(uuid, player); }, unavailable)) {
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
    failed = !s.getScore(board, uuid, key);
    if (failed || !key) {
        return std::nullopt;
    }
    return standingOf(s, board, key->score, failed);
}

std::optional<OwnRank> RankingStore::standingOf(Session& s, const Board& board, int64_t score, bool& failed)
{
    OwnRank own;
    own.score = score;
    int64_t ahead = 0;
    failed = !s.countAhead(board, score, ahead) || !s.countAll(board, own.entries);
    if (failed) {
        return std::nullopt;
    }
    own.rank = ahead + 1;
    return own;
}

std::optional<OwnRank> RankingStore::authenticatedRank(const Board& board, const std::string& uuid,
                                                     const std::string& password, bool* matched, bool* unavailable,
                                                     bool counted, int64_t* outsideChanges)
{
    *matched = false;
    if (uuid.empty() || password.empty()) {
        return std::nullopt;
    }
    // While nothing has been committed since the board's tally was read (or, without counting,
    // since this thread's statement last read the count of outside changes), the statement reads
    // the player's password and score alone, and the rank comes from the tally (or the count
    // from that read); a mark taken after the statement that is still the same shows that the
    // score was read at that state too. Otherwise the statement counts (or reads the count).
    thread_local CountAtMark lastCount;
    const std::optional<CommitMark> mark = commitMark();
    const ScoreTally* tally = mark && counted ? tallyAt(board, *mark) : nullptr;
    const bool countHolds = mark && !counted && lastCount.store == m_id && lastCount.mark == *mark;
    if (tally || countHolds) {
        PlayerStanding found;
        if (!readOne([&](Session& s) { return s.playerKey(board, uuid, found); }, unavailable, true)) {
            return std::nullopt;
        }
        if (commitMark() == mark) {
            if (outsideChanges && !counted) {
                *outsideChanges = lastCount.count;
            }
            *matched = found.player && sameSecret(found.player->first, password);
            if (!*matched || !found.key) {
                return std::nullopt;
            }
            const int64_t score = found.key->score;
            if (!tally) {
                return OwnRank{0, score, 0};
            }
            const auto at = std::partition_point(tally->scores.begin(), tally->scores.end(),
                                                 [&](int64_t s) { return better(board, s, score); });
            const int64_t ahead = at == tally->scores.end() ? tally->entries : tally->ahead[at - tally->scores.begin()];
            return OwnRank{ahead + 1, score, tally->entries};
        }
    }
    // The standing is read whether or not the password matches, so that one statement does it
    // all; it is handed back only when it does.
    PlayerStanding found;
    if (!readOne([&](Session& s) { return s.playerStanding(board, uuid, counted, found); }, unavailable, true)) {
        return std::nullopt;
    }
    if (outsideChanges && !counted) {
        *outsideChanges = found.outsideChanges;
    }
    // A count read with nothing committed around it is the count at the mark.
    if (mark && !counted && commitMark() == mark) {
        lastCount = {m_id, *mark, found.outsideChanges};
    }
    *matched = found.player && sameSecret(found.player->first, password);
    if (!*matched || !found.key) {
        return std::nullopt;
    }
    return counted ? OwnRank{found.ahead + 1, found.key->score, found.entries} : OwnRank{0, found.key->score, 0};
}

const RankingStore::ScoreTally* RankingStore::tallyAt(const Board& board, const CommitMark& mark)
{
    // Each thread keeps the last tally it used, so that ranks at one mark, by far the most, take
    // no lock and share no count of the tally's users between threads.
    thread_local std::shared_ptr<const ScoreTally> last;
    if (last && last->store == m_id && last->mark == mark && last->board.second == board.mode &&
        last->board.first == board.kvs) {
        return last.get();
    }
    // Each thread counts its own ranks at one mark, so that the ranks of a board that keeps
    // changing take no lock either.
    thread_local struct {
        uint64_t store = 0;
        std::pair<std::string, int64_t> board;
        CommitMark mark;
        int ranks = 0;
    } seen;
    if (seen.store != m_id || seen.mark != mark || seen.board.second != board.mode || seen.board.first != board.kvs) {
        seen.store = m_id;
        seen.board = {board.kvs, board.mode};
        seen.mark = mark;
        seen.ranks = 0;
    }
    if (++seen.ranks < kRanksBeforeTally) {
        return nullptr;
    }
    seen.ranks = 0;
    const std::pair<std::string, int64_t> key(board.kvs, board.mode);
    {
        std::lock_guard lock(m_tallyMutex);
        auto it = m_tallies.find(key);
        if (it == m_tallies.end()) {
            // Period boards come and go: the states of boards no longer asked for are dropped.
            if (m_tallies.size() >= kMostTallies) {
                std::erase_if(m_tallies, [](const auto& entry) { return !entry.second.making; });
            }
            it = m_tallies.emplace(key, TallyState()).first;
        }
        TallyState& state = it->second;
        if (state.tally && state.tally->mark == mark) {
            last = state.tally;
            return last.get();
        }
        if (state.making) {
            return nullptr;
        }
        state.making = true;
    }
    // Read outside the lock, while the other ranks count as before. The mark taken after the read
    // tells whether the read was of the mark's state.
    auto made = std::make_shared<ScoreTally>();
    made->store = m_id;
    made->board = key;
    made->mark = mark;
    std::vector<std::pair<int64_t, int64_t>> counts;
    const bool ok = readOne([&](Session& s) {
        return s.levelCounts(board, 0, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), counts);
    }, nullptr) && commitMark() == mark;
    if (ok) {
        made->scores.reserve(counts.size());
        made->ahead.reserve(counts.size());
        for (const auto& [score, players] : counts) {
            made->scores.push_back(score);
            made->ahead.push_back(made->entries);
            made->entries += players;
        }
    }
    std::lock_guard lock(m_tallyMutex);
    TallyState& state = m_tallies[key];
    state.making = false;
    if (!ok) {
        return nullptr;
    }
    state.tally = made;
    last = std::move(made);
    return last.get();
}

bool RankingStore::keepBetter(Session& s, const Board& board, const std::string& uuid, int64_t score,
                              std::vector<CountMove>& moves, int64_t& seq, int64_t& kept)
{
    std::optional<Key> stored;
    if (!s.getScore(board, uuid, stored)) {
        return false;
    }
    if (stored && !better(board, score, stored->score)) {
        kept = stored->score;
        return true;
    }
    kept = score;
    if (!s.putScore(board, uuid, score, seq)) {
        return false;
    }
    moves.push_back({board, score, 1});
    if (stored) {
        moves.push_back({board, stored->score, -1});
    }
    return true;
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
    if (change([&](Session& s) {
            bool dropped = false;
            for (const auto& range : {weeks, days}) {
                std::vector<std::string> names;
                if (!s.boardNames(board, range.first, names)) {
                    return false;
                }
                for (const std::string& name : names) {
                    Board old = board;
                    old.kvs = name;
                    // Names compare as bytes: a period's key sorts as its time does.
                    if (name < range.last) {
                        if (!s.dropBoard(old)) {
                            return false;
                        }
                        dropped = true;
                    }
                }
            }
            // Pages of the periods dropped may be kept by a cache.
            return !dropped || s.countOutsideChange();
        }, nullptr)) {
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
    PeriodStandings standings;
    const bool committed = change(
        [&](Session& s) {
            // The player's row lock orders submissions of one player across every service
            // instance, so the counts move exactly once per change of best. Then the score rows
            // of the three boards, and only then their counts, in the one order every writer
            // takes them in.
            // The boards' rows of one submission share its tie-break number.
            std::vector<CountMove> moves;
            int64_t seq = 0, kept = 0, keptInWeek = 0, keptInDay = 0;
            if (!s.lockPlayer(uuid) || !keepBetter(s, board, uuid, score, moves, seq, kept) ||
                !keepBetter(s, week, uuid, score, moves, seq, keptInWeek) ||
                !keepBetter(s, day, uuid, score, moves, seq, keptInDay) || !moveCounts(s, moves)) {
                return false;
            }
            bool failed = false;
            if (periods) {
                auto inWeek = standingOf(s, week, keptInWeek, failed);
                auto inDay = failed ? std::nullopt : standingOf(s, day, keptInDay, failed);
                if (failed || !inWeek || !inDay) {
                    return false;
                }
                standings = {*inWeek, *inDay};
            }
            own = standingOf(s, board, kept, failed);
            return !failed;
        },
        unavailable);
    // The standings were read inside the transaction: they stand only once that has committed.
    if (!committed) {
        return std::nullopt;
    }
    if (periods) {
        *periods = standings;
    }
    return own;
}

std::optional<OwnRank> RankingStore::ownRank(const Board& board, const std::string& uuid, bool* unavailable)
{
    std::optional<OwnRank> own;
    const bool ok = read(
        [&](Session& s) {
            bool failed = false;
            own = standing(s, board, uuid, failed);
            return !failed;
        },
        unavailable);
    return ok ? own : std::nullopt;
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

std::vector<RankRow> RankingStore::top(const Board& board, const std::string& uuid, int limit, bool* unavailable,
                                       int64_t* outsideChanges)
{
    std::vector<RankRow> out;
    if (!read(
            [&](Session& s) {
                std::vector<Row> rows;
                return (!outsideChanges || s.outsideChanges(*outsideChanges)) &&
                       s.rows(board, std::nullopt, false, limit, rows) &&
                       rank(s, board, rows, 0, std::nullopt, uuid, out);
            },
            unavailable)) {
        out.clear();
    }
    return out;
}

std::vector<RankRow> RankingStore::around(const Board& board, const std::string& uuid, int limit, bool* unavailable)
{
    std::vector<RankRow> out;
    const Work work = [&](Session& s) {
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
    };
    if (!read(work, unavailable)) {
        out.clear();
    }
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

std::optional<BoardPage> RankingStore::page(const Board& board, int64_t offset, int limit, bool* unavailable,
                                            int64_t* outsideChanges)
{
    BoardPage page;
    const bool ok = read([&](Session& s) {
        page.rows.clear();
        if ((outsideChanges && !s.outsideChanges(*outsideChanges)) || !s.countAll(board, page.entrants)) {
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
    }, unavailable);
    return ok ? std::optional<BoardPage>(std::move(page)) : std::nullopt;
}

std::optional<PublicPlayer> RankingStore::publicPlayer(int64_t id, const std::vector<Board>& boards,
                                                       bool* unavailable)
{
    std::optional<PublicPlayer> out;
    const bool ok = read([&](Session& s) {
        out.reset();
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
    }, unavailable);
    return ok ? std::move(out) : std::nullopt;
}

std::optional<int64_t> RankingStore::outsideChanges(bool* unavailable)
{
    // While nothing has been committed since the count was last read, that count still holds.
    // The mark is taken before the read, so the count read is at least as new as the mark.
    const std::optional<CommitMark> mark = commitMark();
    if (mark) {
        std::lock_guard lock(m_markMutex);
        if (m_countMark == mark) {
            return m_countAtMark;
        }
    }
    // No transaction around the one statement: over PostgreSQL that is one round trip, not three.
    int64_t count = 0;
    if (!readOne([&](Session& s) { return s.outsideChanges(count); }, unavailable)) {
        return std::nullopt;
    }
    if (mark) {
        std::lock_guard lock(m_markMutex);
        m_countMark = mark;
        m_countAtMark = count;
    }
    return count;
}

bool RankingStore::removeEntries(Session& s, const std::vector<Entry>& entries)
{
    // The score rows in the order the entries came (their players' order), then the counts.
    std::vector<CountMove> moves;
    for (const Entry& e : entries) {
        if (!s.deleteEntry(e)) {
            return false;
        }
        Board board;
        board.kvs = e.kvs;
        board.mode = e.mode;
        moves.push_back({std::move(board), e.score, -1});
    }
    return moveCounts(s, moves);
}

std::optional<CleanUp> RankingStore::removePlayer(const std::string& uuid)
{
    CleanUp done;
    const bool ok = change(
        [&](Session& s) {
            done = {};
            std::optional<std::pair<std::string, std::string>> player;
            if (!s.lockPlayer(uuid) || !s.getPlayer(uuid, player) || !s.entriesOf(uuid, done.entries) ||
                !removeEntries(s, done.entries)) {
                return false;
            }
            if (player) {
                done.removedPlayer = player->second;
                if (!s.deletePlayer(uuid)) {
                    return false;
                }
            }
            return (!player && done.entries.empty()) || s.countOutsideChange();
        },
        nullptr);
    return ok ? std::optional<CleanUp>(std::move(done)) : std::nullopt;
}

std::optional<CleanUp> RankingStore::resetScore(const std::string& uuid)
{
    CleanUp done;
    const bool ok = change(
        [&](Session& s) {
            done = {};
            return s.lockPlayer(uuid) && s.entriesOf(uuid, done.entries) && removeEntries(s, done.entries) &&
                   (done.entries.empty() || s.countOutsideChange());
        },
        nullptr);
    return ok ? std::optional<CleanUp>(std::move(done)) : std::nullopt;
}

std::optional<CleanUp> RankingStore::purgeScore(int64_t score)
{
    CleanUp done;
    const bool ok = change(
        [&](Session& s) {
            done = {};
            return s.entriesWithScore(score, done.entries) && removeEntries(s, done.entries) &&
                   (done.entries.empty() || s.countOutsideChange());
        },
        nullptr);
    return ok ? std::optional<CleanUp>(std::move(done)) : std::nullopt;
}

std::optional<std::vector<Recount>> RankingStore::recount()
{
    std::vector<Recount> done;
    const bool ok = change(
        [&](Session& s) {
            done.clear();
            std::vector<Board> boards;
            if (!s.lockCounts() || !s.boards(boards)) {
                return false;
            }
            bool corrected = false;
            for (const Board& board : boards) {
                Recount r;
                r.kvs = board.kvs;
                r.mode = board.mode;
                if (!s.countsWrong(board, r.corrected) || !s.recount(board) || !s.countAll(board, r.entries)) {
                    return false;
                }
                corrected = corrected || r.corrected > 0;
                done.push_back(std::move(r));
            }
            // Corrected counts move ranks.
            return !corrected || s.countOutsideChange();
        },
        nullptr);
    return ok ? std::optional<std::vector<Recount>>(std::move(done)) : std::nullopt;
}

bool RankingStore::seed(const Board& board, int count, int64_t (*scoreOf)(int index))
{
    const Work load = [&](Session& s) {
        return s.seedRows(board, count, scoreOf) && s.recount(board) && s.countOutsideChange();
    };
    if (!write(load, kNoDeadline)) {
        return false;
    }
    SessionPtr s = session(kNoDeadline);
    return s && s->afterBulkLoad();
}

} // namespace zsrv
