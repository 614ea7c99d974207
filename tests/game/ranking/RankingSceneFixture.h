// The game booted headless on the generated assets, with a reference ranking service and a clean
// player state; the ranking scene is run straight away and its frames drawn by the software renderer.
#pragma once

#include "support/GameHarness.h"

#include "app/ApplicationConfig.h"
#include "data/DB_Login.h"
#include "data/DB_MyRanking.h"
#include "data/DB_Player.h"
#include "data/DB_Ranking.h"
#include "data/DataDravikManager.h"
#include "data/DataRankingManager.h"
#include "data/DataSystemManager.h"
#include "platform/ExitAdDispatcher.h"
#include "ranking/BaseWebAPI.h"
#include "ranking/RankingScene.h"
#include "ranking/Top100Layer.h"
#include "ranking/VeskoNetHelper.h"
#include "ranking/WorldRankLayer.h"
#include "resources/TextureLoadHelper.h"

#include "engine/DeviceLanguage.h"
#include "engine/Label.h"
#include "engine/Sprite.h"
#include "engine/Stage.h"
#include "engine/backends/headless/AudioRecorder.h"
#include "engine/backends/sdl/SdlRenderer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

class RankingSceneFixture : public ::testing::Test {
protected:
    static constexpr const char* kUuid = "device-7654321";
    static constexpr DataRankingManager::Kind kMain = DataRankingManager::RANKING_KIND_MAIN;
    inline static const zsrv::Board kBoard{"Zindrel", 0, false};

    // Counts the exit adverts the scene asks for.
    struct ExitAdCounter : ExitAdInterface {
        int* shown;
        explicit ExitAdCounter(int* counter) : shown(counter) {}
        void Display() override { ++*shown; }
    };

    void SetUp() override
    {
        ASSERT_TRUE(zen::setDeviceLanguage("en"));
        game = std::make_unique<testsupport::GameHarness>();
        ASSERT_TRUE(game->launched());
        auto recorder = std::make_unique<zen::AudioRecorder>();
        audio = recorder.get();
        zen::setAudioPlayer(std::move(recorder));

        // Singletons outlive a test: every piece of state the scene reads goes back to a first launch.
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
        ExitAdDispatcher::getInstance()->SetInterface(new ExitAdCounter(&exitAds));
    }

    void TearDown() override
    {
        ExitAdDispatcher::getInstance()->SetInterface(nullptr);
        game.reset();
        zen::setAudioPlayer(nullptr);
        (void)zen::setDeviceLanguage("");
    }

    // Registers the player at the service and gives the game the credentials.
    void signIn(const std::string& name = "Ann")
    {
        auto password = game->rankingServer()->store().registerPlayer(kUuid, name);
        ASSERT_TRUE(password);
        DB_Login::getInstance()->SetPassword(*password);
        DB_Player::getInstance()->SetPlayerName(name);
    }

    // `others` players ahead of or behind the player, then the player's own best time, whose
    // standing the game learns as it would from a submission.
    void rankedAmong(int others, int64_t ownScore, int64_t (*scoreOf)(int))
    {
        signIn();
        ASSERT_TRUE(game->rankingServer()->store().seed(kBoard, others, scoreOf));
        auto own = game->rankingServer()->store().submit(kBoard, kUuid, ownScore);
        ASSERT_TRUE(own);
        DB_Player::getInstance()->SetPlayerRanking(own->rank, own->score, own->entries, kMain);
    }

    // Runs a new ranking scene until it takes touches.
    RankingScene* open()
    {
        zen::Stage::instance().runScene(RankingScene::scene());
        game->runFrames(1);
        RankingScene* layer = game->runningLayer<RankingScene>();
        EXPECT_NE(layer, nullptr);
        if (layer != nullptr) {
            EXPECT_TRUE(game->runUntil([&] { return layer->GetStep() == RankingScene::STEP_IDLE; }, 2.0));
        }
        return layer;
    }

    // Taps a list button and runs until the panel has slid in (true) or `seconds` have passed.
    bool openList(RankingScene* layer, int buttonTag, double seconds = 30.0)
    {
        game->tapNode(layer->getChildByTag(buttonTag));
        return game->runUntil(
            [&] {
                auto* panel = layer->getChildByTag<WorldRankLayer>(RankingScene::TAG_LIST);
                return panel != nullptr && panel->IsActive();
            },
            seconds);
    }

    int hits() const
    {
        int n = 0;
        for (const auto& call : audio->calls()) {
            n += call.op == "playEffect" && call.path == "Sound/hit.wav";
        }
        return n;
    }

    // The running scene drawn by the software renderer; also written to $ZINDREL_SHOTS/<name>.png
    // when that variable names a directory, for a person to look at.
    static zen::Image drawFrame(const std::string& name)
    {
        zen::Image frame = zen::renderStage();
        if (const char* dir = std::getenv("ZINDREL_SHOTS"); dir != nullptr && *dir != '\0') {
            EXPECT_TRUE(frame.savePng(std::string(dir) + "/" + name + ".png"));
        }
        return frame;
    }

    std::unique_ptr<testsupport::GameHarness> game;
    zen::AudioRecorder* audio = nullptr;
    int exitAds = 0;
};
