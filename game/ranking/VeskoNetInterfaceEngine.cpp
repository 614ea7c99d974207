#include "ranking/VeskoNetInterfaceEngine.h"

#include "data/DB_MyRanking.h"
#include "data/DB_Player.h"
#include "data/DB_Ranking.h"
#include "data/DataRankingManager.h"
#include "data/SecretText.h"
#include "ranking/VeskoNetDispatcher.h"

#include "engine/Log.h"
#include "engine/Stage.h"

#include <tinyxml2.h>
#include <zindrel/Settings.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

const char* kLoginPath = "/dravik/login.php";
const char* kRegisterPath = "/dravik/register.php";
const char* kRankingPath = "/dravik/kvs_top100_2_2.php";
const char* kMyRankingPath = "/dravik/kvs_my_top100_2_2.php";
const char* kSubmitScorePath = "/dravik/kvs_score_2_3.php";
const char* kOnlyRankPath = "/dravik/kvs_onlyrank_2_3.php";

constexpr int kMaxListEntries = 100;

std::string& serviceUrl()
{
    static std::string url = settings::kRankingUrl;
    return url;
}

// Builds "key=value&key=value" with every value encoded.
class FormBody {
public:
    FormBody& add(const char* key, const std::string& value)
    {
        if (!m_text.empty()) {
            m_text += '&';
        }
        m_text += key;
        m_text += '=';
        m_text += VeskoNetInterfaceEngine::EncodeFormValue(value);
        return *this;
    }
    FormBody& add(const char* key, int64_t value) { return add(key, std::to_string(value)); }
    [[nodiscard]] const std::string& text() const { return m_text; }

private:
    std::string m_text;
};

// A reply body parsed the way every handler reads it: entities processed, blanks kept.
class Reply {
public:
    explicit Reply(const zen::HttpResponse& response) : m_doc(true, tinyxml2::PRESERVE_WHITESPACE)
    {
        if (m_doc.Parse(response.body.data(), response.body.size()) == tinyxml2::XML_SUCCESS) {
            m_root = m_doc.FirstChildElement();
        }
    }

    // The root element, whatever its name; null when the body is not a well-formed document.
    [[nodiscard]] const tinyxml2::XMLElement* root() const { return m_root; }

    // Text of the first child element of that name; null when there is no such element or text.
    static const char* text(const tinyxml2::XMLElement* parent, const char* name)
    {
        const tinyxml2::XMLElement* e = parent ? parent->FirstChildElement(name) : nullptr;
        return e ? e->GetText() : nullptr;
    }

private:
    tinyxml2::XMLDocument m_doc;
    const tinyxml2::XMLElement* m_root = nullptr;
};

// Decimal, skipping leading blanks and stopping at the first non-digit; 0 without digits.
int64_t readInteger(const char* text) { return text ? std::strtoll(text, nullptr, 10) : 0; }

void logBody(const zen::HttpResponse& response) { zen::log("%s", response.body.c_str()); }

void storeList(DB_Ranking& cache, const zen::HttpResponse& response, DataRankingManager::Kind kind, bool& flag,
               int32_t& result)
{
    if (!response.succeeded || response.statusCode != 200) {
        return;
    }
    logBody(response);
    Reply reply(response);
    if (!reply.root()) {
        return;
    }
    int stored = 0;
    for (const tinyxml2::XMLElement* e = reply.root()->FirstChildElement("item"); e; e = e->NextSiblingElement()) {
        const char* rankText = Reply::text(e, "rank");
        const char* scoreText = Reply::text(e, "score");
        // A row keeps its place even when its name shows nothing (the parser drops a name of
        // blanks altogether): a list with a rank missing reads as wrong.
        if (!rankText || !scoreText || e->FirstChildElement("name") == nullptr) {
            continue;
        }
        const char* nameText = Reply::text(e, "name");
        nameText = nameText != nullptr ? nameText : "";
        int64_t rank = readInteger(rankText);
        int64_t score = readInteger(scoreText);
        if (rank < 0 || score < 0) {
            continue;
        }
        if (stored == 0) {
            cache.FreeRanking(kind);
        }
        cache.SetRanking(stored, rank, score, nameText, kind);
        if (const char* me = Reply::text(e, "me")) {
            cache.SetMyIndex(static_cast<int>(readInteger(me)), kind);
        }
        if (++stored == kMaxListEntries) {
            break;
        }
    }
    if (stored > 0) {
        cache.SetNeedLoadRanking(false, kind);
        cache.SetLoadRanking(true, kind);
        result = 1;
        flag = true;
    }
}

