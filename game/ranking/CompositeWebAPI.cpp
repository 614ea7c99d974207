#include "ranking/CompositeWebAPI.h"

namespace {

// Copies a finished child's numbers into its parent.
void takeResult(BaseWebAPI& parent, const BaseWebAPI& child)
{
    parent.m_code = child.m_code;
    parent.m_result = child.m_result;
}

bool succeeded(const BaseWebAPI& api) { return api.m_code != 0 && api.m_result == 1; }

} // namespace

// --- AllNeedRankingWebAPI / AllNeedScoreMyRankingWebAPI --------------------------------------

namespace {

// Step 1 starts the child for m_index, 2 waits for it, 3 moves on to the next kind, 4 finished.
template <typename Child, typename Parent>
bool runEachKind(Parent& self, float dt)
{
    for (;;) {
        switch (self.m_step) {
        case 1:
            self.m_child_api = std::make_unique<Child>(static_cast<DataRankingManager::Kind>(self.m_index), self.m_force);
            self.m_child_api->Begin();
            self.m_step = 2;
            [[fallthrough]];
        case 2:
            if (self.m_child_api->Update(dt)) {
                takeResult(self, *self.m_child_api);
                self.m_step = 3;
            }
            return false;
        case 3:
            self.m_child_api.reset();
            ++self.m_index;
            self.m_step = self.m_index < DataRankingManager::RANKING_KIND_MAX ? 1 : 4;
            if (self.m_step == 1) {
                continue; // the next kind starts in this same call
            }
            return true;
        case 4:
            return true;
        default:
            return false;
        }
    }
}

} // namespace

void AllNeedRankingWebAPI::Begin()
{
    if (m_step == 0) {
        m_step = 1;
    }
}

bool AllNeedRankingWebAPI::Update(float dt) { return runEachKind<RankingWebAPI>(*this, dt); }

void AllNeedScoreMyRankingWebAPI::Begin()
{
    if (m_step == 0) {
        m_step = 1;
    }
}

bool AllNeedScoreMyRankingWebAPI::Update(float dt) { return runEachKind<NeedScoreMyRankingWebAPI>(*this, dt); }

// --- NeedScoreMyRankingWebAPI ---------------------------------------------------------------

NeedScoreMyRankingWebAPI::NeedScoreMyRankingWebAPI(DataRankingManager::Kind kind, bool force)
    : m_kind(kind), m_force(force), m_submit_api(kind, force), m_my_ranking_api(kind, force)
{
}

void NeedScoreMyRankingWebAPI::Begin()
{
    if (m_step == 0) {
        m_step = 1;
    }
}

bool NeedScoreMyRankingWebAPI::Update(float dt)
{
    switch (m_step) {
    case 1:
        m_submit_api.Begin();
        m_step = 2;
        [[fallthrough]];
    case 2:
        if (m_submit_api.Update(dt)) {
            takeResult(*this, m_submit_api);
            m_step = (succeeded(m_submit_api) || m_submit_api.m_result == 3) ? 3 : 5;
        }
        return false;
    case 3:
        m_my_ranking_api.Begin();
        m_step = 4;
        [[fallthrough]];
    case 4:
        if (m_my_ranking_api.Update(dt)) {
            takeResult(*this, m_my_ranking_api);
            m_step = 5;
        }
        return false;
    case 5:
        return true;
    default:
        return false;
    }
}

// --- AllNeedScoreWebAPI ---------------------------------------------------------------------

AllNeedScoreWebAPI::AllNeedScoreWebAPI(bool force) : m_force(force)
{
    for (int k = 0; k < DataRankingManager::RANKING_KIND_MAX; ++k) {
        m_kinds.push_back(static_cast<DataRankingManager::Kind>(k));
    }
}

AllNeedScoreWebAPI::AllNeedScoreWebAPI(const std::vector<DataRankingManager::Kind>& kinds, bool force)
    : m_force(force), m_kinds(kinds)
{
}

void AllNeedScoreWebAPI::Begin()
{
    if (m_step == 0) {
        m_step = 1;
    }
}

// Steps: 1 start the submission of m_kinds[m_index], 2 wait for it, 3 start the own-rank request,
// 4 wait for it, 5 next kind, 6 finished.
bool AllNeedScoreWebAPI::Update(float dt)
{
    for (;;) {
        switch (m_step) {
        case 1:
            if (static_cast<size_t>(m_index) >= m_kinds.size()) {
                m_step = 6;
                return true;
            }
            m_submit_api = std::make_unique<SubmitScoreWebAPI>(m_kinds[static_cast<size_t>(m_index)], m_force);
            m_submit_api->Begin();
            m_step = 2;
            [[fallthrough]];
        case 2:
            if (m_submit_api->Update(dt)) {
                takeResult(*this, *m_submit_api);
                m_step = (!succeeded(*m_submit_api) && m_submit_api->m_result == 3) ? 3 : 5;
            }
            return false;
        case 3:
            m_only_rank_api = std::make_unique<OnlyRankWebAPI>(m_kinds[static_cast<size_t>(m_index)], m_force);
            m_only_rank_api->Begin();
            m_step = 4;
            [[fallthrough]];
        case 4:
            if (m_only_rank_api->Update(dt)) {
                takeResult(*this, *m_only_rank_api);
                m_step = 5;
            }
            return false;
        case 5:
            m_submit_api.reset();
            m_only_rank_api.reset();
            ++m_index;
            if (static_cast<size_t>(m_index) < m_kinds.size()) {
                m_step = 1;
                continue;
            }
            m_step = 6;
            return true;
        case 6:
            return true;
        default:
            return false;
        }
    }
}

// --- RegisterSetWebAPI ----------------------------------------------------------------------

RegisterSetWebAPI::RegisterSetWebAPI(const std::string& name) : m_all_need_score_api(true), m_register_api(name) {}

void RegisterSetWebAPI::Begin()
{
    if (m_step == 0) {
        m_step = 1;
    }
}

bool RegisterSetWebAPI::Update(float dt)
{
    switch (m_step) {
    case 1:
        m_register_api.Begin();
        m_step = 2;
        [[fallthrough]];
    case 2:
        if (m_register_api.Update(dt)) {
            takeResult(*this, m_register_api);
            m_step = succeeded(m_register_api) ? 3 : 5;
        }
        return false;
    case 3:
        m_all_need_score_api.Begin();
        m_step = 4;
        [[fallthrough]];
    case 4:
        if (m_all_need_score_api.Update(dt)) {
            takeResult(*this, m_all_need_score_api);
            // The information scene's rank check (InformationScene::IsExistInformation(false))
            // follows here once that scene is part of the game.
            m_step = 5;
        }
        return false;
    case 5:
        return true;
    default:
        return false;
    }
}
