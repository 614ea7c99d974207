// The ranking service's six operations, and the records they read their input from and write
// their answers into.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class VeskoNetInterface {
public:
    // Login and Register. Login: uuid and password in, name out. Register: uuid and name in,
    // password out.
    struct _loginInfo {
        std::string uuid;
        std::string password;
        std::string name;
        bool succeed = false;     // out: the HTTP transfer completed
        int32_t state = 0;        // the caller's progress: 0 idle, 1 connecting, 2 finished
        int32_t timeout = 10;     // in: connect and read time-out, seconds
        int32_t result = 0;       // out: 0 unknown, 1 success, 2 failure, 3 rejected (login, HTTP 401)
        std::function<void(bool)> callback; // called once per reply with the success flag
    };
    using _registerInfo = _loginInfo;

    // Ranking (top 100), MyRanking (the player's neighbourhood) and OnlyRank.
    struct _rankingInfo {
        std::string kvs;          // ranking name
        std::string uuid;
        std::string password;
        int64_t mode = 0;         // negative: no mode field is sent
        bool reverse = false;     // send "&reverse=1"
        bool succeed = false;
        int32_t state = 0;
        int32_t timeout = 10;
        int32_t result = 0;       // 0 unknown, 1 success, 2 failure
        std::function<void(bool)> callback;
    };
    using _onlyRankInfo = _rankingInfo;

    struct _scoreInfo {
        std::string kvs;
        std::string uuid;
        std::string password;
        std::string point;        // submit key of the score
        int64_t score = 0;
        int64_t mode = 0;
        bool reverse = false;
        bool succeed = false;
        int32_t state = 0;
        int32_t timeout = 10;
        int32_t result = 0;
        std::function<void(bool)> callback;
    };

    virtual ~VeskoNetInterface() = default;

    // Each returns true when the request is in flight, false when nothing was sent (and the
    // callback will never be called). The record must stay alive and in place until its reply
    // has been handled: the reply handler writes into it.
    virtual bool Login(_loginInfo& info) = 0;
    virtual bool Register(_registerInfo& info) = 0;
    virtual bool Ranking(_rankingInfo& info) = 0;
    virtual bool MyRanking(_rankingInfo& info) = 0;
    virtual bool SubmitScore(_scoreInfo& info) = 0;
    virtual bool OnlyRank(_onlyRankInfo& info) = 0;
};
