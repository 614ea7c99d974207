#include "server/RankingServer.h"

#include "AccessLog.h"
#include "AddressRange.h"
#include "HouseAdPages.h"
#include "HttpServer.h"
#include "Metrics.h"
#include "PlayerName.h"
#include "PublicBoards.h"
#include "WebEditionFiles.h"
#include "server/FormCodec.h"
#include "server/InstallPaths.h"
#include "server/SubmitKeyCheck.h"

#include <algorithm>
#include <charconv>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <mutex>
#include <sstream>
#include <vector>

namespace zsrv {

namespace {

constexpr int kListLimit = 100;
constexpr size_t kMaxUuidBytes = 128;
constexpr size_t kMaxKvsBytes = 64;
constexpr const char* kXmlType = "text/xml; charset=utf-8";

bool hasControl(const std::string& text)
{
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            return true;
        }
    }
    return false;
}

bool validText(const std::string& text, size_t maxBytes)
{
    return !text.empty() && text.size() <= maxBytes && utf8Length(text) && !hasControl(text);
}

std::string field(const FormFields& fields, const char* key)
{
    auto it = fields.find(key);
    return it == fields.end() ? std::string() : it->second;
}

// Replies are written straight into one buffer, reserved for their size.
constexpr std::string_view kDocumentHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<response>";
constexpr std::string_view kDocumentTail = "</response>\n";

void appendElement(std::string& out, std::string_view name, std::string_view text)
{
    out += '<';
    out += name;
    out += '>';
    appendXmlEscaped(out, text);
    out += "</";
    out += name;
    out += '>';
}

void appendElement(std::string& out, std::string_view name, int64_t value)
{
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    appendElement(out, name, std::string_view(digits, static_cast<size_t>(end - digits)));
}

std::string document(std::string_view name, std::string_view text)
{
    std::string out;
    out.reserve(kDocumentHead.size() + kDocumentTail.size() + 2 * name.size() + text.size() + 16);
    out += kDocumentHead;
    appendElement(out, name, text);
    out += kDocumentTail;
    return out;
}

void reply(HttpResponse& res, int status, std::string xml = {})
{
    res.status = status;
    if (!xml.empty()) {
        res.body = std::move(xml);
        res.contentType = kXmlType;
    }
}

std::string listXml(const std::vector<RankRow>& rows)
{
    std::string out;
    out.reserve(kDocumentHead.size() + kDocumentTail.size() + rows.size() * 80);
    out += kDocumentHead;
    for (size_t i = 0; i < rows.size(); ++i) {
        const RankRow& row = rows[i];
        out += "<item>";
        appendElement(out, "rank", row.rank);
        appendElement(out, "name", row.name);
        appendElement(out, "score", row.score);
        if (row.mine) {
            appendElement(out, "me", static_cast<int64_t>(i));
        }
        out += "</item>";
    }
    out += kDocumentTail;
    return out;
}

std::string ownRankXml(const OwnRank& own)
{
    std::string out;
    out.reserve(kDocumentHead.size() + kDocumentTail.size() + 96);
    out += kDocumentHead;
    appendElement(out, "rank", own.rank);
    appendElement(out, "score", own.score);
    appendElement(out, "entry", own.entries);
    out += kDocumentTail;
    return out;
}

// The top-100 reply of each board with no row marked, made once and sent again until a
// submission enters the list or a registration renames a player. A list read before a change is
// never kept after it: every change moves the generation on. A change made outside the service
// (an operator's clean-up) moves the store's count of outside changes instead: each reply keeps
// the count it was read at, and goes as soon as a request reads another. Over a database that
// other services write too, a reply is kept a short while only.
class TopListCache {
public:
    struct Entry {
        std::shared_ptr<const std::string> xml;
        bool full = false;     // every place is taken: a player may be below the list
        int64_t lastScore = 0; // of the list's last row
        int64_t outsideChanges = 0; // the store's count when the list was read
        std::chrono::steady_clock::time_point made;
    };

    explicit TopListCache(std::optional<std::chrono::milliseconds> maxAge) : m_maxAge(maxAge) {}

