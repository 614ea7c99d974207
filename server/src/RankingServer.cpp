#include "server/RankingServer.h"

#include "server/FormCodec.h"
#include "server/SubmitKeyCheck.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zsrv {

namespace {

constexpr int kListLimit = 100;
constexpr size_t kMaxUuidBytes = 128;
constexpr size_t kMaxKvsBytes = 64;
constexpr size_t kMaxNameChars = 8;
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

bool validName(const std::string& name)
{
    auto length = utf8Length(name);
    return length && *length >= 1 && *length <= kMaxNameChars && !hasControl(name);
}

std::string field(const FormFields& fields, const char* key)
{
    auto it = fields.find(key);
    return it == fields.end() ? std::string() : it->second;
}

std::string element(const char* name, const std::string& text)
{
    return std::string("<") + name + ">" + xmlEscape(text) + "</" + name + ">";
}

std::string element(const char* name, int64_t value) { return element(name, std::to_string(value)); }

std::string document(const std::string& inner)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<response>" + inner + "</response>\n";
}

void reply(httplib::Response& res, int status, const std::string& xml = {})
{
    res.status = status;
    if (!xml.empty()) {
        res.set_content(xml, kXmlType);
    }
}

std::string listXml(const std::vector<RankRow>& rows)
{
    std::string inner;
    for (size_t i = 0; i < rows.size(); ++i) {
        const RankRow& row = rows[i];
        inner += "<item>" + element("rank", row.rank) + element("name", row.name) + element("score", row.score);
        if (row.mine) {
            inner += element("me", static_cast<int64_t>(i));
        }
        inner += "</item>";
    }
    return document(inner);
}

std::string ownRankXml(const OwnRank& own)
{
    return document(element("rank", own.rank) + element("score", own.score) + element("entry", own.entries));
}

const char* kPageTemplate = R"html(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>%s</title></head>
<body style="margin:0;background:#202838;color:#f0f0f0;font-family:sans-serif;text-align:center">
<p>%s</p></body></html>
)html";

std::string page(const char* title, const char* text)
{
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer, kPageTemplate, title, text);
    return buffer;
}

} // namespace

struct RankingServer::Impl {
    ServerOptions options;
    RankingStore store;
    httplib::Server http;
    std::thread thread;
    int port = 0;
    bool started = false;
    bool running = false;

    std::mutex mutex; // guards the fields below
    std::condition_variable wake;
    bool stopping = false;
    std::vector<Fault> faults;
    RequestObserver observer;

    using FormHandler = std::function<void(const FormFields& fields, httplib::Response& res)>;
    using BoardHandler = std::function<void(const FormFields& fields, const Board& board, httplib::Response& res)>;

    void routes();
    // Reports the request to the observer and plays a matching fault; true when the fault answered.
    bool intercept(const httplib::Request& req, httplib::Response& res);
    void post(const char* path, httplib::Server::Handler handler);
    // A form request: the handler runs once the body has parsed.
    void postForm(const char* path, FormHandler handler);
    // A board request: the handler runs once the body, its board and, when `login` is set, its
    // credentials have passed; the first check that fails has answered.
    void postBoard(const char* path, bool login, BoardHandler handler);
    // Parses the body; answers 400 itself and returns nothing when it is malformed.
    std::optional<FormFields> form(const httplib::Request& req, httplib::Response& res);
    // Checks the credentials of the form; answers 401 itself when they do not match.
    bool authenticated(const FormFields& fields, httplib::Response& res);
    std::optional<Board> board(const FormFields& fields, httplib::Response& res);
};

void RankingServer::Impl::post(const char* path, httplib::Server::Handler handler)
{
    // The body is read only once routing has chosen a handler, so the observer and the faults
    // sit here rather than in a pre-routing hook.
    http.Post(path, [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        if (!intercept(req, res)) {
            handler(req, res);
        }
    });
}

void RankingServer::Impl::postForm(const char* path, FormHandler handler)
{
    post(path, [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        if (auto fields = form(req, res)) {
            handler(*fields, res);
        }
    });
}

void RankingServer::Impl::postBoard(const char* path, bool login, BoardHandler handler)
{
    postForm(path, [this, login, handler = std::move(handler)](const FormFields& fields, httplib::Response& res) {
        auto b = board(fields, res);
        if (!b || (login && !authenticated(fields, res))) {
            return;
        }
        handler(fields, *b, res);
    });
}

bool RankingServer::Impl::intercept(const httplib::Request& req, httplib::Response& res)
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
        res.status = 200;
        res.set_content_provider(
            1024, kXmlType, [](size_t, size_t, httplib::DataSink&) { return false; });
        return true;
    }
    if (fault->status != 0) {
        res.status = fault->status;
        res.set_content(fault->body, fault->body.empty() ? "text/plain" : kXmlType);
        return true;
    }
    return false;
}

std::optional<FormFields> RankingServer::Impl::form(const httplib::Request& req, httplib::Response& res)
{
    auto fields = parseForm(req.body);
    if (!fields) {
        reply(res, 400);
    }
    return fields;
}

bool RankingServer::Impl::authenticated(const FormFields& fields, httplib::Response& res)
{
    if (!store.authenticate(field(fields, "uuid"), field(fields, "password"))) {
        reply(res, 401);
        return false;
    }
    return true;
}

