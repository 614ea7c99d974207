#include "ranking/CompositeWebAPI.h"

#include "scenes/InformationScene.h"

namespace {

// Copies a finished child's numbers into its parent.
void takeResult(BaseWebAPI& parent, const BaseWebAPI& child)
{
    parent.m_code = child.m_code;
    parent.m_result = child.m_result;
}

bool succeeded(const BaseWebAPI& api) { return api.m_code != 0 && api.m_result == 1; }

// Every composite starts at step 1; Begin() on a running or finished one changes nothing.
void beginSteps(int32_t& step)
{
    if (step == 0) {
        step = 1;
    }
}

// Steps `first` and `first + 1` of a composite: the first begins the child and moves on to the
// second in the same call, the second updates the child. True in the call in which the child
// finishes, its numbers then copied into the parent.
bool runChild(BaseWebAPI& parent, int32_t& step, int32_t first, BaseWebAPI& child, float dt)
{
    if (step == first) {
        child.Begin();
        step = first + 1;
    }
    if (!child.Update(dt)) {
        return false;
    }
    takeResult(parent, child);
    return true;
}

// Two children in turn (steps 1 to 4, 5 finished); the second runs only when `goOn()` holds
// once the first has finished.
template <typename GoOn>
bool runInTurn(BaseWebAPI& parent, int32_t& step, BaseWebAPI& first, BaseWebAPI& second, GoOn goOn, float dt)
{
    switch (step) {
    case 1:
    case 2:
        if (runChild(parent, step, 1, first, dt)) {
            step = goOn() ? 3 : 5;
        }
        return false;
    case 3:
    case 4:
        if (runChild(parent, step, 3, second, dt)) {
            step = 5;
        }
        return false;
    case 5:
        return true;
    default:
        return false;
    }
}

} // namespace

// --- EachKindWebAPI: AllNeedRankingWebAPI / AllNeedScoreMyRankingWebAPI ----------------------

template <typename Child>
void EachKindWebAPI<Child>::Begin()
{
    beginSteps(m_step);
}

// Step 1 starts the child for m_index, 2 waits for it, 3 moves on to the next kind, 4 finished.
template <typename Child>
bool EachKindWebAPI<Child>::Update(float dt)
{
    for (;;) {
        switch (m_step) {
        case 1:
            m_child_api = std::make_unique<Child>(static_cast<DataRankingManager::Kind>(m_index), m_force);
            [[fallthrough]];
        case 2:
            if (runChild(*this, m_step, 1, *m_child_api, dt)) {
                m_step = 3;
            }
            return false;
        case 3:
            m_child_api.reset();
            ++m_index;
            m_step = m_index < DataRankingManager::RANKING_KIND_MAX ? 1 : 4;
            if (m_step == 1) {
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

template class EachKindWebAPI<RankingWebAPI>;
template class EachKindWebAPI<NeedScoreMyRankingWebAPI>;

// --- NeedScoreMyRankingWebAPI ---------------------------------------------------------------

NeedScoreMyRankingWebAPI::NeedScoreMyRankingWebAPI(DataRankingManager::Kind kind, bool force)
    : m_kind(kind), m_force(force), m_submit_api(kind, force), m_my_ranking_api(kind, force)
{
}

void NeedScoreMyRankingWebAPI::Begin()
{
    beginSteps(m_step);
}

bool NeedScoreMyRankingWebAPI::Update(float dt)
{
    return runInTurn(*this, m_step, m_submit_api, m_my_ranking_api,
                     [this] { return succeeded(m_submit_api) || m_submit_api.m_result == 3; }, dt);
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
    beginSteps(m_step);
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
            [[fallthrough]];
        case 2:
            if (runChild(*this, m_step, 1, *m_submit_api, dt)) {
                m_step = (!succeeded(*m_submit_api) && m_submit_api->m_result == 3) ? 3 : 5;
            }
            return false;
        case 3:
            m_only_rank_api = std::make_unique<OnlyRankWebAPI>(m_kinds[static_cast<size_t>(m_index)], m_force);
            [[fallthrough]];
        case 4:
            if (runChild(*this, m_step, 3, *m_only_rank_api, dt)) {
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
    beginSteps(m_step);
}

bool RegisterSetWebAPI::Update(float dt)
{
    const bool sendingScores = m_step == 3 || m_step == 4;
    const bool done = runInTurn(*this, m_step, m_register_api, m_all_need_score_api,
                                [this] { return succeeded(m_register_api); }, dt);
    if (sendingScores && m_step == 5) {
        // Brings the last told rank up to date with what the scores brought back: a drop is
        // recorded silently, a rise waits for the information scene.
        (void)InformationScene::IsExistInformation(false);
    }
    return done;
}