    // The board's reply when it was read at the count of outside changes the request has just read.
    std::optional<Entry> find(const Board& board, int64_t outsideChanges, uint64_t& generation)
    {
        std::lock_guard lock(m_mutex);
        generation = m_generation;
        auto it = m_entries.find(key(board));
        if (it == m_entries.end() || it->second.outsideChanges != outsideChanges ||
            (m_maxAge && std::chrono::steady_clock::now() - it->second.made > *m_maxAge)) {
            return std::nullopt;
        }
        return it->second;
    }

    void put(const Board& board, uint64_t generation, Entry entry)
    {
        std::lock_guard lock(m_mutex);
        if (generation == m_generation) {
            m_entries[key(board)] = std::move(entry);
        }
    }

    void clear()
    {
        std::lock_guard lock(m_mutex);
        ++m_generation;
        m_entries.clear();
    }

private:
    static std::pair<std::string, int64_t> key(const Board& board) { return {board.kvs, board.mode}; }

    std::optional<std::chrono::milliseconds> m_maxAge;
    std::mutex m_mutex;
    uint64_t m_generation = 0;
    std::map<std::pair<std::string, int64_t>, Entry> m_entries;
};

} // namespace

struct RankingServer::Impl {
    ServerOptions options;
    std::unique_ptr<RankingStore> store;
    std::unique_ptr<HttpServer> http;
    std::unique_ptr<PublicBoards> publicBoards;
    std::unique_ptr<TopListCache> topLists;
    int port = 0;
    bool started = false;
    bool running = false;

    std::mutex mutex; // guards the fields below
    std::condition_variable wake;
    bool stopping = false;
    std::vector<Fault> faults;
    RequestObserver observer;

    using FormHandler = std::function<void(const FormFields& fields, HttpResponse& res)>;
    using BoardHandler = std::function<void(const FormFields& fields, const Board& board, HttpResponse& res)>;

    AccessLog log;
    bool logging = false;
    Metrics metrics;
    std::vector<AddressRange> metricsFrom;

    void routes();
    // Every handler is registered through these two, which log and count what it answered;
    // `route` names the handler in the figures.
    void route(const char* method, const std::string& path, HttpHandler handler);
    void routePrefix(const char* method, const std::string& prefix, HttpHandler handler);
    HttpHandler observed(std::string route, HttpHandler handler);
    // A house-ad page: the app id of its query picks what it leaves out; a bad id is refused.
    void houseAdPage(const char* path, std::string (*make)(std::optional<int>, const std::string&));
    // Reports the request to the observer and plays a matching fault; true when the fault answered.
    bool intercept(const HttpRequest& req, HttpResponse& res);
    void post(const char* path, HttpHandler handler);
    // A form request: the handler runs once the body has parsed.
    void postForm(const char* path, FormHandler handler);
    // A board request: the handler runs once the body, its board and, when `login` is set, its
    // credentials have passed; the first check that fails has answered.
    void postBoard(const char* path, bool login, BoardHandler handler);
    // Parses the body; answers 400 itself and returns nothing when it is malformed.
    std::optional<FormFields> form(const HttpRequest& req, HttpResponse& res);
    // Checks the credentials of the form; answers 401 itself when they do not match.
    bool authenticated(const FormFields& fields, HttpResponse& res);
    std::optional<Board> board(const FormFields& fields, HttpResponse& res);
    // Counts a registration of the address; false when it has had its share this minute.
    bool mayRegister(const std::string& address);

    std::map<std::string, std::deque<std::chrono::steady_clock::time_point>> registrations; // under mutex
};

HttpHandler RankingServer::Impl::observed(std::string name, HttpHandler handler)
{
    Metrics::Route& counts = metrics.route(name);
    return [this, &counts, name = std::move(name), handler = std::move(handler)](const HttpRequest& req,
                                                                                 HttpResponse& res) {
        const auto wall = std::chrono::system_clock::now();
        const auto start = std::chrono::steady_clock::now();
        handler(req, res);
        const auto taken =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        metrics.request(counts, res.status, taken);
        // The store is the one source of a 503 here.
        if (res.status == 503) {
            metrics.storeError();
        }
        if (name == kScorePath && res.status != 503) {
            metrics.submission(res.status == 200);
        }
        if (logging) {
            const size_t bytes = res.sharedBody ? res.sharedBody->size() : res.body.size();
            log.write({wall, req.remoteAddress, req.method, req.path, res.status, res.dropBody ? 0 : bytes,
                       static_cast<int64_t>(taken.count())});
        }
    };
}