std::optional<Board> RankingServer::Impl::board(const FormFields& fields, httplib::Response& res)
{
    Board b;
    b.kvs = field(fields, "kvs");
    if (!validText(b.kvs, kMaxKvsBytes)) {
        reply(res, 400);
        return std::nullopt;
    }
    if (fields.count("mode")) {
        auto mode = parseInteger(field(fields, "mode"));
        if (!mode || *mode < 0) {
            reply(res, 400);
            return std::nullopt;
        }
        b.mode = *mode;
    }
    b.reverse = field(fields, "reverse") == "1";
    return b;
}

void RankingServer::Impl::routes()
{
    postForm(kLoginPath, [this](const FormFields& fields, httplib::Response& res) {
        auto name = store.authenticate(field(fields, "uuid"), field(fields, "password"));
        if (!name) {
            reply(res, 401);
            return;
        }
        reply(res, 200, document(element("name", *name)));
    });

    postForm(kRegisterPath, [this](const FormFields& fields, httplib::Response& res) {
        std::string uuid = field(fields, "uuid");
        std::string name = field(fields, "name");
        if (!validText(uuid, kMaxUuidBytes) || !validName(name)) {
            reply(res, 400);
            return;
        }
        auto password = store.registerPlayer(uuid, name);
        if (!password) {
            reply(res, 500);
            return;
        }
        reply(res, 200, document(element("power", *password)));
    });

    postBoard(kTop100Path, false, [this](const FormFields& fields, const Board& b, httplib::Response& res) {
        // The list is public; the player's own row is marked only for matching credentials.
        std::string uuid = field(fields, "uuid");
        if (!uuid.empty() && !store.authenticate(uuid, field(fields, "password"))) {
            uuid.clear();
        }
        reply(res, 200, listXml(store.top(b, uuid, kListLimit)));
    });

    postBoard(kMyTop100Path, true, [this](const FormFields& fields, const Board& b, httplib::Response& res) {
        reply(res, 200, listXml(store.around(b, field(fields, "uuid"), kListLimit)));
    });

    postBoard(kScorePath, true, [this](const FormFields& fields, const Board& b, httplib::Response& res) {
        auto score = parseInteger(field(fields, "score"));
        if (!score) {
            reply(res, 400);
            return;
        }
        std::string uuid = field(fields, "uuid");
        if (field(fields, "point") != expectedSubmitKey(uuid, field(fields, "password"), *score, options.submitKeyAddend)) {
            reply(res, 403);
            return;
        }
        auto own = store.submit(b, uuid, *score);
        if (!own) {
            reply(res, 500);
            return;
        }
        reply(res, 200, ownRankXml(*own));
    });

    postBoard(kOnlyRankPath, true, [this](const FormFields& fields, const Board& b, httplib::Response& res) {
        auto own = store.ownRank(b, field(fields, "uuid"));
        if (!own) {
            reply(res, 400); // no score of this player on the board
            return;
        }
        reply(res, 200, ownRankXml(*own));
    });

    http.Get(kHouseAdScreenPath, [this](const httplib::Request& req, httplib::Response& res) {
        if (!intercept(req, res)) {
            res.set_content(page("zindrel", "More games soon."), "text/html; charset=utf-8");
        }
    });
    http.Get(kHouseAdIconPath, [this](const httplib::Request& req, httplib::Response& res) {
        if (!intercept(req, res)) {
            res.set_content(page("zindrel", "Try our other games!"), "text/html; charset=utf-8");
        }
    });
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
    if (!d.store.open(d.options.dbPath, error)) {
        return false;
    }
    d.http.set_payload_max_length(d.options.maxBodyBytes);
    d.http.set_read_timeout(5, 0);
    d.http.set_write_timeout(5, 0);
    // A worker waits out a kept-alive connection's idle time before it notices a stop, so keep
    // that wait as short as the library allows: a connection idle for ~10 ms is closed. Requests
    // sent back to back still share one connection; a later one opens a new one (cheap on the
    // loopback this service is meant for), and stop() no longer waits seconds for idle clients.
    d.http.set_keep_alive_timeout(0);
    // Headers and body go out in separate writes; without this each reply waits for a delayed ACK.
    d.http.set_tcp_nodelay(true);
    d.routes();
    d.port = d.options.port == 0 ? d.http.bind_to_any_port(d.options.host)
                                 : (d.http.bind_to_port(d.options.host, d.options.port) ? d.options.port : -1);
    if (d.port <= 0) {
        if (error) {
            *error = "cannot bind " + d.options.host + ":" + std::to_string(d.options.port);
        }
        return false;
    }
    {
        std::lock_guard lock(d.mutex);
        d.stopping = false;
    }
    d.thread = std::thread([&d] { d.http.listen_after_bind(); });
    // stop() only takes effect once the accept loop runs, so wait for it (a bounded wait).
    for (int i = 0; i < 5000 && !d.http.is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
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
    d.http.stop();
    if (d.thread.joinable()) {
        d.thread.join();
    }
    d.running = false;
}

int RankingServer::port() const { return m_impl->port; }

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

RankingStore& RankingServer::store() { return m_impl->store; }

} // namespace zsrv
