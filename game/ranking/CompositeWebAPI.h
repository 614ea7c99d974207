// Requests made of other requests, run one after the other. Each reports true on a later call
// than the one in which its last child finished; m_code and m_result are the last child's.
#pragma once

#include "ranking/BaseWebAPI.h"

#include <memory>
#include <vector>

// Runs a Child(kind, force) for every ranking kind in turn.
template <typename Child>
class EachKindWebAPI : public BaseWebAPI {
public:
    explicit EachKindWebAPI(bool force) : m_force(force) {}
    void Begin() override;
    bool Update(float dt) override;

    int32_t m_step = 0;
    int32_t m_index = 0;
    bool m_force;
    std::unique_ptr<Child> m_child_api;
};

extern template class EachKindWebAPI<RankingWebAPI>;

// The top-100 list of every ranking kind.
class AllNeedRankingWebAPI : public EachKindWebAPI<RankingWebAPI> {
public:
    using EachKindWebAPI::EachKindWebAPI;
};

// Submits a kind's unsent best score, then fetches the player's neighbourhood when the score
// went through or there was none to send.
class NeedScoreMyRankingWebAPI : public BaseWebAPI {
public:
    NeedScoreMyRankingWebAPI(DataRankingManager::Kind kind, bool force);
    void Begin() override;
    bool Update(float dt) override;

    int32_t m_step = 0;
    DataRankingManager::Kind m_kind;
    bool m_force;
    SubmitScoreWebAPI m_submit_api;
    MyRankingWebAPI m_my_ranking_api;
};

extern template class EachKindWebAPI<NeedScoreMyRankingWebAPI>;

// NeedScoreMyRankingWebAPI for every ranking kind.
class AllNeedScoreMyRankingWebAPI : public EachKindWebAPI<NeedScoreMyRankingWebAPI> {
public:
    using EachKindWebAPI::EachKindWebAPI;
};

// For each kind: submit its unsent best score; when there was none, ask for the own rank.
class AllNeedScoreWebAPI : public BaseWebAPI {
public:
    explicit AllNeedScoreWebAPI(bool force);
    AllNeedScoreWebAPI(const std::vector<DataRankingManager::Kind>& kinds, bool force);
    void Begin() override;
    bool Update(float dt) override;

    int32_t m_step = 0;
    int32_t m_index = 0;
    bool m_force;
    std::vector<DataRankingManager::Kind> m_kinds;
    std::unique_ptr<SubmitScoreWebAPI> m_submit_api;
    std::unique_ptr<OnlyRankWebAPI> m_only_rank_api;
};

// Registers the name, then sends every best score under the new password.
class RegisterSetWebAPI : public BaseWebAPI {
public:
    explicit RegisterSetWebAPI(const std::string& name);
    void Begin() override;
    bool Update(float dt) override;

    int32_t m_step = 0;
    AllNeedScoreWebAPI m_all_need_score_api;
    RegisterWebAPI m_register_api;
};