void RankingServer::Impl::route(const char* method, const std::string& path, HttpHandler handler)
{
    http->route(method, path, observed(path, std::move(handler)));
}

void RankingServer::Impl::routePrefix(const char* method, const std::string& prefix, HttpHandler handler)
{
    http->routePrefix(method, prefix, observed(prefix, std::move(handler)));
}

void RankingServer::Impl::post(const char* path, HttpHandler handler)
{
    route("POST", path, [this, handler = std::move(handler)](const HttpRequest& req, HttpResponse& res) {
        // A page served from elsewhere may read the replies when its origin is allowed; the
        // requests carry no cookies, so nothing else is let through with them.
        if (!options.allowOrigin.empty()) {
            res.headers.emplace_back("Access-Control-Allow-Origin", options.allowOrigin);
        }
        if (!intercept(req, res)) {
            handler(req, res);
        }
    });
}

void RankingServer::Impl::postForm(const char* path, FormHandler handler)
{
    post(path, [this, handler = std::move(handler)](const HttpRequest& req, HttpResponse& res) {
        if (auto fields = form(req, res)) {
            handler(*fields, res);
        }
    });
}

void RankingServer::Impl::postBoard(const char* path, bool login, BoardHandler handler)
{
    postForm(path, [this, login, handler = std::move(handler)](const FormFields& fields, HttpResponse& res) {
        auto b = board(fields, res);
        if (!b || (login && !authenticated(fields, res))) {
            return;
        }
        handler(fields, *b, res);
    });
}

bool RankingServer::Impl::intercept(const HttpRequest& req, HttpResponse& res)
{
    std::optional<Fault> fault;
    RequestObserver watch;
    {
        std::lock_guard lock(mutex);
        watch = observer;
        for (auto it = faults.begin(); it != faults.end(); ++it) {
            if (it->path.empty() || it->path == req.path) {
                fault = *it;
                if (it->times > 0 && --it->times == 0) {
                    faults.erase(it);
                }
                break;
            }
        }
    }
    if (watch) {
        watch(req.path, req.body);
    }
    if (!fault) {
        return false;
    }
    if (fault->delayMs > 0) {
        std::unique_lock lock(mutex);
        wake.wait_for(lock, std::chrono::milliseconds(fault->delayMs), [this] { return stopping; });
    }
    if (fault->drop) {
        res.set(200, std::string(1024, ' '), kXmlType);
        res.dropBody = true;
        return true;
    }
    if (fault->status != 0) {
        res.set(fault->status, fault->body, fault->body.empty() ? "text/plain" : kXmlType);
        return true;
    }
    return false;
}

std::optional<FormFields> RankingServer::Impl::form(const HttpRequest& req, HttpResponse& res)
{
    auto fields = parseForm(req.body);
    if (!fields) {
        reply(res, 400);
    }
    return fields;
}

bool RankingServer::Impl::authenticated(const FormFields& fields, HttpResponse& res)
{
    bool down = false;
    if (!store->authenticate(field(fields, "uuid"), field(fields, "password"), &down)) {
        reply(res, down ? 503 : 401);
        return false;
    }
    return true;
}

std::optional<Board> RankingServer::Impl::board(const FormFields& fields, HttpResponse& res)
{
    std::string kvs = field(fields, "kvs");
    if (!validText(kvs, kMaxKvsBytes)) {
        reply(res, 400);
        return std::nullopt;
    }
    int64_t mode = -1;
    if (fields.count("mode")) {
        auto value = parseInteger(field(fields, "mode"));
        if (!value || *value < 0) {
            reply(res, 400);
            return std::nullopt;
        }
        mode = *value;
    }
    // The board decides its order; a "reverse" field cannot turn a board of times around, and a
    // name or mode the service does not keep makes no new board.
    for (const Board& known : options.boards) {
        if (known.kvs == kvs && known.mode == mode) {
            return known;
        }
    }
    reply(res, 404);
    return std::nullopt;
}

bool RankingServer::Impl::mayRegister(const std::string& address)
{
    if (options.registrationsPerMinute <= 0) {
        return true;
    }
    auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex);
    auto& times = registrations[address];
    while (!times.empty() && now - times.front() >= std::chrono::minutes(1)) {
        times.pop_front();
    }
    if (times.size() >= static_cast<size_t>(options.registrationsPerMinute)) {
        return false;
    }
    times.push_back(now);
    return true;
}

