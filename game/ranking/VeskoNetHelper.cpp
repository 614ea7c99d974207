/*
 * Starts the requests to the ranking service, with one record per kind of request. A record's
 * state is 0 when nothing is under way, 1 while a request is running and 2 once it is answered.
 * Each method refuses while its record is at 1, then resets and fills it, sets the callback and
 * hands it to the dispatcher. The callbacks work on the records in place, so this helper has to
 * outlive its requests.
 */
#include "ranking/VeskoNetHelper.h"

#include "data/DB_Login.h"
#include "data/DB_Player.h"
#include "ranking/VeskoNetDispatcher.h"

#include "engine/Log.h"

namespace {

constexpr int32_t kTimeoutSeconds = 10;

template <typename Info>
void resetRecord(Info& info)
{
    info.succeed = false;
    info.result = 0;
    info.state = 0;
    info.timeout = kTimeoutSeconds;
}

// Identifier and password from the login data; false when either is missing.
template <typename Info>
bool fillCredentials(Info& info)
{
    info.uuid.clear();
    info.password.clear();
    DB_Login* login = DB_Login::getInstance();
    // The password is not asked for when the identifier is missing.
    return login->GetUUID(info.uuid) && login->GetPassword(info.password);
}

template <typename Info>
bool start(Info& info, bool (VeskoNetDispatcher::*send)(Info&), const char* what, int64_t mode)
{
    if ((VeskoNetDispatcher::getInstance().*send)(info)) {
        zen::log("WEB API : %s(%ld) : CONNECT START", what, static_cast<long>(mode));
        // Set only after the dispatcher has accepted the request, so a refused one stays at 0 and
        // can be tried again at once.
        info.state = 1;
        return true;
    }
    zen::log("WEB API : %s(%ld) : FAIL : NO CONNECT", what, static_cast<long>(mode));
    return false;
}

} // namespace

// The address of the state field identifies the record, so callers must pass the field itself and
// not a copy.
void VeskoNetHelper::TimedOut(const int32_t& recordState) { m_timed_out.insert(&recordState); }

const char* VeskoNetHelper::Outcome(const int32_t& recordState, bool success)
{
    // The mark is used up by the first answer; the next one for this record is logged plainly
    // again.
    if (m_timed_out.erase(&recordState) > 0) {
        return success ? "LATE SUCCESS (its request had already timed out)"
                       : "LATE FAIL (its request had already timed out)";
    }
    return success ? "SUCCESS" : "FAIL";
}

namespace {

template <typename Info>
void finishWith(VeskoNetHelper& helper, Info& info, const char* what, int64_t mode)
{
    // Helper and record are captured by reference, and both are used when the answer arrives.
    info.callback = [&helper, &info, what, mode](bool success) {
        zen::log("WEB API : %s(%ld) : %s", what, static_cast<long>(mode), helper.Outcome(info.state, success));
        info.state = 2;
    };
}

} // namespace

int VeskoNetHelper::Login()
{
    // Returns 1 when the request was started and 0 when one is already running or the dispatcher
    // refuses. With credentials missing it returns 3 if a player name is stored and 2 if not.
    if (m_login_info.state == 1) {
        return 0;
    }
    resetRecord(m_login_info);
    // Cleared because a successful answer stores whatever name the record then holds.
    m_login_info.name.clear();
    if (!fillCredentials(m_login_info)) {
        std::string name;
        return DB_Player::getInstance()->GetPlayerName(name) ? 3 : 2;
    }
    m_login_info.callback = [this](bool success) {
        if (success) {
            zen::log("WEB API : LOGIN : %s", Outcome(m_login_info.state, true));
            DB_Player* player = DB_Player::getInstance();
            player->SetPlayerName(m_login_info.name);
            player->SavePlayerName();
        } else {
            zen::log("WEB API : LOGIN : %s", Outcome(m_login_info.state, false));
        }
        m_login_info.state = 2;
    };
    if (!VeskoNetDispatcher::getInstance().Login(m_login_info)) {
        return 0;
    }
    m_login_info.state = 1;
    return 1;
}

