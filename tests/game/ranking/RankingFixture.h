// A clean game state (temporary save directory, empty caches, no credentials) with the ranking
// interface installed and pointed at a reference service on a free port of 127.0.0.1.
#pragma once

#include "data/DB_Login.h"
#include "data/DB_MyRanking.h"
#include "data/DB_Player.h"
#include "data/DB_Ranking.h"
#include "data/DataDravikManager.h"
#include "data/DataRankingManager.h"
#include "data/DataSystemManager.h"
#include "data/FileDispatcher.h"
#include "data/FileInterfaceEngine.h"
#include "data/MessagepackUtil.h"
#include "data/SaveDirectory.h"
#include "ranking/BaseWebAPI.h"
#include "ranking/VeskoNetDispatcher.h"
#include "ranking/VeskoNetHelper.h"
#include "ranking/VeskoNetInterfaceEngine.h"
#include "server/RankingServer.h"
#include "server/SubmitKeyCheck.h"
#include "support/NetworkWait.h"
#include "support/TestEnv.h"

#include "engine/DeviceLanguage.h"
#include "engine/FileUtils.h"
#include "engine/HttpClient.h"
#include "engine/Log.h"
#include "engine/Stage.h"

#include <gtest/gtest.h>
#include <zindrel/Settings.h>

#include <chrono>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

class RankingFixture : public ::testing::Test {
protected:
    static constexpr const char* kUuid = "device-1234567";
    static constexpr DataRankingManager::Kind kMain = DataRankingManager::RANKING_KIND_MAIN;

    void SetUp() override
    {
        zen::FileUtils::instance().setWritablePath(m_dir.str());
        SaveDirectory::SetLegacy("");
        FileInterfaceEngine::Install();

        zsrv::ServerOptions options;
        options.submitKeyAddend = settings::kSubmitKeyAddend;
        m_server = std::make_unique<zsrv::RankingServer>(options);
        std::string error;
        ASSERT_TRUE(m_server->start(&error)) << error;
        m_server->setRequestObserver([this](const std::string& path, const std::string& body) {
            std::lock_guard lock(m_seenMutex);
            m_seen.push_back({path, body});
        });

        VeskoNetInterfaceEngine::Install();
        VeskoNetInterfaceEngine::SetServiceUrl(m_server->baseUrl());

        // Singletons outlive a test: put every piece of state the requests read back to a first launch.
        ASSERT_TRUE(zen::setDeviceLanguage("en"));
        DataSystemManager::getInstance()->getData() = DataSystem();
        DataDravikManager::getInstance()->getData() = DataDravik();
        DataRankingManager::getInstance()->getData(kMain) = DataRanking();
        *DB_Login::getInstance() = DB_Login();
        *DB_Player::getInstance() = DB_Player();
        *DB_Ranking::getInstance() = DB_Ranking();
        *DB_MyRanking::getInstance() = DB_MyRanking();
        *VeskoNetHelper::getInstance() = VeskoNetHelper();
        DB_Login::getInstance()->SetUUID(kUuid);
        BaseWebAPI::m_status_str = "待機中";
    }

    void TearDown() override
    {
        // Stopping cuts delayed replies short; then let every transfer come home so that no reply
        // lands in the next test.
        m_server->stop();
        testsupport::drainReplies();
        VeskoNetDispatcher::getInstance().SetInterface(nullptr);
        zen::Stage::instance().reset();
        (void)zen::setDeviceLanguage("");
        FileDispatcher::getInstance().SetInterface(nullptr);
    }

    // One frame: the stage pumps the replies, then the request is updated as a scene would.
    // While a transfer is out, waits a little for it so that the loop does not spin.
    bool frame(BaseWebAPI& api, float dt)
    {
        testsupport::awaitPendingReply();
        zen::Stage::instance().runFrame(dt);
        return api.Update(dt);
    }

    // Begins the request and runs frames of 1/60 s until it finishes; the number of frames.
    int run(BaseWebAPI& api, int maxFrames = 3000)
    {
        api.Begin();
        for (int i = 1; i <= maxFrames; ++i) {
            if (frame(api, 1.0f / 60.0f)) {
                return i;
            }
        }
        ADD_FAILURE() << "request did not finish";
        return -1;
    }

    // Sets the record's callback, then runs the dispatcher until it has been called.
    template <typename Info>
    void await(Info& info)
    {
        bool called = false;
        info.callback = [&](bool ok) {
            called = true;
            m_flag = ok;
        };
        zen::HttpClient& client = zen::HttpClient::shared();
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!called && std::chrono::steady_clock::now() < end) {
            client.waitForReplies(50);
            client.dispatchReplies();
        }
        ASSERT_TRUE(called);
    }

    // Registers a player directly at the service and gives the game its credentials.
    std::string signIn(const std::string& name = "Ann")
    {
        auto password = m_server->store().registerPlayer(kUuid, name);
        EXPECT_TRUE(password);
        DB_Login::getInstance()->SetPassword(*password);
        DB_Player::getInstance()->SetPlayerName(name);
        return *password;
    }

    // A stored best score waiting to be sent, with its key.
    void storeBest(int score)
    {
        DataRanking& record = DataRankingManager::getInstance()->getData(kMain);
        record.score = score;
        record.needSubmit = 1;
        ASSERT_TRUE(DataRankingManager::CreateSubmitKey(kMain, score, record.submitKey));
    }

    struct Seen {
        std::string path, body;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen()
    {
        std::lock_guard lock(m_seenMutex);
        return m_seen;
    }
    int seenCount(const char* path)
    {
        int n = 0;
        for (const Seen& s : seen()) {
            n += s.path == path;
        }
        return n;
    }
    void forget()
    {
        std::lock_guard lock(m_seenMutex);
        m_seen.clear();
    }

    testsupport::TempDir m_dir;
    std::unique_ptr<zsrv::RankingServer> m_server;
    std::mutex m_seenMutex;
    std::vector<Seen> m_seen;
    bool m_flag = false;
};
