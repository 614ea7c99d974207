// A booted game with the generated sheets and sounds, running a game scene whose play layer the
// test drives: frames, taps in design units with a touch id of the test's choosing, and the
// recorded sound and device calls.
#pragma once

#include "support/GameHarness.h"
#include "support/ResourceFixture.h"

#include "app/ApplicationConfig.h"
#include "data/DataPlayerManager.h"
#include "data/DataRankingManager.h"
#include "play/GameScene.h"
#include "play/PauseLayer.h"
#include "play/PlayLayer.h"

#include "enginehost/headless/AudioRecorder.h"
#include "engine/Random.h"
#include "engine/Stage.h"
#include "engine/Transition.h"

#include <zindrel/Settings.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

class PlayFixture : public ::testing::Test {
public:
    [[nodiscard]] static PlayLayer* play()
    {
        GameScene* scene = GameScene::m_g_GameSceneInstance;
        return scene ? dynamic_cast<PlayLayer*>(scene->getPlayLayer()) : nullptr;
    }
    [[nodiscard]] static float layoutY(float d) { return ApplicationConfig::getInstance()->LayoutY(d); }
    [[nodiscard]] static zen::AudioRecorder& audio()
    {
        return dynamic_cast<zen::AudioRecorder&>(zen::audioPlayer());
    }

protected:
    void SetUp() override
    {
        harness = std::make_unique<testsupport::GameHarness>(options());
        ASSERT_TRUE(harness->launched());
        testsupport::useResourceRoot(std::string(settings::kBuildDir) + "/assets/");
        // The managers outlive a test; every game here starts from no best time.
        DataPlayerManager::getInstance()->getData(DataPlayer::DATA_KIND_MAIN) = DataPlayer{};
        DataRankingManager::getInstance()->getData(DataRankingManager::RANKING_KIND_MAIN) = DataRanking{};
        zen::reseedRandom(seed());
    }

    void TearDown() override
    {
        harness.reset();
        testsupport::useResourceRoot("");
    }

    virtual testsupport::GameHarness::Options options() { return {}; }
    virtual uint32_t seed() { return 7; }

    // Runs a game scene, brought in through a fade of `fade` seconds (none at 0), and steps the
    // frame that carries out the change.
    void startGame(double fade = 0.0)
    {
        zen::Ptr<zen::Scene> scene = GameScene::scene(&PlayLayer::create);
        if (fade > 0.0) {
            zen::Stage::instance().replaceScene(zen::FadeTransition::create(fade, scene));
        } else {
            zen::Stage::instance().replaceScene(scene);
        }
        harness->runFrames(1);
        ASSERT_NE(play(), nullptr);
    }

    // Runs frames until the play state is reached (bounded).
    void runToPlay()
    {
        ASSERT_TRUE(harness->runUntil([] { return play() && play()->getState() == PlayLayer::STATE_PLAY; }, 10.0));
    }

    // A tap with its own touch id, so that quick taps on one button are not taken as repeats.
    void tap(zen::Vec2 design)
    {
        harness->platform().tap(design, zen::HeadlessPlatform::Units::Design, m_nextId++);
        harness->runFrames(1);
    }
    void tapAt(float x, float d) { tap({x, layoutY(d)}); }
    void tapNode(const zen::Node* node)
    {
        zen::Rect box = node->getWorldBoundingBox();
        tap({box.getMidX(), box.getMidY()});
    }
    void shoot(PlayLayer::PlayLayerTargetKind side) { tapAt(side == PlayLayer::TARGET_LEFT ? 86.0f : 234.0f, 539.0f); }
    // Shoots the next target on its own side.
    void shootRight() { shoot(play()->getTargets()[play()->getHitCount()]); }
    void shootWrong()
    {
        shoot(play()->getTargets()[play()->getHitCount()] == PlayLayer::TARGET_LEFT ? PlayLayer::TARGET_RIGHT
                                                                                   : PlayLayer::TARGET_LEFT);
    }

    std::unique_ptr<testsupport::GameHarness> harness;
    int m_nextId = 1;
};