// Rank, score and entry count of a submit or own-rank reply; false when rank or score is missing.
// A whole decimal number, digits only.
bool isNumber(const char* text)
{
    if (text == nullptr || *text == '\0') {
        return false;
    }
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') {
            return false;
        }
    }
    return true;
}

// Stores the player's standing from a score or own-rank reply; false when the reply does not
// carry a rank and a score as numbers.
bool storeOwnRank(const zen::HttpResponse& response, DataRankingManager::Kind kind)
{
    Reply reply(response);
    const char* rank = Reply::text(reply.root(), "rank");
    const char* score = Reply::text(reply.root(), "score");
    if (!isNumber(rank) || !isNumber(score)) {
        return false;
    }
    const char* entry = Reply::text(reply.root(), "entry");
    DB_Player::getInstance()->SetPlayerRanking(readInteger(rank), readInteger(score), entry ? readInteger(entry) : -1,
                                               kind);
    return true;
}

} // namespace

void VeskoNetInterfaceEngine::Install()
{
    VeskoNetDispatcher::getInstance().SetInterface(new VeskoNetInterfaceEngine);
    zen::Stage::instance().setReplyPump([] { zen::HttpClient::shared().dispatchReplies(); });
}

void VeskoNetInterfaceEngine::SetServiceUrl(const std::string& url) { serviceUrl() = url; }

const std::string& VeskoNetInterfaceEngine::GetServiceUrl() { return serviceUrl(); }

