// The tutorial page: its guard against the opening tap, and where each kind leaves for.
#include "SceneTestSupport.h"

#include "app/ApplicationConfig.h"
#include "data/MessagepackUtil.h"
#include "play/GameScene.h"
#include "play/PlayLayer.h"
#include "resources/AudioHelper.h"
#include "scenes/HowtoScene.h"
#include "scenes/TitleScene.h"

#include "engine/Sprite.h"
#include "engine/Transition.h"

#include <cstdio>

namespace {

// Opens the tutorial page through its scene factory and checks its layout, its answer to the back
// key, and the way a tap leaves it. The second test runs one table of cases through a single
// booted game, so the flag, the save file and the sound log are put back at the start of a case,
// and the music and the scene at its end. What the page decided is read from the running
// transition, from the record in memory and from the record loaded back from disk.
class HowtoSceneTest : public scenetest::SceneTest {
protected:
    HowtoScene* open(HowtoScene::Kind kind, HowtoScene::NextLayer next = nullptr)
    {
        show(HowtoScene::scene(kind, std::move(next)));
        return game->runningLayer<HowtoScene>();
    }
    int savedHowtoFlag() const
    {
        DataSystem record;
        // A marker that no case expects the page to save. Load's result is ignored, so a record
        // that was never written shows up as -1, while one saved on the way to the game gives 0.
        record.howtoFlag = -1;
        (void)MessagepackUtil<DataSystem>::Load(game->dataDir().str() + DataSystemManager::kFileName, record);
        return record.howtoFlag;
    }
};

TEST_F(HowtoSceneTest, PageOneStandsAtItsLayout)
{
    HowtoScene* howto = open(HowtoScene::KIND_FROM_TITLE);
    ASSERT_NE(howto, nullptr);
    game->runFrames(1);
    EXPECT_EQ(howto->getStep(), HowtoScene::STEP_PAGE);
    const ApplicationConfig* config = ApplicationConfig::getInstance();
    const struct {
        int tag;
        const char* frame;
        float d;
    } pages[] = {{HowtoScene::TAG_PAGE_UPPER, "howto1_0.png", 78},
                 {HowtoScene::TAG_PAGE_LOWER, "howto1_1.png", 407}};
    for (const auto& p : pages) {
        auto* art = howto->getChildByTag<zen::Sprite>(p.tag);
        ASSERT_NE(art, nullptr);
        EXPECT_EQ(art->getFrame(), zen::SpriteFrameCache::instance().frame(p.frame));
        EXPECT_EQ(art->getPosition(), (zen::Vec2{160, config->LayoutY(p.d)}));
        EXPECT_FLOAT_EQ(art->getScale(), 1.2515f);
    }
    (void)frame("howto_page");

    game->platform().pressKey(zen::KeyCode::Back);
    game->runFrames(1);
    EXPECT_EQ(exitAds, 1);
    EXPECT_FALSE(howto->isLeaving());
}

TEST_F(HowtoSceneTest, TapAfterTheGuardLeavesForWhereTheKindSays)
{
    struct Case {
        const char* what;
        HowtoScene::Kind kind;
        bool withNextLayer;
        zen::TransitionKind transition;
        double seconds;
        bool toGame;
        int flagAfter; // in memory and, for the game, in the file
    };
    const Case cases[] = {
        {"from the title's tutorial button", HowtoScene::KIND_FROM_TITLE, false, zen::TransitionKind::Fade,
         0.5, false, 1},
        {"before the first game", HowtoScene::KIND_BEFORE_GAME, false, zen::TransitionKind::TileFadeTopRight,
         0.5, true, 0},
        {"before the first game, with its own layer", HowtoScene::KIND_BEFORE_GAME, true,
         zen::TransitionKind::TileFadeDown, 1.0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataSystemManager::getInstance()->getData().howtoFlag = 1;
        // A file left by the case before would hide the -1 marker and make a page that saved
        // nothing look as if it had saved.
        std::remove((game->dataDir().str() + DataSystemManager::kFileName).c_str());
        int made = 0;
        HowtoScene::NextLayer next;
        if (c.withNextLayer) {
            // Captures the local counter by reference, so the function must not be called after
            // this round of the loop. The count shows that the page built the layer exactly once.
            next = [&made] {
                ++made;
                return PlayLayer::create();
            };
        }
        HowtoScene* howto = open(c.kind, next);
        ASSERT_NE(howto, nullptr);
        // Music has to be playing before the tap, or the later check could not tell a page that
        // stops it (towards the game) from one that lets it run on (towards the title).
        AudioHelper::getInstance()->PreloadBGM("Sound/title_bgm.mp3");
        AudioHelper::getInstance()->PlayBGM(true);
        recorder()->clearCalls();

        // The two waits of 0.05 s bracket the guard: the first tap comes too early and is dropped
        // without a sound, the second comes after it has run out and is taken.
        game->runSeconds(0.05);
        game->tap({160, 300});
        EXPECT_FALSE(howto->isLeaving()) << "the tap that opened the page";
        EXPECT_EQ(played("Sound/hit.wav"), 0);
        game->runSeconds(0.05);
        game->tap({160, 300});
        ASSERT_TRUE(howto->isLeaving());
        EXPECT_EQ(howto->getStep(), HowtoScene::STEP_LEAVING);
        EXPECT_EQ(played("Sound/hit.wav"), 1);
        // A tap during the transition must neither play the sound again nor start a second
        // departure, so the count stays at 1.
        game->tap({160, 300});
        EXPECT_EQ(played("Sound/hit.wav"), 1) << "once";

        auto* transition = dynamic_cast<zen::TransitionScene*>(game->runningScene());
        ASSERT_NE(transition, nullptr);
        EXPECT_EQ(transition->getKind(), c.transition);
        EXPECT_DOUBLE_EQ(transition->getDuration(), c.seconds);
        EXPECT_EQ(DataSystemManager::getInstance()->getData().howtoFlag, c.flagAfter);
        EXPECT_EQ(savedHowtoFlag(), c.toGame ? 0 : -1) << "saved only on the way to the game";
        EXPECT_EQ(recorder()->isMusicPlaying(), !c.toGame);
        EXPECT_EQ(made, c.withNextLayer ? 1 : 0);
        // The limit is the transition's own length plus 0.1 s, for example 0.6 s for the fade and
        // 1.1 s for the one with its own layer.
        ASSERT_TRUE(game->runUntil([&] { return !game->runningScene()->isTransition(); }, c.seconds + 0.1));
        if (c.toGame) {
            EXPECT_NE(game->runningLayer<GameScene>(), nullptr);
        } else {
            EXPECT_NE(game->runningScene()->getChildByTag<TitleScene>(TitleScene::kSceneTag), nullptr);
        }
        recorder()->stopMusic(false);
        show(zen::Scene::create()); // the game scene goes before the next case
    }
}

} // namespace
