// The scene tests' booted game, with the ranking caches emptied too, English texts and a device
// identifier; the ranking scene is run in place of whatever launch asked for.
#pragma once

#include "game/scenes/SceneTestSupport.h"

#include "app/ApplicationConfig.h"
#include "data/DB_Login.h"
#include "data/DB_MyRanking.h"
#include "data/DB_Player.h"
#include "data/DB_Ranking.h"
#include "data/DataRankingManager.h"
#include "ranking/BaseWebAPI.h"
#include "ranking/RankingScene.h"
#include "ranking/Top100Layer.h"
#include "ranking/WorldRankLayer.h"
#include "resources/TextureLoadHelper.h"

#include "engine/DeviceLanguage.h"
#include "engine/Label.h"
#include "engine/Sprite.h"
#include "engine/Stage.h"

#include <gtest/gtest.h>

#include <string>

class RankingSceneFixture : public scenetest::SceneTest {
protected:
    static constexpr const char* kUuid = "device-7654321";
    static constexpr DataRankingManager::Kind kMain = DataRankingManager::RANKING_KIND_MAIN;
    inline static const zsrv::Board kBoard{"Zindrel", 0, false};

    void SetUp() override
    {
        // The texts the tests read are the English ones.
        ASSERT_TRUE(zen::setDeviceLanguage("en"));
        SceneTest::SetUp();
        *DB_Ranking::getInstance() = DB_Ranking();
        *DB_MyRanking::getInstance() = DB_MyRanking();
        DB_Login::getInstance()->SetUUID(kUuid);
        BaseWebAPI::m_status_str = "待機中";
    }

    void TearDown() override
    {
        SceneTest::TearDown();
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

    static int hits() { return played("Sound/hit.wav"); }
};
