#include "ranking/RankingTool.h"

#include "data/DB_Login.h"
#include "data/DB_MyRanking.h"
#include "data/DB_Player.h"
#include "data/DB_Ranking.h"
#include "data/DataDravikManager.h"
#include "data/DataRankingManager.h"
#include "data/FileInterfaceEngine.h"
#include "data/SaveDirectory.h"
#include "ranking/BaseWebAPI.h"
#include "ranking/VeskoNetInterfaceEngine.h"

#include "engine/FileUtils.h"
#include "engine/HttpClient.h"
#include "engine/Stage.h"

#include <zindrel/Settings.h>

#include <chrono>
#include <memory>
#include <optional>

namespace rankingtool {

const char* const kUsage =
    "usage: zindrel-tool ranking COMMAND --data DIR [--ranking-url URL] [--uuid ID] [--cached]\n"
    "  COMMAND is one of: login, register NAME, submit, top100, my, rank\n"
    "  --data DIR         the save files to use (and update)\n"
    "  --ranking-url URL  the service (default: the build's address)\n"
    "  --uuid ID          device identifier to use when the save files hold none\n"
    "  --cached           skip the request when the game would (fresh cache, nothing to send)\n";

namespace {

constexpr DataRankingManager::Kind kKind = DataRankingManager::RANKING_KIND_MAIN;
// Frames of the headless loop: as often as the game's, but in real time.
constexpr auto kFrame = std::chrono::milliseconds(16);
constexpr int kMaxFrames = 60 * 120;

struct Options {
    std::string command;
    std::string name;
    std::string dataDir;
    std::string url = settings::kRankingUrl;
    std::string uuid;
    bool cached = false;
    bool help = false;
};

std::optional<Options> parse(const std::vector<std::string>& args, std::string& error)
{
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        if (a == "--data") {
            if (!value(o.dataDir)) {
                return std::nullopt;
            }
        } else if (a == "--ranking-url") {
            if (!value(o.url)) {
                return std::nullopt;
            }
        } else if (a == "--uuid") {
            if (!value(o.uuid)) {
                return std::nullopt;
            }
        } else if (a == "--cached") {
            o.cached = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
            return o;
        } else if (a.size() > 2 && a.rfind("--", 0) == 0) {
            error = "unknown option " + a;
            return std::nullopt;
        } else if (o.command.empty()) {
            o.command = a;
        } else if (o.command == "register" && o.name.empty()) {
            o.name = a;
        } else {
            error = "unexpected argument \"" + a + "\"";
            return std::nullopt;
        }
    }
    // The paths are joined on with a slash of their own, as the game does.
    while (!o.url.empty() && o.url.back() == '/') {
        o.url.pop_back();
    }
    static const char* kCommands[] = {"login", "register", "submit", "top100", "my", "rank"};
    bool known = false;
    for (const char* c : kCommands) {
        known = known || o.command == c;
    }
    if (!known) {
        error = o.command.empty() ? "no command" : "unknown command \"" + o.command + "\"";
        return std::nullopt;
    }
    if (o.command == "register" && o.name.empty()) {
        error = "register needs a NAME";
        return std::nullopt;
    }
    if (o.dataDir.empty()) {
        error = "--data DIR is required";
        return std::nullopt;
    }
    return o;
}

std::unique_ptr<BaseWebAPI> makeRequest(const Options& o)
{
    bool force = !o.cached;
    if (o.command == "login") {
        return std::make_unique<LoginWebAPI>();
    }
    if (o.command == "register") {
        return std::make_unique<RegisterWebAPI>(o.name);
    }
    if (o.command == "submit") {
        return std::make_unique<SubmitScoreWebAPI>(kKind, force);
    }
    if (o.command == "top100") {
        return std::make_unique<RankingWebAPI>(kKind, force);
    }
    if (o.command == "my") {
        return std::make_unique<MyRankingWebAPI>(kKind, force);
    }
    return std::make_unique<OnlyRankWebAPI>(kKind, force);
}

// The save files of the directory, read afresh (the managers may have read another directory).
void loadSaves(const Options& o)
{
    zen::FileUtils::instance().setWritablePath(o.dataDir);
    SaveDirectory::SetLegacy("");
    FileInterfaceEngine::Install();
    *DataDravikManager::getInstance() = DataDravikManager();
    *DataRankingManager::getInstance() = DataRankingManager();
    *DB_Login::getInstance() = DB_Login();
    *DB_Player::getInstance() = DB_Player();
    std::string stored;
    if (!o.uuid.empty() && !DB_Login::getInstance()->GetUUID(stored)) {
        DB_Login::getInstance()->SetUUID(o.uuid);
    }
}

void printList(DB_Ranking& list, std::ostream& out)
{
    for (int i = 0; i < list.GetRankingNr(kKind); ++i) {
        DB_Ranking::_tDB_Ranking row;
        if (list.GetRanking(i, row, kKind) && row.isSet) {
            out << i << "\t" << row.rank << "\t" << row.score << "\t" << row.name << "\n";
        }
    }
    int me = -1;
    if (list.GetMyIndex(me, kKind)) {
        out << "me = " << me << "\n";
    }
}

void printStored(const Options& o, std::ostream& out)
{
    if (o.command == "top100") {
        printList(*DB_Ranking::getInstance(), out);
    } else if (o.command == "my") {
        printList(*DB_MyRanking::getInstance(), out);
    } else if (o.command == "submit" || o.command == "rank") {
        int64_t rank = 0, score = 0, entries = 0;
        if (DB_Player::getInstance()->GetPlayerRanking(rank, score, entries, kKind)) {
            out << "rank = " << rank << "\nscore = " << score << "\nentries = " << entries << "\n";
        }
        out << "needSubmit = " << DataRankingManager::getInstance()->getData(kKind).needSubmit << "\n";
    } else {
        std::string name;
        DB_Player::getInstance()->GetPlayerName(name);
        out << "name = " << name << "\n";
    }
}

} // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    std::string error;
    std::optional<Options> o = parse(args, error);
    if (!o) {
        err << "zindrel-tool ranking: " << error << "\n" << kUsage;
        return 2;
    }
    if (o->help) {
        out << kUsage;
        return 0;
    }
    loadSaves(*o);
    VeskoNetInterfaceEngine::Install();
    VeskoNetInterfaceEngine::SetServiceUrl(o->url);

    std::unique_ptr<BaseWebAPI> request = makeRequest(*o);
    request->Begin();
    zen::HttpClient& client = zen::HttpClient::shared();
    zen::Stage& stage = zen::Stage::instance();
    auto last = std::chrono::steady_clock::now();
    bool done = false;
    for (int frame = 0; frame < kMaxFrames && !done; ++frame) {
        client.waitForReplies(static_cast<int>(kFrame.count()));
        auto now = std::chrono::steady_clock::now();
        float dt = std::chrono::duration<float>(now - last).count();
        last = now;
        stage.runFrame(dt);
        done = request->Update(dt);
    }

    out << "m_code = " << request->m_code << "\nm_result = " << request->m_result << "\n";
    printStored(*o, out);
    bool ok = request->m_result == 1 || (request->m_result == 3 && o->command != "login");
    return ok ? 0 : 1;
}

} // namespace rankingtool
