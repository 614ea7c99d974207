/*
 * Carries out the single requests to the ranking service that scenes poll once a frame. Begin()
 * arms a step counter, and Update() first registers the player if that is needed, then runs the
 * derived request through runRequest(). That helper starts an operation on the shared
 * VeskoNetHelper and watches the operation's record there until a reply or a time-out. Successful
 * replies update flags and times in the ranking data and caches, and these decide whether a later
 * request is skipped. Each finish is reported by a later Update() call than the one that reached
 * it.
 */
#include "ranking/BaseWebAPI.h"

#include "data/DB_Login.h"
#include "data/DB_MyRanking.h"
#include "data/DB_Player.h"
#include "data/DB_Ranking.h"
#include "localize/DictDravik.h"
#include "ranking/VeskoNetHelper.h"

#include "engine/Log.h"

#include <ctime>

// Shared by every request, so the latest SetStatus() wins. The text is not cleared here when a
// request ends.
std::string BaseWebAPI::m_status_str = "待機中";

namespace {

constexpr size_t kStatusBytes = 256;
// Thirty minutes; RankingWebAPI::IsSkip() treats a list as fresh up to and including this age.
constexpr int64_t kTop100FreshSeconds = 1800;

// The text with its first integer conversion ("%d") replaced by the number and "%%" read as
// "%"; any other '%' stays as it is, so a text can never make us read arguments that are not there.
std::string formatStatus(const std::string& text, int number)
{
    // With number 3, "%d%% of %d" becomes "3% of %d": the first %d is replaced, %% collapses to
    // one sign, and the second %d is copied as it stands because used is already true.
    std::string out;
    bool used = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size()) {
            if (text[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (text[i + 1] == 'd' && !used) {
                out += std::to_string(number);
                used = true;
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    // One byte of the limit is kept back, so at most 255 bytes of text remain.
    if (out.size() > kStatusBytes - 1) {
        out.resize(kStatusBytes - 1);
    }
    return out;
}

VeskoNetHelper& helper() { return *VeskoNetHelper::getInstance(); }

// The steps of a single request, 1 to 3. Step 1 sends: `send()` gives m_code, and anything but 1
// ends the request. Step 2 counts the frame time until the operation's record is home (state 2:
// its result is taken, then `arrived()` runs) or the time-out has passed (`timedOut()` says so).
// Step 3: finished, true on every call.
template <typename Send, typename Arrived, typename TimedOut>
bool runRequest(BaseWebAPI& api, int32_t& step, float dt, Send send, const int32_t& state, const int32_t& result,
                Arrived arrived, TimedOut timedOut)
{
    // A step of 0, before the request has begun, matches none of the branches: the call returns
    // false and sends nothing.
    if (step == 3) {
        return true;
    }
    // There is no return after a successful send, so step 2 runs in the same call and this frame's
    // dt already counts towards the time-out. The state and result parameters are references into
    // the helper's record; copies taken before send() would never show the reply.
    if (step == 1) {
        step = 2;
        api.m_elapsed = 0.0f;
        api.m_code = send();
        if (api.m_code != 1) {
            step = 3;
            return false;
        }
    }
    if (step == 2) {
        api.m_elapsed += dt;
        // The time-out is tested before the reply. With a limit of 20, an elapsed 19.9 plus a dt
        // of 0.2 gives 20.1 and ends the request even if state has become 2 in that frame;
        // m_result is then left as it was.
        if (api.m_elapsed > api.m_timeout) {
            helper().TimedOut(state);
            timedOut();
            step = 3;
        } else if (state == 2) {
            // Must be stored before arrived() runs, because the callbacks read m_result to tell
            // success from failure.
            api.m_result = result;
            arrived();
            step = 3;
        }
    }
    return false;
}

} // namespace

void BaseWebAPI::SetStatus(const char* key) { m_status_str = DictDravik::getInstance()->Find(key); }

void BaseWebAPI::SetStatus(const char* key, DataRankingManager::Kind kind)
{
    m_status_str = formatStatus(DictDravik::getInstance()->Find(key), static_cast<int>(kind) + 1);
}

// --- automatic registration ---------------------------------------------------------------

BaseAutoRegisterWebAPI::BaseAutoRegisterWebAPI() = default;
// Defined here rather than in the class because the unique_ptr needs the complete RegisterWebAPI
// to delete it, and the class only sees a forward declaration.
BaseAutoRegisterWebAPI::~BaseAutoRegisterWebAPI() = default;

// m_auto_step runs 0 not begun, 1 start the registration, 2 wait for it, 3 start the derived
// request, 4 wait for it, 5 finished. A second Begin() changes nothing.
void BaseAutoRegisterWebAPI::Begin()
{
    if (m_auto_step != 0) {
        return;
    }
    std::string password, name;
    DB_Login::getInstance()->GetPassword(password);
    DB_Player::getInstance()->GetPlayerName(name);
    // Without a name there is nothing to register, and with a password it has been done already;
    // both cases go straight to the derived request.
    if (name.empty() || !password.empty()) {
        m_auto_step = 3;
        return;
    }
    m_auto_step = 1;
    m_register_api = std::make_unique<RegisterWebAPI>(name);
}

bool BaseAutoRegisterWebAPI::Update(float dt)
{
    switch (m_auto_step) {
    case 1:
        m_auto_step = 2;
        m_register_api->Begin();
        [[fallthrough]];
    case 2:
        if (m_register_api->Update(dt)) {
            // The numbers are copied before the registration object is deleted. They remain the
            // final answer if it failed, since step 5 skips the derived request.
            m_code = m_register_api->m_code;
            m_result = m_register_api->m_result;
            m_register_api.reset();
            m_auto_step = (m_result == 1 && m_code != 0) ? 3 : 5;
        }
        return false;
    case 3:
        // The registration's success must not stand in for the request's own answer, which may
        // never come (watchdog).
        m_code = 0;
        m_result = 0;
        m_auto_step = 4;
        BeginChird();
        [[fallthrough]];
    case 4:
        // When runRequest() takes a reply in one call, UpdateChird() returns true in the next, and
        // this method returns true in the one after that.
        if (UpdateChird(dt)) {
            m_auto_step = 5;
        }
        return false;
    case 5:
        return true;
    default:
        return false;
    }
}

// --- login ---------------------------------------------------------------------------------

LoginWebAPI::LoginWebAPI() { zen::log("constructor LoginWebAPI"); }

void LoginWebAPI::BeginChird()
{
    if (m_step == 0) {
        m_step = 1;
        SetStatus("LoginAuth");
    }
}

bool LoginWebAPI::UpdateChird(float dt)
{
    const auto& record = helper().m_login_info;
    // Login() may give codes other than 1; runRequest() keeps such a code in m_code and finishes
    // without waiting for a reply.
    return runRequest(
        *this, m_step, dt, [] { return helper().Login(); }, record.state, record.result, [] {},
        [] { zen::log("time out LoginWebAPI"); });
}

// --- the four ranking requests ------------------------------------------------------------

void BaseKindWebAPI::BeginChird()
{
    if (m_step == 0) {
        m_step = 1;
        OnBegin();
    }
}

bool BaseKindWebAPI::UpdateChird(float dt)
{
    // Checked only before sending. Force overrides IsSkip() but not IsEmpty(). A skip leaves
    // m_code at 0 and sets m_result to 3, which callers can tell from a refused start, where both
    // are 0.
    if (m_step == 1 && ((!m_force && IsSkip()) || IsEmpty())) {
        m_result = 3;
        m_step = 3;
        return false;
    }
    auto send = [this] {
        if (!StartRequest()) {
            return 0;
        }
        // Reached only once the operation has started, so a skipped or refused request leaves the
        // previous status text in place.
        OnStart();
        return 1;
    };
    auto arrived = [this] {
        if (m_result == 1) {
            OnSuccess();
        }
    };
    return runRequest(*this, m_step, dt, send, RecordState(), RecordResult(), arrived,
                      [this] { zen::log(TimeoutLine(), static_cast<int>(m_kind)); });
}

RankingWebAPI::RankingWebAPI(DataRankingManager::Kind kind, bool force) : BaseKindWebAPI(kind, force)
{
    zen::log("constructor RankingWebAPI%d force = %d", static_cast<int>(kind), force ? 1 : 0);
}

bool RankingWebAPI::IsSkip()
{
    // With loadTime 1000, a call at 2800 gives age 1800 and may skip; at 2801 it asks again. A
    // young list is still fetched if it is not loaded or has been marked as needing a reload.
    int64_t age = static_cast<int64_t>(std::time(nullptr)) - DataRankingManager::getInstance()->getData(m_kind).loadTime;
    DB_Ranking* cache = DB_Ranking::getInstance();
    return age <= kTop100FreshSeconds && cache->IsLoadRanking(m_kind) && !cache->GetNeedLoadRanking(m_kind);
}

bool RankingWebAPI::StartRequest()
{
    const auto& info = DataRankingManager::GetRankingInfo(m_kind);
    return helper().Ranking(info.name, info.mode, DataRankingManager::GetRankingSort(m_kind));
}

const int32_t& RankingWebAPI::RecordState() const { return helper().m_ranking_info.state; }
const int32_t& RankingWebAPI::RecordResult() const { return helper().m_ranking_info.result; }

void RankingWebAPI::OnSuccess()
{
    DataRankingManager* manager = DataRankingManager::getInstance();
    // Stamped on success only, so a failed fetch does not make the old list count as fresh.
    manager->getData(m_kind).loadTime = static_cast<int64_t>(std::time(nullptr));
    manager->Save(m_kind);
}

void RankingWebAPI::OnStart() { SetStatus("Top100RankingRecv", m_kind); }

MyRankingWebAPI::MyRankingWebAPI(DataRankingManager::Kind kind, bool force) : BaseKindWebAPI(kind, force)
{
    zen::log("constructor MyRankingWebAPI%d force = %d", static_cast<int>(kind), force ? 1 : 0);
}

// Unlike the top-100 list there is no age limit: a loaded list is reused until it is marked for
// reload or the request is forced.
bool MyRankingWebAPI::IsSkip()
{
    DB_MyRanking* cache = DB_MyRanking::getInstance();
    return cache->IsLoadRanking(m_kind) && !cache->GetNeedLoadRanking(m_kind);
}

bool MyRankingWebAPI::StartRequest()
{
    const auto& info = DataRankingManager::GetRankingInfo(m_kind);
    return helper().MyRanking(info.name, info.mode, DataRankingManager::GetRankingSort(m_kind));
}

const int32_t& MyRankingWebAPI::RecordState() const { return helper().m_my_ranking_info.state; }
const int32_t& MyRankingWebAPI::RecordResult() const { return helper().m_my_ranking_info.result; }

void MyRankingWebAPI::OnStart() { SetStatus("My100RankingRecv", m_kind); }

SubmitScoreWebAPI::SubmitScoreWebAPI(DataRankingManager::Kind kind, bool force) : BaseKindWebAPI(kind, force)
{
    zen::log("constructor SubmitScoreWebAPI%d force = %d", static_cast<int>(kind), force ? 1 : 0);
}

bool SubmitScoreWebAPI::IsSkip() { return DataRankingManager::getInstance()->getData(m_kind).needSubmit == 0; }

// The "no result yet" score stands for a game never cleared: the service must not list it.
bool SubmitScoreWebAPI::IsEmpty()
{
    return DataRankingManager::getInstance()->getData(m_kind).score == DataRankingManager::GetDefaultScore(m_kind);
}

bool SubmitScoreWebAPI::StartRequest()
{
    int64_t score = 0;
    std::string key;
    if (!DataRankingManager::getInstance()->GetSubmitScore(m_kind, score, key)) {
        return false; // a kind whose scores are never submitted
    }
    const auto& info = DataRankingManager::GetRankingInfo(m_kind);
    return helper().SubmitScore(info.name, score, info.mode, key, DataRankingManager::GetRankingSort(m_kind));
}

const int32_t& SubmitScoreWebAPI::RecordState() const { return helper().m_score_info.state; }
const int32_t& SubmitScoreWebAPI::RecordResult() const { return helper().m_score_info.result; }

void SubmitScoreWebAPI::OnSuccess()
{
    DataRankingManager* manager = DataRankingManager::getInstance();
    DataRanking& record = manager->getData(m_kind);
    // A better time stored while this one was on its way is still to be sent.
    if (record.score == helper().m_score_info.score) {
        // If 41200 was sent and the record still holds 41200, the flag is cleared. If it holds
        // 40900 by now, the flag stays set and the next submission is not skipped.
        record.needSubmit = 0;
    }
    manager->Save(m_kind);
    // The new score may have changed both lists. These marks make IsSkip() false in the two list
    // requests, so a fetch that follows the submission is really sent.
    DB_Ranking::getInstance()->SetNeedLoadRanking(true, m_kind);
    DB_MyRanking::getInstance()->SetNeedLoadRanking(true, m_kind);
}

void SubmitScoreWebAPI::OnStart() { SetStatus("SubmitScore", m_kind); }

OnlyRankWebAPI::OnlyRankWebAPI(DataRankingManager::Kind kind, bool force) : BaseKindWebAPI(kind, force)
{
    zen::log("constructor OnlyRankWebAPI%d", static_cast<int>(kind));
}

bool OnlyRankWebAPI::IsSkip()
{
    // Only the return value matters here; the rank and score fetched are thrown away.
    int64_t rank = 0, score = 0;
    return DB_Player::getInstance()->GetPlayerRanking(rank, score, m_kind);
}

bool OnlyRankWebAPI::StartRequest()
{
    const auto& info = DataRankingManager::GetRankingInfo(m_kind);
    return helper().OnlyRank(info.name, info.mode, DataRankingManager::GetRankingSort(m_kind));
}

const int32_t& OnlyRankWebAPI::RecordState() const { return helper().m_only_rank_info.state; }
const int32_t& OnlyRankWebAPI::RecordResult() const { return helper().m_only_rank_info.result; }

// Uses OnBegin() where the other three use OnStart(), so this text appears even when the request
// is then skipped.
void OnlyRankWebAPI::OnBegin() { SetStatus("OnlyRankRecv", m_kind); }

// --- registration --------------------------------------------------------------------------

RegisterWebAPI::RegisterWebAPI(const std::string& name) : m_name(name) { zen::log("constructor RegisterWebAPI"); }

void RegisterWebAPI::Begin()
{
    if (m_step == 0) {
        m_step = 1;
        SetStatus("Register");
    }
}

bool RegisterWebAPI::Update(float dt)
{
    auto arrived = [this] {
        if (m_result == 1) {
            // The submit key depends on the password, which has just changed.
            DataRankingManager* manager = DataRankingManager::getInstance();
            DataRanking& record = manager->getData(DataRankingManager::RANKING_KIND_MAIN);
            DataRankingManager::CreateSubmitKey(DataRankingManager::RANKING_KIND_MAIN, record.score,
                                                record.submitKey);
            // Saved after the key has been rebuilt, and before the registration reports its end,
            // so a request waiting for it starts with the new key in place.
            manager->Save(DataRankingManager::RANKING_KIND_MAIN);
        }
    };
    const auto& record = helper().m_register_info;
    // Register() answers true or false, which is turned into the 1 or 0 that runRequest() expects
    // as m_code.
    return runRequest(
        *this, m_step, dt, [this] { return helper().Register(m_name) ? 1 : 0; }, record.state, record.result,
        arrived, [] { zen::log("time out RegisterWebAPI"); });
}
