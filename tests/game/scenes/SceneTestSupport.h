// What the scene tests share: a booted game with the player's state put back to a first start,
// a recording exit-ad service, and the pictures of frames kept for a look.
#pragma once

#include "support/GameHarness.h"

#include "data/DB_Login.h"
#include "data/DB_Player.h"
#include "data/DataDravikManager.h"
#include "data/DataRankingManager.h"
#include "data/DataSystemManager.h"
#include "platform/ExitAdDispatcher.h"
#include "ranking/VeskoNetHelper.h"

#include "engine/backends/headless/AudioRecorder.h"
#include "engine/Image.h"
#include "engine/backends/sdl/SdlRenderer.h"
#include "engine/Stage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace scenetest {

constexpr DataRankingManager::Kind kMain = DataRankingManager::RANKING_KIND_MAIN;

class CountingExitAd : public ExitAdInterface {
public:
    explicit CountingExitAd(int& shown) : m_shown(shown) {}
    void Display() override { ++m_shown; }

private:
    int& m_shown;
};

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        game = std::make_unique<testsupport::GameHarness>();
        ASSERT_TRUE(game->launched());
        // Singletons outlive a test within one program: back to a first start.
        DataSystemManager::getInstance()->getData() = DataSystem();
        DataDravikManager::getInstance()->getData() = DataDravik();
        DataRankingManager::getInstance()->getData(kMain) = DataRanking();
        *DB_Login::getInstance() = DB_Login();
        *DB_Player::getInstance() = DB_Player();
        *VeskoNetHelper::getInstance() = VeskoNetHelper();
        ExitAdDispatcher::getInstance()->SetInterface(new CountingExitAd(exitAds));
        recorder()->clearCalls();
    }

    void TearDown() override
    {
        game.reset();
        ExitAdDispatcher::getInstance()->SetInterface(nullptr);
    }

    // Runs the scene in place of whatever launch asked for; it is running after this frame.
    void show(zen::Ptr<zen::Scene> scene)
    {
        zen::Stage::instance().replaceScene(scene);
        game->runFrames(1);
    }

    static zen::AudioRecorder* recorder() { return dynamic_cast<zen::AudioRecorder*>(&zen::audioPlayer()); }
    static int played(const std::string& path)
    {
        int n = 0;
        for (const auto& call : recorder()->calls()) {
            n += call.op == "playEffect" && call.path == path;
        }
        return n;
    }

    // The running scene in software-rendered pixels; also written as NAME.png into
    // $ZINDREL_SCENE_SHOTS when that is set, for a look at it.
    static zen::Image frame(const std::string& name)
    {
        zen::Image image = zen::renderStage(zen::Stage::instance());
        if (const char* dir = std::getenv("ZINDREL_SCENE_SHOTS"); dir != nullptr && *dir != '\0') {
            EXPECT_TRUE(image.savePng(std::string(dir) + "/" + name + ".png"));
        }
        return image;
    }

    std::unique_ptr<testsupport::GameHarness> game;
    int exitAds = 0;
};

} // namespace scenetest
