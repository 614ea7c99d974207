// The ranking service over the engine's HTTP client, with XML replies.
#pragma once

#include "data/DataRankingManager.h"
#include "ranking/VeskoNetInterface.h"

#include "engine/HttpClient.h"

#include <string>

class VeskoNetInterfaceEngine : public VeskoNetInterface {
public:
    bool Login(_loginInfo& info) override;
    bool Register(_registerInfo& info) override;
    bool Ranking(_rankingInfo& info) override;
    bool MyRanking(_rankingInfo& info) override;
    bool SubmitScore(_scoreInfo& info) override;
    bool OnlyRank(_onlyRankInfo& info) override;

    // A POST of the body text (up to its first NUL) to the URL. Logs the URL and the body with
    // the password's value left out.
    zen::Ptr<zen::HttpRequest> CreateRequest(const std::string& url, const std::string& body);

    // The reply handler of Ranking (top100) and MyRanking (!top100): stores the list into
    // DB_Ranking or DB_MyRanking, sets the record's outputs and calls its callback.
    static void HandleListReply(_rankingInfo& info, DataRankingManager::Kind kind, bool top100,
                                const zen::HttpResponse& response);

    // What each other operation reads from its reply, after the record's `succeed` and `result`
    // (2) are set: the outputs and the facades are written, `result` set on success, and the
    // return value is the flag the record's callback gets.
    static bool ReadLoginReply(_loginInfo& record, const zen::HttpResponse& response);
    static bool ReadRegisterReply(_registerInfo& record, const zen::HttpResponse& response);
    static bool ReadScoreReply(_scoreInfo& record, DataRankingManager::Kind kind, const zen::HttpResponse& response);
    static bool ReadOnlyRankReply(_onlyRankInfo& record, DataRankingManager::Kind kind,
                                  const zen::HttpResponse& response);

    // The launch step: installs a new VeskoNetInterfaceEngine into VeskoNetDispatcher and makes
    // the stage deliver HTTP replies at the start of every frame.
    static void Install();

    // The base address (scheme and host) the six paths are appended to; the build setting until
    // changed (the desktop edition's --ranking-url).
    static void SetServiceUrl(const std::string& url);
    [[nodiscard]] static const std::string& GetServiceUrl();

    // A form value in application/x-www-form-urlencoded form: every byte outside the unreserved
    // characters of RFC 3986 becomes a percent escape.
    [[nodiscard]] static std::string EncodeFormValue(const std::string& value);

private:
    bool SendList(_rankingInfo& info, bool top100);
};
