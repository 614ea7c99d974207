/*
 * Turns requests for the leaderboard into JSON or HTML replies read from a RankingStore. A handler
 * bound in routes() checks its parameters, reads through readBoard or readPlayer, renders the view
 * and sends it with an entity tag. A period's first 100 rows take a path through cachedTop, whose
 * rendered bodies in m_cache serve both the API and the pages. submitted() and changed() make
 * those bodies stale by moving a generation number per period. They have to be called after the
 * store holds the change: a read begun after the call is cached as current.
 */
#include "PublicBoards.h"

#include "LeaderboardApi.h"
#include "LeaderboardPage.h"
#include "server/FormCodec.h"

#include <algorithm>
#include <cstdio>

namespace zsrv {

namespace {

// Also the largest limit apiBoard accepts. The default limit "100" and the text of its error
// message repeat the number, so they have to change with it.
constexpr int kTopRows = 100;
constexpr const char* kApiBoardPath = "/api/v1/leaderboard";
constexpr const char* kApiPlayerDir = "/api/v1/players/";
constexpr const char* kApiDir = "/api/v1/";
// The tops kept rendered: a handful per period and language; older periods' entries go when
// the cache grows past this.
constexpr size_t kMaxCached = 64;

// readPlayer fills the spans and boards in this order, which is the order PlayerView promises.
constexpr Period kPeriods[] = {Period::All, Period::Week, Period::Day};

// The headers of a 200 reply; true when the client holds this very body already (the reply is
// then 304 without it).
bool notModified(const HttpRequest& req, HttpResponse& res, const std::string& etag)
{
    res.headers.emplace_back("ETag", etag);
    res.headers.emplace_back("Cache-Control", "public, max-age=" + std::to_string(PublicBoards::kFreshSeconds));
    // The tag is searched for within the header, so a list of tags or one with a W/ prefix matches
    // too. Both headers are added before this test, so a 304 carries them as a 200 does.
    if (auto given = req.header("If-None-Match"); given && given->find(etag) != std::string::npos) {
        res.status = 304;
        return true;
    }
    return false;
}

void send(const HttpRequest& req, HttpResponse& res, int status, std::string body, const char* type)
{
    // An error must not be kept by a browser, or it would go on showing after the store is back.
    // The tag is computed for a 200 alone.
    if (status != 200) {
        res.headers.emplace_back("Cache-Control", "no-store");
    } else if (notModified(req, res, entityTag(body))) {
        return;
    }
    res.set(status, std::move(body), type);
}

// A rendered top, shared with every other reply that sends it.
void sendShared(const HttpRequest& req, HttpResponse& res, std::shared_ptr<const std::string> body,
                const std::string& etag, const char* type)
{
    // The tag comes from the cache with the body, so the body is not hashed again for each reply.
    if (!notModified(req, res, etag)) {
        res.status = 200;
        res.contentType = type;
        res.sharedBody = std::move(body);
    }
}

void apiError(const HttpRequest& req, HttpResponse& res, int status, const std::string& message)
{
    send(req, res, status, errorJson(message), kJsonType);
}

// A public id: a plain positive decimal number.
std::optional<int64_t> parseId(std::string_view text)
{
    // Eighteen digits stay below the int64_t limit of about 9.2e18, so stoll cannot overflow.
    // Refusing a leading zero excludes 0 itself and leaves each id one spelling: "42" passes,
    // "042" does not.
    if (text.empty() || text.size() > 18 || text.front() == '0' ||
        !std::all_of(text.begin(), text.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
        return std::nullopt;
    }
    return std::stoll(std::string(text));
}

} // namespace

std::string entityTag(const std::string& body)
{
    uint64_t hash = 1469598103934665603ull; // 64-bit FNV-1a
    for (unsigned char ch : body) {
        hash = (hash ^ ch) * 1099511628211ull;
    }
    // Holds 19 characters: two quotes, 16 hex digits padded with zeros, and the terminator.
    char text[24];
    std::snprintf(text, sizeof text, "\"%016llx\"", static_cast<unsigned long long>(hash));
    return text;
}

PublicBoards::PublicBoards(RankingStore& store, Board board, std::function<Clock::time_point()> clock)
    : m_store(store), m_board(std::move(board)), m_clock(std::move(clock))
{
}

void PublicBoards::routes(const AddRoute& add)
{
    // The handlers capture this, so the object must outlive whatever add stores them in.
    add(false, kApiBoardPath, [this](const HttpRequest& req, HttpResponse& res) { apiBoard(req, res); });
    add(true, kApiPlayerDir, [this](const HttpRequest& req, HttpResponse& res) { apiPlayer(req, res); });
    // This prefix covers the two API paths above as well, so it must be reached only when neither
    // of them matches.
    add(true, kApiDir, [](const HttpRequest& req, HttpResponse& res) {
        apiError(req, res, 404, "no such address in the API");
    });
    add(false, kLeaderboardPath, [this](const HttpRequest& req, HttpResponse& res) { pageBoard(req, res); });
    add(true, kLeaderboardPlayerDir, [this](const HttpRequest& req, HttpResponse& res) { pagePlayer(req, res); });
}

void PublicBoards::submitted(int64_t score)
{
    // A top only ever gets better within its period, so the last row read is a bound that may
    // let a submission through that did not change the top, but never one that did.
    std::lock_guard lock(m_mutex);
    // The index is the Period's integer value, the same one cachedTop uses for both arrays.
    for (size_t i = 0; i < std::size(m_lastOfTop); ++i) {
        const auto& last = m_lastOfTop[i];
        // With reverse unset a lower score is worse. If the last row has 500, a submission of 480
        // leaves the generation alone, while 500 or 510 moves it; a tie counts because it might
        // still change the rows. With reverse set, 480 moves it and 510 does not.
        if (!last || (m_board.reverse ? score >= *last : score <= *last)) {
            ++m_generation[i];
        }
    }
}

void PublicBoards::changed()
{
    std::lock_guard lock(m_mutex);
    // Cached entries are not erased here. An entry is used only while its generation equals its
    // period's, so each one now misses at its next lookup.
    for (uint64_t& generation : m_generation) {
        ++generation;
    }
}

std::optional<BoardView> PublicBoards::readBoard(const PeriodSpan& span, int64_t offset, int limit, bool& down,
                                                int64_t* outsideChanges)
{
    auto page = m_store.page(periodBoard(m_board, span), offset, limit, &down, outsideChanges);
    if (!page) {
        return std::nullopt;
    }
    // The end is exclusive: at the very instant span.end the period already counts as ended. All
    // time never ends.
    const bool ended = span.period != Period::All && span.end <= m_clock();
    return BoardView{span, offset, std::move(*page), ended};
}

std::optional<PeriodSpan> PublicBoards::spanFor(Period period, const std::string& at)
{
    if (at.empty()) {
        return periodAt(period, m_clock());
    }
    auto day = parseDay(at);
    if (!day || period == Period::All) {
        return std::nullopt;
    }
    return periodAt(period, *day);
}

std::optional<PlayerView> PublicBoards::readPlayer(int64_t id, bool& down)
{
    // Read once for the three periods, so that midnight passing during the loop cannot give a day
    // and a week from different moments.
    const Clock::time_point now = m_clock();
    PlayerView view;
    std::vector<Board> boards;
    for (Period period : kPeriods) {
        view.spans.push_back(periodAt(period, now));
        boards.push_back(periodBoard(m_board, view.spans.back()));
    }
    auto player = m_store.publicPlayer(id, boards, &down);
    // An empty result has two causes: down tells the callers whether to answer 503 for an
    // unreadable store or 404 for an unknown player.
    if (!player) {
        return std::nullopt;
    }
    view.player = std::move(*player);
    return view;
}

bool PublicBoards::cachedTop(const PeriodSpan& span, const std::string& name,
                             const std::function<std::string(const BoardView&)>& render, Rendered& out)
{
    // The span's key keeps one week or day from being served for another, and name keeps the JSON
    // and each language's page apart.
    const std::string key = std::string(periodName(span.period)) + "|" + span.key + "|" + name;
    const auto now = std::chrono::steady_clock::now();
    bool down = false;
    // Asked even when a rendered top is at hand, and before the mutex is taken, so submitted()
    // does not wait for the store. If the count cannot be had, the call fails without looking in
    // the cache.
    const std::optional<int64_t> outsideChanges = m_store.outsideChanges(&down);
    if (!outsideChanges) {
        return false;
    }
    uint64_t generation = 0;
    {
        std::lock_guard lock(m_mutex);
        // Taken before the store is read. If it is 5 here and a submission moves it to 6 during
        // the read, the entry is stored with 5 and the next lookup renders again, so rows that may
        // lack the submission are not kept as current.
        generation = m_generation[static_cast<int>(span.period)];
        auto it = m_cache.find(key);
        if (it != m_cache.end() && it->second.generation == generation &&
            it->second.outsideChanges == *outsideChanges &&
            now - it->second.made < std::chrono::seconds(kFreshSeconds)) {
            // The copy shares the body through its pointer, so a reply still being sent keeps it
            // alive when another request clears the cache.
            out = it->second;
            return true;
        }
    }
    int64_t readAt = 0;
    // The mutex is free during the read and the rendering. Two requests may therefore render the
    // same top at once, and the later one to finish replaces the other's entry.
    auto view = readBoard(span, 0, kTopRows, down, &readAt);
    if (!view) {
        return false;
    }
    out.outsideChanges = readAt;
    auto body = std::make_shared<const std::string>(render(*view));
    out.etag = entityTag(*body);
    out.body = std::move(body);
    out.generation = generation;
    // The time from before the read, so the age of an entry includes the time spent reading and
    // rendering it.
    out.made = now;
    std::lock_guard lock(m_mutex);
    // The bound belongs to the current period: a past one takes no submissions.
    if (!view->ended) {
        const auto& rows = view->page.rows;
        // With 100 rows the bound is the score of the 100th. With 99 or fewer there is none, as
        // any score could still take a free place.
        m_lastOfTop[static_cast<int>(span.period)] =
            rows.size() < static_cast<size_t>(kTopRows) ? std::nullopt : std::optional<int64_t>(rows.back().score);
    }
    // Days and weeks asked for through "at" each add a key. Emptying the whole map before the
    // insertion keeps it at 64 entries at most, at the price of rendering the current tops again.
    if (m_cache.size() >= kMaxCached) {
        m_cache.clear();
    }
    m_cache[key] = out;
    return true;
}

void PublicBoards::apiBoard(const HttpRequest& req, HttpResponse& res)
{
    auto fields = parseForm(req.query);
    if (!fields) {
        apiError(req, res, 400, "the query is malformed");
        return;
    }
    // Unknown names are refused, so a misspelled parameter gets an error and not a board that
    // silently ignores it.
    for (const auto& [name, value] : *fields) {
        if (name != "period" && name != "offset" && name != "limit" && name != "at") {
            apiError(req, res, 400, "unknown parameter '" + name + "' (known: period, at, offset, limit)");
            return;
        }
    }
    auto value = [&](const char* name, const char* fallback) {
        auto it = fields->find(name);
        return it == fields->end() ? std::string(fallback) : it->second;
    };
    auto period = parsePeriod(value("period", "all"));
    if (!period) {
        apiError(req, res, 400, "period must be all, week or day");
        return;
    }
    auto offset = parseInteger(value("offset", "0"));
    if (!offset || *offset < 0) {
        apiError(req, res, 400, "offset must be a whole number from 0 on");
        return;
    }
    auto limit = parseInteger(value("limit", "100"));
    if (!limit || *limit < 1 || *limit > kTopRows) {
        apiError(req, res, 400, "limit must be a whole number from 1 to 100");
        return;
    }
    auto span = spanFor(*period, value("at", ""));
    if (!span) {
        apiError(req, res, 400, "at must be a day (YYYY-MM-DD) of the week or day asked for");
        return;
    }
    // Only the full first page matches what the cache holds. A request for offset 0 and limit 50
    // reads the store each time, though its reply still gets a tag from its own body.
    if (*offset == 0 && *limit == kTopRows) {
        Rendered top;
        if (!cachedTop(*span, "json", boardJson, top)) {
            apiError(req, res, 503, "the leaderboard cannot be read just now");
            return;
        }
        sendShared(req, res, std::move(top.body), top.etag, kJsonType);
        return;
    }
    bool down = false;
    auto view = readBoard(*span, *offset, static_cast<int>(*limit), down);
    if (!view) {
        apiError(req, res, 503, "the leaderboard cannot be read just now");
        return;
    }
    send(req, res, 200, boardJson(*view), kJsonType);
}

void PublicBoards::apiPlayer(const HttpRequest& req, HttpResponse& res)
{
    // The route's prefix ensures the path is long enough for substr. "/api/v1/players/42" leaves
    // "42"; anything further, as in "42/x", is refused by parseId.
    auto id = parseId(std::string_view(req.path).substr(std::string_view(kApiPlayerDir).size()));
    if (!id) {
        apiError(req, res, 400, "a player id is a positive whole number");
        return;
    }
    if (auto fields = parseForm(req.query); !fields || !fields->empty()) {
        apiError(req, res, 400, "a player takes no parameters");
        return;
    }
    bool down = false;
    auto view = readPlayer(*id, down);
    if (!view) {
        down ? apiError(req, res, 503, "the leaderboard cannot be read just now")
             : apiError(req, res, 404, "no such player");
        return;
    }
    send(req, res, 200, playerJson(*view), kJsonType);
}

namespace {

// The page's language: ?lang= when given (nothing when it is not one of the four), else the
// browser's choice, which the reply then varies by.
std::optional<int> pageLanguage(const HttpRequest& req, HttpResponse& res)
{
    if (auto given = req.param("lang")) {
        return parsePageLanguage(*given);
    }
    // Added only when the header decides, since a page asked for with ?lang= is the same for every
    // browser. The page handlers call this first, so their error pages carry it too.
    res.headers.emplace_back("Vary", "Accept-Language");
    return pageLanguageFor(req.header("Accept-Language").value_or(""));
}

} // namespace

void PublicBoards::pageBoard(const HttpRequest& req, HttpResponse& res)
{
    auto lang = pageLanguage(req, res);
    auto period = parsePeriod(req.param("period").value_or("all"));
    // An unknown period leaves the span empty, so the one test below covers a bad period and a bad
    // day alike.
    auto span = period ? spanFor(*period, req.param("at").value_or("")) : std::nullopt;
    if (!lang || !span) {
        send(req, res, 400, errorPage(400, lang.value_or(0)), kHtmlType);
        return;
    }
    Rendered top;
    const int chosen = *lang;
    // The language is part of the cache name, and the renderer captures the same value, so an
    // entry always holds the language its name states.
    if (!cachedTop(*span, std::string("page-") + pageLanguageName(chosen),
                   [chosen](const BoardView& view) { return boardPage(view, chosen); }, top)) {
        send(req, res, 503, errorPage(503, chosen), kHtmlType);
        return;
    }
    sendShared(req, res, std::move(top.body), top.etag, kHtmlType);
}

void PublicBoards::pagePlayer(const HttpRequest& req, HttpResponse& res)
{
    auto lang = pageLanguage(req, res);
    auto id = parseId(std::string_view(req.path).substr(std::string_view(kLeaderboardPlayerDir).size()));
    if (!lang) {
        send(req, res, 400, errorPage(400, 0), kHtmlType);
        return;
    }
    // A malformed id is a page that does not exist, hence 404, where the API answers 400.
    if (!id) {
        send(req, res, 404, errorPage(404, *lang), kHtmlType);
        return;
    }
    bool down = false;
    auto view = readPlayer(*id, down);
    if (!view) {
        send(req, res, down ? 503 : 404, errorPage(down ? 503 : 404, *lang), kHtmlType);
        return;
    }
    send(req, res, 200, playerPage(*view, *lang), kHtmlType);
}

} // namespace zsrv
