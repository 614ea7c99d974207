// The request objects scenes poll: construct, Begin() once, Update(dt) every frame until it
// returns true, then read m_code and m_result and delete the object. Deleting one early does not
// cancel the operation it started; its reply is still handled and stored.
#pragma once

#include "data/DataRankingManager.h"

#include <cstdint>
#include <memory>
#include <string>

class BaseWebAPI {
public:
    virtual ~BaseWebAPI() = default;
    virtual void Begin() = 0;
    // True once finished, and on every call after that.
    virtual bool Update(float dt) = 0;

    // 0 nothing sent (refused or skipped), 1 started; login also 2 (no credentials, no name) and
    // 3 (no credentials, a name).
    int32_t m_code = 0;
    // 0 no reply, 1 success, 2 failure reply, 3 skipped as not needed (login: rejected).
    int32_t m_result = 0;
    float m_elapsed = 0.0f;
    float m_timeout = 20.0f;

    // What the most recently started request is doing, for the scenes to show.
    static std::string m_status_str;

protected:
    // The status text of the key in the current language.
    static void SetStatus(const char* key);
    // The same with the text's integer conversion replaced by kind + 1 (at most 255 bytes).
    static void SetStatus(const char* key, DataRankingManager::Kind kind);
};

class RegisterWebAPI;

// Registers the player first when there is a name but no service password yet, then runs the
// derived request (BeginChird/UpdateChird). A failed registration ends the whole request with the
// registration's numbers.
class BaseAutoRegisterWebAPI : public BaseWebAPI {
public:
    BaseAutoRegisterWebAPI();
    ~BaseAutoRegisterWebAPI() override;
    void Begin() override;
    bool Update(float dt) override;
    virtual void BeginChird() = 0;
    virtual bool UpdateChird(float dt) = 0;

    int32_t m_auto_step = 0;
    std::unique_ptr<RegisterWebAPI> m_register_api;
};

class LoginWebAPI : public BaseAutoRegisterWebAPI {
public:
    LoginWebAPI();
    void BeginChird() override;
    bool UpdateChird(float dt) override;

    int32_t m_step = 0;
};

// The four ranking requests share their step machine; each adds its skip check, its operation
// and what it does after a success.
class BaseKindWebAPI : public BaseAutoRegisterWebAPI {
public:
    BaseKindWebAPI(DataRankingManager::Kind kind, bool force) : m_kind(kind), m_force(force) {}
    void BeginChird() override;
    bool UpdateChird(float dt) override;

    int32_t m_step = 0;
    DataRankingManager::Kind m_kind;
    bool m_force;

protected:
    // True when the cached answer is still good and nothing need be sent.
    virtual bool IsSkip() = 0;
    // True when there is nothing to send at all, forced or not.
    virtual bool IsEmpty() { return false; }
    // Starts the operation; false when nothing was sent.
    virtual bool StartRequest() = 0;
    // The state and result of the operation's record.
    virtual const int32_t& RecordState() const = 0;
    virtual const int32_t& RecordResult() const = 0;
    virtual void OnSuccess() {}
    virtual void OnStart() {}          // sets the status text once the request is in flight
    virtual void OnBegin() {}          // sets the status text when the request begins
    virtual const char* TimeoutLine() const = 0;
};

class RankingWebAPI : public BaseKindWebAPI {
public:
    RankingWebAPI(DataRankingManager::Kind kind, bool force);

protected:
    bool IsSkip() override;
    bool StartRequest() override;
    const int32_t& RecordState() const override;
    const int32_t& RecordResult() const override;
    void OnSuccess() override;
    void OnStart() override;
    const char* TimeoutLine() const override { return "time out RankingWebAPI(%d)"; }
};

class MyRankingWebAPI : public BaseKindWebAPI {
public:
    MyRankingWebAPI(DataRankingManager::Kind kind, bool force);

protected:
    bool IsSkip() override;
    bool StartRequest() override;
    const int32_t& RecordState() const override;
    const int32_t& RecordResult() const override;
    void OnStart() override;
    const char* TimeoutLine() const override { return "time out MyRankingWebAPI(%d)"; }
};

class SubmitScoreWebAPI : public BaseKindWebAPI {
public:
    SubmitScoreWebAPI(DataRankingManager::Kind kind, bool force);

protected:
    bool IsSkip() override;
    bool IsEmpty() override;
    bool StartRequest() override;
    const int32_t& RecordState() const override;
    const int32_t& RecordResult() const override;
    void OnSuccess() override;
    void OnStart() override;
    const char* TimeoutLine() const override { return "time out SubmitScoreWebAPI(%d)"; }
};

class OnlyRankWebAPI : public BaseKindWebAPI {
public:
    OnlyRankWebAPI(DataRankingManager::Kind kind, bool force);

protected:
    bool IsSkip() override;
    bool StartRequest() override;
    const int32_t& RecordState() const override;
    const int32_t& RecordResult() const override;
    void OnBegin() override;
    const char* TimeoutLine() const override { return "time out OnlyRankWebAPI(%d)"; }
};

class RegisterWebAPI : public BaseWebAPI {
public:
    explicit RegisterWebAPI(const std::string& name);
    void Begin() override;
    bool Update(float dt) override;

    int32_t m_step = 0;
    std::string m_name;
};