bool VeskoNetHelper::Register(const std::string& name)
{
    // Checked before the reset, which would otherwise wipe a record that a running request still
    // uses.
    if (m_register_info.state == 1) {
        return false;
    }
    resetRecord(m_register_info);
    m_register_info.name = name;
    m_register_info.password.clear();
    m_register_info.uuid.clear();
    // The result is ignored: unlike the other requests, registering goes ahead without a stored
    // identifier.
    DB_Login::getInstance()->GetUUID(m_register_info.uuid);
    if (name.empty()) {
        return false;
    }
    m_register_info.callback = [this](bool success) {
        DB_Player* player = DB_Player::getInstance();
        if (success) {
            zen::log("WEB API : REGISTER : %s", Outcome(m_register_info.state, true));
            DB_Login* login = DB_Login::getInstance();
            // The record's password was emptied before sending, so what is stored here was put
            // there during the request.
            login->SetPassword(m_register_info.password);
            login->SavePassword();
            login->SaveUUID();
            player->SetPlayerName(m_register_info.name);
            player->SavePlayerName();
        } else {
            // Keep the typed name, so that later requests register it by themselves.
            player->SetPlayerName(m_register_info.name);
            player->SavePlayerName();
            zen::log("WEB API : REGISTER : %s", Outcome(m_register_info.state, false));
        }
        m_register_info.state = 2;
    };
    if (!VeskoNetDispatcher::getInstance().Register(m_register_info)) {
        zen::log("WEB API : REGISTER : FAIL : NO CONNECT");
        return false;
    }
    zen::log("WEB API : REGISTER : CONNECT START");
    m_register_info.state = 1;
    return true;
}

namespace {

// Common course of the three list requests, which differ only in record, dispatcher method and log
// name.
bool startList(VeskoNetHelper& helper, VeskoNetInterface::_rankingInfo& info,
               bool (VeskoNetDispatcher::*send)(VeskoNetInterface::_rankingInfo&), const char* what,
               const std::string& kvs, int64_t mode, bool reverse)
{
    if (info.state == 1) {
        return false;
    }
    resetRecord(info);
    info.kvs = kvs;
    info.mode = mode;
    info.reverse = reverse;
    if (!fillCredentials(info)) {
        // The state is 0 here, so missing credentials do not block a later try.
        return false;
    }
    // Set before sending, so that the answer finds its callback in place.
    finishWith(helper, info, what, mode);
    return start(info, send, what, mode);
}

} // namespace

bool VeskoNetHelper::Ranking(const std::string& kvs, int64_t mode, bool reverse)
{
    // Each list request has its own record, so a running one does not hold up the other two.
    return startList(*this, m_ranking_info, &VeskoNetDispatcher::Ranking, "RANKING", kvs, mode, reverse);
}

bool VeskoNetHelper::MyRanking(const std::string& kvs, int64_t mode, bool reverse)
{
    return startList(*this, m_my_ranking_info, &VeskoNetDispatcher::MyRanking, "MY RANKING", kvs, mode, reverse);
}

bool VeskoNetHelper::OnlyRank(const std::string& kvs, int64_t mode, bool reverse)
{
    return startList(*this, m_only_rank_info, &VeskoNetDispatcher::OnlyRank, "ONLY RANK", kvs, mode, reverse);
}

bool VeskoNetHelper::SubmitScore(const std::string& kvs, int64_t score, int64_t mode, const std::string& point,
                                 bool reverse)
{
    if (m_score_info.state == 1) {
        return false;
    }
    resetRecord(m_score_info);
    m_score_info.kvs = kvs;
    m_score_info.score = score;
    m_score_info.mode = mode;
    m_score_info.point = point;
    m_score_info.reverse = reverse;
    // An empty point refuses the score just as missing credentials do, before anything is sent.
    if (!fillCredentials(m_score_info) || point.empty()) {
        return false;
    }
    finishWith(*this, m_score_info, "SUBMIT SCORE", mode);
    return start(m_score_info, &VeskoNetDispatcher::SubmitScore, "SUBMIT SCORE", mode);
}