void RankingServer::Impl::houseAdPage(const char* path, std::string (*make)(std::optional<int>, const std::string&))
{
    route("GET", path, [this, make](const HttpRequest& req, HttpResponse& res) {
        if (intercept(req, res)) {
            return;
        }
        std::optional<int> appId = parseAppId(req.param("app_id").value_or(""));
        if (appId && *appId < 0) {
            reply(res, 400);
            return;
        }
        res.set(200, make(appId, options.storeBaseUrl), "text/html; charset=utf-8");
    });
}

void RankingServer::Impl::routes()
{
    postForm(kLoginPath, [this](const FormFields& fields, HttpResponse& res) {
        bool down = false;
        auto name = store->authenticate(field(fields, "uuid"), field(fields, "password"), &down);
        if (!name) {
            // A refused login makes the game register again: never say so when the store is down.
            reply(res, down ? 503 : 401);
            return;
        }
        reply(res, 200, document("name", *name));
    });

    post(kRegisterPath, [this](const HttpRequest& req, HttpResponse& res) {
        auto fields = form(req, res);
        if (!fields) {
            return;
        }
        std::string uuid = field(*fields, "uuid");
        std::string name = field(*fields, "name");
        if (!validText(uuid, kMaxUuidBytes) || !acceptablePlayerName(name)) {
            reply(res, 400);
            return;
        }
        // Registering again takes an identifier over (the game does so after a refused login),
        // so one address may not churn through registrations.
        if (!mayRegister(req.remoteAddress)) {
            reply(res, 429);
            return;
        }
        bool down = false;
        auto password = store->registerPlayer(uuid, name, &down);
        if (down || !password) {
            reply(res, down ? 503 : 500); // nothing was committed: the game registers again
            return;
        }
        // A new name may stand on a list.
        topLists->clear();
        publicBoards->changed();
        reply(res, 200, document("power", *password));
    });

    postBoard(kTop100Path, false, [this](const FormFields& fields, const Board& b, HttpResponse& res) {
        // The list is public; the player's own row is marked only for matching credentials, so a
        // player who may be on it gets a list of their own, and everyone else the shared one.
        // Either way the store's count of outside changes is read, with the credentials when
        // there are any, so that no reply read before an operator's change is sent after it.
        std::string uuid = field(fields, "uuid");
        std::string password = field(fields, "password");
        bool down = false, matched = false;
        std::optional<OwnRank> own;
        int64_t outsideChanges = 0;
        if (!uuid.empty() && !password.empty()) {
            own = store->authenticatedRank(b, uuid, password, &matched, &down, false, &outsideChanges);
        } else if (auto count = store->outsideChanges(&down)) {
            outsideChanges = *count;
        }
        if (down) {
            reply(res, 503);
            return;
        }
        uint64_t generation = 0;
        auto cached = topLists->find(b, outsideChanges, generation);
        if (!cached) {
            int64_t readAt = 0;
            auto rows = store->top(b, std::string(), kListLimit, &down, &readAt);
            if (down) {
                reply(res, 503);
                return;
            }
            cached = TopListCache::Entry{std::make_shared<const std::string>(listXml(rows)),
                                         rows.size() >= static_cast<size_t>(kListLimit),
                                         rows.empty() ? 0 : rows.back().score, readAt,
                                         std::chrono::steady_clock::now()};
            topLists->put(b, generation, *cached);
        }
        // A score as good as the list's last may be on it (ties are listed in their own order).
        const bool onList = own && (!cached->full || own->score == cached->lastScore ||
                                    (b.reverse ? own->score > cached->lastScore : own->score < cached->lastScore));
        if (onList) {
            auto rows = store->top(b, uuid, kListLimit, &down);
            down ? reply(res, 503) : reply(res, 200, listXml(rows));
            return;
        }
        // The shared reply itself, not a copy of it.
        res.status = 200;
        res.contentType = kXmlType;
        res.sharedBody = std::move(cached->xml);
    });

    postBoard(kMyTop100Path, true, [this](const FormFields& fields, const Board& b, HttpResponse& res) {
        bool down = false;
        auto rows = store->around(b, field(fields, "uuid"), kListLimit, &down);
        down ? reply(res, 503) : reply(res, 200, listXml(rows));
    });

    postBoard(kScorePath, true, [this](const FormFields& fields, const Board& b, HttpResponse& res) {
        // Only scores a game can produce: a negative one would top the board, and one past 32 bits
        // would share its submit key with the score it wraps to.
        auto score = parseInteger(field(fields, "score"));
        if (!score || *score < 0 || *score > b.maxScore) {
            reply(res, 400);
            return;
        }
        std::string uuid = field(fields, "uuid");
        if (field(fields, "point") != expectedSubmitKey(uuid, field(fields, "password"), *score, options.submitKeyAddend)) {
            reply(res, 403);
            return;
        }
        bool down = false;
        auto own = store->submit(b, uuid, *score, &down);
        if (down || !own) {
            // Nothing was committed: the game keeps its score and sends it again.
            reply(res, down ? 503 : 500);
            return;
        }
        if (own->rank <= kListLimit || own->entries <= kListLimit) {
            topLists->clear(); // the score is on the list now
        }
        publicBoards->submitted(*score);
        reply(res, 200, ownRankXml(*own));
    });

    postBoard(kOnlyRankPath, false, [this](const FormFields& fields, const Board& b, HttpResponse& res) {
        bool down = false, matched = false;
        auto own = store->authenticatedRank(b, field(fields, "uuid"), field(fields, "password"), &matched, &down);
        if (!own) {
            // 400: no score of this player on the board
            reply(res, down ? 503 : !matched ? 401 : 400);
            return;
        }
        reply(res, 200, ownRankXml(*own));
    });

    // The public leaderboard shows the service's first board.
    publicBoards = std::make_unique<PublicBoards>(*store, options.boards.empty() ? Board{} : options.boards.front(),
                                                  options.clock);
    publicBoards->routes([this](bool prefix, const std::string& path, HttpHandler handler) {
        prefix ? routePrefix("GET", path, std::move(handler)) : route("GET", path, std::move(handler));
    });

    if (!options.webEditionDir.empty()) {
        auto files = std::make_shared<WebEditionFiles>(options.webEditionDir);
        auto serve = [files](const HttpRequest& req, HttpResponse& res) { files->serve(req, res); };
        route("GET", "/play", serve);
        routePrefix("GET", kWebEditionPrefix, serve);
    }
    houseAdPage(kHouseAdScreenPath, houseAdScreenPage);
    houseAdPage(kHouseAdIconPath, houseAdIconPage);
    routePrefix("GET", kHouseAdIconDir, [this](const HttpRequest& req, HttpResponse& res) {
        if (intercept(req, res)) {
            return;
        }
        // Only "app_<digits>.png" reaches the file name, so no request can name a file outside
        // the directory.
        std::string_view name(req.path);
        name.remove_prefix(std::string_view(kHouseAdIconDir).size());
        const std::string_view prefix = "app_", suffix = ".png";
        std::string_view digits = name;
        bool ok = digits.size() > prefix.size() + suffix.size() && digits.substr(0, prefix.size()) == prefix &&
                  digits.substr(digits.size() - suffix.size()) == suffix;
        if (ok) {
            digits = digits.substr(prefix.size(), digits.size() - prefix.size() - suffix.size());
            ok = digits.size() <= 9 && std::all_of(digits.begin(), digits.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
        }
        std::ifstream in;
        if (ok) {
            in.open(options.houseAdImageDir + "/app_" + std::string(digits) + ".png", std::ios::binary);
        }
        if (!in.is_open() || !in) {
            reply(res, 404);
            return;
        }
        std::ostringstream bytes;
        bytes << in.rdbuf();
        res.set(200, bytes.str(), "image/png");
    });

    route("GET", kHealthPath, [this](const HttpRequest&, HttpResponse& res) {
        // The cheapest real read: one row of a board.
        bool down = false;
        (void)store->top(options.boards.empty() ? gameBoards().front() : options.boards.front(), {}, 1, &down);
        down ? res.set(503, "store unavailable\n", "text/plain") : res.set(200, "ok\n", "text/plain");
    });
    route("GET", kMetricsPath, [this](const HttpRequest& req, HttpResponse& res) {
        if (!anyContains(metricsFrom, req.remoteAddress)) {
            reply(res, 403);
            return;
        }
        res.set(200, metrics.exposition(http->openConnections()), "text/plain; version=0.0.4; charset=utf-8");
    });
    // Whatever no route above takes, so that probes of other paths are logged and counted too.
    for (const char* method : {"GET", "POST"}) {
        routePrefix(method, "/", [](const HttpRequest&, HttpResponse& res) { reply(res, 404); });
    }
}

std::vector<Board> gameBoards()
{
    Board times;
    times.kvs = "Zindrel";
    times.mode = 0;
    times.reverse = false;
    times.maxScore = 100000;
    return {times};
}

std::string defaultHouseAdDir()
{
    return findInstalled({"zindrel-ranking-server/houseads", "zindrel/assets/houseads"},
                         std::string(settings::kBuildDir) + "/assets/houseads");
}

RankingServer::RankingServer(ServerOptions options) : m_impl(std::make_unique<Impl>())
{
    m_impl->options = std::move(options);
}

RankingServer::~RankingServer() { stop(); }

bool RankingServer::start(std::string* error)
{
    Impl& d = *m_impl;
    if (d.running) {
        return true;
    }
    if (d.started) {
        if (error) {
            *error = "a stopped service cannot be started again";
        }
        return false;
    }
    d.started = true;
    auto ranges = parseAddressRanges(d.options.metricsFrom, error);
    if (!ranges) {
        return false;
    }
    d.metricsFrom = std::move(*ranges);
    if (!d.options.accessLog.empty()) {
        if (!d.log.open(d.options.accessLog, error)) {
            return false;
        }
        d.logging = true;
    }
    StoreOptions storeOptions;
    storeOptions.durable = d.options.durable;
    storeOptions.timeoutMs = d.options.storeTimeoutMs;
    storeOptions.groupCommit = d.options.groupCommit;
    // A reading connection for each thread that answers requests, so that none waits for
    // another's; past 64, more would only add files.
    storeOptions.readers = std::clamp(d.options.workers, 8, 64);
    storeOptions.keep = d.options.keepPeriods;
    storeOptions.clock = d.options.clock;
    d.store = RankingStore::open(d.options.dbPath, error, storeOptions);
    if (!d.store) {
        return false;
    }
    HttpLimits limits;
    limits.maxBodyBytes = d.options.maxBodyBytes;
    limits.requestTimeout = std::chrono::milliseconds(d.options.requestTimeoutMs);
    limits.maxConnections = d.options.maxConnections;
    limits.maxConnectionsPerAddress = d.options.maxConnectionsPerAddress;
    limits.workers = d.options.workers;
    limits.trustedProxies = d.options.trustedProxies;
    d.http = std::make_unique<HttpServer>(limits);
    d.topLists = std::make_unique<TopListCache>(
        RankingStore::isPostgresSpec(d.options.dbPath) ? std::optional(std::chrono::milliseconds(1000)) : std::nullopt);
    d.routes();
    {
        std::lock_guard lock(d.mutex);
        d.stopping = false;
    }
    if (!d.http->listen(d.options.host, d.options.port, error)) {
        return false;
    }
    d.port = d.http->port();
    d.running = true;
    return true;
}

void RankingServer::stop()
{
    Impl& d = *m_impl;
    if (!d.running) {
        return;
    }
    {
        std::lock_guard lock(d.mutex);
        d.stopping = true;
    }
    d.wake.notify_all();
    d.http->stop();
    d.running = false;
}

int RankingServer::port() const { return m_impl->port; }

bool RankingServer::reopenLog(std::string* error) { return m_impl->log.reopen(error); }

std::string RankingServer::baseUrl() const
{
    return "http://" + m_impl->options.host + ":" + std::to_string(m_impl->port);
}

void RankingServer::setFault(Fault fault)
{
    std::lock_guard lock(m_impl->mutex);
    if (fault.times != 0) {
        m_impl->faults.push_back(std::move(fault));
    }
}

void RankingServer::clearFaults()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->faults.clear();
}

void RankingServer::setRequestObserver(RequestObserver observer)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->observer = std::move(observer);
}

RankingStore& RankingServer::store()
{
    // Whoever holds the store may change it behind the service's back.
    if (m_impl->topLists) {
        m_impl->topLists->clear();
    }
    if (m_impl->publicBoards) {
        m_impl->publicBoards->changed();
    }
    return *m_impl->store;
}

} // namespace zsrv