std::string VeskoNetInterfaceEngine::EncodeFormValue(const std::string& value)
{
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (unsigned char c : value) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

zen::Ptr<zen::HttpRequest> VeskoNetInterfaceEngine::CreateRequest(const std::string& url, const std::string& body)
{
    auto request = zen::make<zen::HttpRequest>();
    request->setMethod(zen::HttpRequest::Method::Post);
    request->setUrl(url);
    request->setRequestData(body.c_str());
    zen::log("Request URL : %s field: %s)", url.c_str(), SecretText::RedactForm(request->requestData()).c_str());
    return request;
}

namespace {

// Steps 5 and 6 of every send: the shared client's time-outs, then the transfer.
bool sendRequest(const zen::Ptr<zen::HttpRequest>& request, int32_t timeout)
{
    zen::HttpClient& client = zen::HttpClient::shared();
    client.setConnectTimeout(timeout);
    client.setReadTimeout(timeout);
    return client.send(request);
}

// Sends the request with a reply handler common to every operation: the record's `succeed` and
// `result` (2, failed) are set first, then `read` looks at the reply and may change `result`;
// what it returns goes to the record's callback.
template <typename Info, typename Read>
bool sendFor(Info& info, const zen::Ptr<zen::HttpRequest>& request, Read read)
{
    Info* record = &info;
    request->setCallback([record, read](zen::HttpRequest&, const zen::HttpResponse& response) {
        record->succeed = response.succeeded;
        record->result = 2;
        bool flag = read(*record, response);
        if (record->callback) {
            record->callback(flag);
        }
    });
    return sendRequest(request, info.timeout);
}

} // namespace

bool VeskoNetInterfaceEngine::Login(_loginInfo& info)
{
    std::string body = FormBody().add("uuid", info.uuid).add("password", info.password).text();
    auto request = CreateRequest(serviceUrl() + kLoginPath, body);
    return sendFor(info, request, &VeskoNetInterfaceEngine::ReadLoginReply);
}

bool VeskoNetInterfaceEngine::ReadLoginReply(_loginInfo& record, const zen::HttpResponse& response)
{
    if (response.statusCode == 401) {
        record.result = 3;
    } else if (response.succeeded && response.statusCode == 200) {
        logBody(response);
        Reply reply(response);
        const char* name = Reply::text(reply.root(), "name");
        if (name && name[0] != '\0') {
            record.name = name;
            record.result = 1;
            return true;
        }
    }
    return false;
}

bool VeskoNetInterfaceEngine::Register(_registerInfo& info)
{
    std::string body = FormBody().add("uuid", info.uuid).add("name", info.name).text();
    auto request = CreateRequest(serviceUrl() + kRegisterPath, body);
    return sendFor(info, request, &VeskoNetInterfaceEngine::ReadRegisterReply);
}

bool VeskoNetInterfaceEngine::ReadRegisterReply(_registerInfo& record, const zen::HttpResponse& response)
{
    // This reply carries the new password, so it is not logged.
    if (response.succeeded && response.statusCode == 200) {
        Reply reply(response);
        const char* power = Reply::text(reply.root(), "power");
        if (power && power[0] != '\0') {
            record.password = power;
            record.result = 1;
            return true;
        }
    }
    return false;
}

namespace {

std::string listBody(const VeskoNetInterface::_rankingInfo& info, bool credentialsOptional)
{
    FormBody body;
    body.add("kvs", info.kvs);
    if (!credentialsOptional || (!info.uuid.empty() && !info.password.empty())) {
        body.add("uuid", info.uuid).add("password", info.password);
    }
    if (info.mode >= 0) {
        body.add("mode", info.mode);
    }
    if (info.reverse) {
        body.add("reverse", "1");
    }
    return body.text();
}

bool findKind(const std::string& kvs, int64_t mode, DataRankingManager::Kind& kind)
{
    if (mode < INT32_MIN || mode > INT32_MAX) {
        return false;
    }
    return DataRankingManager::GetRankingKind(kvs, static_cast<int>(mode), kind);
}

} // namespace

void VeskoNetInterfaceEngine::HandleListReply(_rankingInfo& info, DataRankingManager::Kind kind, bool top100,
                                              const zen::HttpResponse& response)
{
    info.succeed = response.succeeded;
    info.result = 2;
    bool flag = false;
    DB_Ranking& cache = top100 ? *DB_Ranking::getInstance() : *DB_MyRanking::getInstance();
    storeList(cache, response, kind, flag, info.result);
    if (info.callback) {
        info.callback(flag);
    }
}

// Ranking (top100) and MyRanking (!top100) differ only in the path, the credentials and the cache.
bool VeskoNetInterfaceEngine::SendList(_rankingInfo& info, bool top100)
{
    DataRankingManager::Kind kind;
    if (!findKind(info.kvs, info.mode, kind)) {
        return false;
    }
    auto request = CreateRequest(serviceUrl() + (top100 ? kRankingPath : kMyRankingPath), listBody(info, top100));
    _rankingInfo* record = &info;
    request->setCallback([record, kind, top100](zen::HttpRequest&, const zen::HttpResponse& response) {
        HandleListReply(*record, kind, top100, response);
    });
    return sendRequest(request, info.timeout);
}

bool VeskoNetInterfaceEngine::Ranking(_rankingInfo& info) { return SendList(info, true); }

bool VeskoNetInterfaceEngine::MyRanking(_rankingInfo& info) { return SendList(info, false); }

bool VeskoNetInterfaceEngine::SubmitScore(_scoreInfo& info)
{
    DataRankingManager::Kind kind;
    if (!findKind(info.kvs, info.mode, kind)) {
        return false;
    }
    FormBody body;
    body.add("kvs", info.kvs).add("uuid", info.uuid).add("password", info.password).add("score", info.score);
    if (info.mode >= 0) {
        body.add("mode", info.mode);
    }
    body.add("point", info.point);
    if (info.reverse) {
        body.add("reverse", "1");
    }
    auto request = CreateRequest(serviceUrl() + kSubmitScorePath, body.text());
    return sendFor(info, request, [kind](_scoreInfo& record, const zen::HttpResponse& response) {
        return ReadScoreReply(record, kind, response);
    });
}

bool VeskoNetInterfaceEngine::ReadScoreReply(_scoreInfo& record, DataRankingManager::Kind kind,
                                             const zen::HttpResponse& response)
{
    if (response.succeeded) {
        logBody(response);
    }
    // Accepted only when the whole reply came and reads as a score reply: a cut-off transfer, an
    // empty or foreign body (a captive portal's page) is a failure, and the time stays to be sent
    // again.
    if (response.succeeded && response.statusCode == 200 && storeOwnRank(response, kind)) {
        record.result = 1;
        return true;
    }
    return false;
}

bool VeskoNetInterfaceEngine::OnlyRank(_onlyRankInfo& info)
{
    DataRankingManager::Kind kind;
    if (!findKind(info.kvs, info.mode, kind)) {
        return false;
    }
    auto request = CreateRequest(serviceUrl() + kOnlyRankPath, listBody(info, false));
    return sendFor(info, request, [kind](_onlyRankInfo& record, const zen::HttpResponse& response) {
        return ReadOnlyRankReply(record, kind, response);
    });
}

bool VeskoNetInterfaceEngine::ReadOnlyRankReply(_onlyRankInfo& record, DataRankingManager::Kind kind,
                                                const zen::HttpResponse& response)
{
    if (response.succeeded) {
        logBody(response);
    }
    if (response.statusCode == 400) {
        // The service holds no score of ours: send the stored best again next time, if there is one.
        DataRankingManager* manager = DataRankingManager::getInstance();
        DataRanking& stored = manager->getData(kind);
        if (stored.score != DataRankingManager::GetDefaultScore(kind)) {
            stored.needSubmit = 1;
            manager->Save(kind);
        }
    } else if (response.statusCode == 200 && storeOwnRank(response, kind)) {
        record.result = 1;
        return true;
    }
    return false;
}
