/*
 * Runs one ranking request from a command line and prints the outcome. run parses the arguments,
 * loads the saves of the given directory, sets up the network layer, and then drives the request
 * with Begin and repeated Update calls until it is done or the frame limit is reached. The result
 * goes out in two parts: the request's own codes, and what the data singletons hold afterwards.
 * Those singletons are shared by the whole process, so loadSaves resets several of them before a
 * request is made.
 */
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

#include "cli/CommandLine.h"

#include <zindrel/Settings.h>

#include <chrono>
#include <memory>
#include <optional>

namespace rankingtool {

namespace {

// Requests and printing share this one kind, so what is shown is the ranking that was asked for.
constexpr DataRankingManager::Kind kKind = DataRankingManager::RANKING_KIND_MAIN;
// Frames of the headless loop: as often as the game's, but in real time.
constexpr auto kFrame = std::chrono::milliseconds(16);
// 7200 turns of the loop, about 115 seconds when each takes its full 16 ms. It bounds a request
// that never finishes.
constexpr int kMaxFrames = 60 * 120;

struct Options {
    std::string command;
    std::string name;
    std::string dataDir;
    std::string url = settings::kRankingUrl;
    std::string uuid;
    std::string caFile;
    bool cached = false;
};

// Parses the command line into `o`; the status to exit with when the tool should stop there.
std::optional<int> parse(const std::vector<std::string>& args, Options& o, std::ostream& out, std::ostream& err)
{
    CLI::App app("Runs one ranking-service request exactly as the game does, with the save files of a "
                 "directory, and prints what came back.",
                 "zindrel-tool ranking");
    zcli::setUp(app);
    app.add_option("COMMAND", o.command, "login, register NAME, submit, top100, my or rank")
        ->required()
        ->check(CLI::IsMember({"login", "register", "submit", "top100", "my", "rank"}));
    // Optional for the parser, as only one command takes it; the check after parsing ties the two
    // together.
    app.add_option("NAME", o.name, "the name to register under (register only)");
    app.add_option("--data", o.dataDir, "the save files to use, and update")->type_name("DIR")->required();
    app.add_option("--ranking-url", o.url, "the service")->type_name("URL")->capture_default_str();
    app.add_option("--uuid", o.uuid, "the device identifier to use when the save files hold none")->type_name("ID");
    app.add_option("--ca-file", o.caFile, "certificate authorities (PEM) to check an https service against, "
                                          "instead of the system's")
        ->type_name("FILE")
        ->check(CLI::ExistingFile);
    app.add_flag("--cached", o.cached, "skip the request when the game would (fresh cache, nothing to send)");
    if (auto code = zcli::parse(app, args, out, err)) {
        return code;
    }
    // The paths are joined on with a slash of their own, as the game does.
    while (!o.url.empty() && o.url.back() == '/') {
        o.url.pop_back();
    }
    // True when exactly one of the two holds: register without a name, or another command with
    // one. The message then tells which case it was.
    if ((o.command == "register") != !o.name.empty()) {
        err << app.get_name() << ": " << (o.name.empty() ? "register needs a NAME" : o.command + " takes no NAME")
            << "\nRun '" << app.get_name() << " --help' for the options.\n";
        return zcli::kUsageError;
    }
    return std::nullopt;
}

std::unique_ptr<BaseWebAPI> makeRequest(const Options& o)
{
    // The option says when to skip, the requests ask whether to force, hence the negation. Login
    // and register take no such flag.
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
    // Only rank is left here, because parse admits six commands and five are handled above. A
    // command added there needs a branch here, or it would run as rank.
    return std::make_unique<OnlyRankWebAPI>(kKind, force);
}

// The save files of the directory, read afresh (the managers may have read another directory).
void loadSaves(const Options& o)
{
    // The directory and the file layer are set before the singletons are replaced, so that later
    // reads use this directory. Assigning fresh objects through getInstance keeps the instances in
    // place and changes only their contents.
    zen::FileUtils::instance().setWritablePath(o.dataDir);
    SaveDirectory::SetLegacy("");
    FileInterfaceEngine::Install();
    *DataDravikManager::getInstance() = DataDravikManager();
    *DataRankingManager::getInstance() = DataRankingManager();
    *DB_Login::getInstance() = DB_Login();
    *DB_Player::getInstance() = DB_Player();
    std::string stored;
    // A stored identifier wins; the option only fills the gap. The text read is not used, only
    // whether there was one.
    if (!o.uuid.empty() && !DB_Login::getInstance()->GetUUID(stored)) {
        DB_Login::getInstance()->SetUUID(o.uuid);
    }
}

// Prints index, rank, score and name, separated by tabs. Rows that cannot be read or are not set
// are skipped, so the index can jump.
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

// Reads the stored data and not the request, so it also shows what is held after a failed request.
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
    Options o;
    if (auto code = parse(args, o, out, err)) {
        return *code;
    }
    loadSaves(o);
    // The network layer, the service address and the certificate file must be in place before
    // Begin starts the request.
    VeskoNetInterfaceEngine::Install();
    VeskoNetInterfaceEngine::SetServiceUrl(o.url);

    zen::HttpClient::shared().setCaFile(o.caFile);
    std::unique_ptr<BaseWebAPI> request = makeRequest(o);
    request->Begin();
    zen::HttpClient& client = zen::HttpClient::shared();
    zen::Stage& stage = zen::Stage::instance();
    auto last = std::chrono::steady_clock::now();
    bool done = false;
    for (int frame = 0; frame < kMaxFrames && !done; ++frame) {
        // This wait paces the loop in place of a sleep. The time step is then measured, so the
        // stage and the request see real time even when a turn is shorter or longer than 16 ms.
        client.waitForReplies(static_cast<int>(kFrame.count()));
        auto now = std::chrono::steady_clock::now();
        float dt = std::chrono::duration<float>(now - last).count();
        last = now;
        stage.runFrame(dt);
        done = request->Update(dt);
    }

    out << "m_code = " << request->m_code << "\nm_result = " << request->m_result << "\n";
    printStored(o, out);
    // Result 3 also counts as success, except for login: submit ending with 3 exits with 0, login
    // with 1.
    bool ok = request->m_result == 1 || (request->m_result == 3 && o.command != "login");
    return ok ? 0 : 1;
}

} // namespace rankingtool
