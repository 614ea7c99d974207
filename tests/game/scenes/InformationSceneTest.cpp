// The rank-change test and the information scene's panels, pictures, sounds and way out.
#include "SceneTestSupport.h"

#include "app/CommonGlobal.h"
#include "data/MessagepackUtil.h"
#include "ranking/RankingScene.h"
#include "scenes/TitleScene.h"
#include "scenes/InformationScene.h"
#include "support/RenderCheck.h"

#include "engine/FileUtils.h"
#include "engine/Label.h"
#include "engine/Sprite.h"
#include "engine/Transition.h"

namespace {

using scenetest::kMain;

// Sets a last-told rank against a current one and follows what the information scene makes of the
// pair, from the decision whether there is news to the stored record and the next scene. The
// last-told rank lives in the DataRankingManager record and the current one in DB_Player, both
// singletons that outlast a scene, so given() must run before open(). The scene then goes frame by
// frame from its sound phase to waiting and on to leaving. Memory and file are checked apart,
// because news waiting for the player must not be stored yet.
class InformationSceneTest : public scenetest::SceneTest {
protected:
    // The rank last told (negative: never) and the rank the service reported in this run
    // (negative: none reported).
    static void given(int64_t last, int64_t rank, int64_t entries = 250)
    {
        // A negative rank leaves DB_Player untouched, so a test that wants no current rank has to
        // reset DB_Player first. Scores follow from the rank, so rank 7 is stored with 8007, which
        // shows that rank and score were saved together.
        DataRanking& record = DataRankingManager::getInstance()->getData(kMain);
        record.lastInformedRank = last;
        record.lastInformedScore = last < 0 ? -1 : 9000;
        if (rank >= 0) {
            DB_Player::getInstance()->SetPlayerRanking(rank, 8000 + rank, entries, kMain);
        }
    }
    static int64_t lastTold() { return DataRankingManager::getInstance()->getData(kMain).lastInformedRank; }
    // The record as it stands in its file.
    DataRanking saved() const
    {
        DataRanking record;
        // Not -1, which is a real value meaning never told. If -99 survives the load, nothing was
        // written.
        record.lastInformedRank = -99;
        (void)MessagepackUtil<DataRanking>::Load(game->dataDir().str() + DataRankingManager::FileName(kMain),
                                                 record);
        return record;
    }

    InformationScene* open(bool atStartUp)
    {
        // Set before the scene is built, since it decides whether a worse rank counts as news and
        // whether the way out leads to the title or to the ranking.
        CommonGlobal::getInstance()->m_information_check = atStartUp ? 1 : 0;
        show(InformationScene::scene());
        return game->runningLayer<InformationScene>();
    }
    template <typename T = zen::Node> T* child(InformationScene* scene, int tag)
    {
        return scene->getChildByTag<T>(tag);
    }
};

// The question is not a pure one: it may store the rank as it answers. A first rank, or a worse
// one seen from the title, is written at once and gives no news; a change the player should see is
// left alone until the scene is closed. So 10 to 20 from the title stores 20 with score 8020,
// while at start-up it reports news and keeps 10.
TEST_F(InformationSceneTest, RankChangeRules)
{
    struct Case {
        const char* what;
        int64_t last, rank;
        bool anyChange;
        bool information;
        int64_t toldAfter; // lastInformedRank afterwards
        bool savedAfter;   // the record was written
    };
    const Case cases[] = {
        {"first rank ever, from the title", -1, 40, false, false, 40, true},
        {"first rank ever, at start-up", -1, 40, true, false, 40, true},
        {"worse from the title is stored at once", 10, 20, false, false, 20, true},
        {"better from the title waits for the player", 20, 10, false, true, 20, false},
        {"worse at start-up waits for the player", 10, 20, true, true, 10, false},
        {"better at start-up", 20, 10, true, true, 20, false},
        {"equal from the title", 10, 10, false, false, 10, false},
        {"equal at start-up", 10, 10, true, false, 10, false},
        {"no current rank in this run", 10, -1, true, false, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both the file and the current rank go back to nothing, or the last case, which has no
        // rank, would see the 10 of the case before it.
        std::remove((game->dataDir().str() + DataRankingManager::FileName(kMain)).c_str());
        *DB_Player::getInstance() = DB_Player();
        given(c.last, c.rank);
        EXPECT_EQ(InformationScene::isExistInformation(c.anyChange, kMain), c.information);
        // Asked after the first call has already had its effect. Where that call stored the rank,
        // old and new are now equal, and equal ranks are never news, so the answer stays the same.
        EXPECT_EQ(InformationScene::IsExistInformation(c.anyChange), c.information)
            << "the same for every kind";
        EXPECT_EQ(lastTold(), c.toldAfter);
        if (c.savedAfter) {
            EXPECT_EQ(saved().lastInformedRank, c.toldAfter);
            EXPECT_EQ(saved().lastInformedScore, 8000 + c.rank);
        } else {
            EXPECT_EQ(saved().lastInformedRank, -99) << "nothing written";
        }
    }
}

TEST_F(InformationSceneTest, PanelsOfTheEntry)
{
    struct Case {
        const char* what;
        bool atStartUp;
        int64_t last, rank, entries;
        const char* panel;
        const char* better; // upper label: the smaller rank
        const char* worse;
        bool stars;
        const char* sound;
        // The icon moves 12 units to the left for each digit after the first, making room for the
        // number: 250 gives 249 - 24 = 225, and 9 leaves it at 249.
        float iconX; // 0: no entries label, no icon, no frame
    };
    const Case cases[] = {
        {"better from the title", false, 120, 7, 250, "bg_ranking_change1.png", "7", "120", true,
         "Sound/clear.mp3", 249 - 12 * 2},
        {"worse at start-up: the old rank on top", true, 7, 120, 9, "bg_ranking_change2.png", "7", "120",
         false, "Sound/miss.wav", 249},
        {"no entries from the service", true, 50, 60, 0, "bg_ranking_change2.png", "50", "60", false,
         "Sound/miss.wav", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        *DB_Player::getInstance() = DB_Player();
        given(c.last, c.rank, c.entries);
        InformationScene* scene = open(c.atStartUp);
        ASSERT_NE(scene, nullptr);
        ASSERT_EQ(scene->getEntryCount(), 1);
        // Holds because the table pairs the title with a better rank and start-up with a worse
        // one. A start-up case with a better rank would need its own expectation.
        EXPECT_EQ(scene->getEntry().up, !c.atStartUp);
        const zen::Size win = zen::Stage::instance().getDesignAreaSize();

        auto* panel = child<zen::Sprite>(scene, InformationScene::TAG_CHANGE_PANEL);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->getFrame(), zen::SpriteFrameCache::instance().frame(c.panel));
        EXPECT_EQ(panel->getPosition(), (zen::Vec2{win.width / 2, win.height / 2}));
        auto* better = child<zen::BitmapLabel>(scene, InformationScene::TAG_BETTER_RANK);
        auto* worse = child<zen::BitmapLabel>(scene, InformationScene::TAG_WORSE_RANK);
        ASSERT_TRUE(better && worse);
        EXPECT_EQ(better->getString(), c.better);
        EXPECT_EQ(worse->getString(), c.worse);
        EXPECT_TRUE(better->isVisible() && worse->isVisible() && panel->isVisible());
        EXPECT_GT(better->getPositionY(), worse->getPositionY());

        for (int tag : {InformationScene::TAG_STAR_LEFT, InformationScene::TAG_STAR_RIGHT}) {
            zen::Node* star = child(scene, tag);
            ASSERT_NE(star, nullptr);
            EXPECT_EQ(star->isVisible(), c.stars);
            // Hidden stars are paused as well, so their actions do not run unseen.
            EXPECT_EQ(star->isPaused(), !c.stars);
        }
        EXPECT_LT(child(scene, InformationScene::TAG_STAR_LEFT)->getScaleX(), 0.0f) << "mirrored";

        zen::Node* icon = child(scene, InformationScene::TAG_ENTRIES_ICON);
        auto* label = child<zen::SystemLabel>(scene, InformationScene::TAG_ENTRIES_LABEL);
        zen::Node* frame = child(scene, InformationScene::TAG_ENTRIES_FRAME);
        ASSERT_NE(frame, nullptr);
        if (c.iconX > 0) {
            ASSERT_TRUE(icon && label);
            EXPECT_EQ(label->getString(), std::to_string(c.entries));
            EXPECT_FLOAT_EQ(icon->getPositionX(), c.iconX);
            EXPECT_TRUE(icon->isVisible() && label->isVisible() && frame->isVisible());
        } else {
            EXPECT_EQ(icon, nullptr);
            EXPECT_EQ(label, nullptr);
            EXPECT_FALSE(frame->isVisible());
        }

        // The sound of the change in the first frame, once.
        EXPECT_EQ(scene->getPhase(), InformationScene::PHASE_SOUND);
        // The sound belongs to the first frame; the second is there to show that it does not play
        // again.
        game->runFrames(2);
        EXPECT_EQ(scene->getPhase(), InformationScene::PHASE_WAIT);
        EXPECT_EQ(played(c.sound), 1);
        // Two cases in a row expect the same miss sound, so the log is emptied to let the next
        // count start from zero.
        recorder()->clearCalls();
        game->runSeconds(0.5); // the pictures are up
        (void)this->frame(c.entries > 0 ? (c.atStartUp ? "information_down" : "information_up")
                                        : "information_no_entries");
    }
}

TEST_F(InformationSceneTest, PicturesRiseHopAndGoAway)
{
    for (bool up : {true, false}) {
        SCOPED_TRACE(up ? "up" : "down");
        *DB_Player::getInstance() = DB_Player();
        // 30 to 20 is a rise and 10 to 20 a fall. The fall has to be opened as at start-up,
        // because from the title it would be stored without any news.
        given(up ? 30 : 10, 20);
        InformationScene* scene = open(!up);
        const float midY = zen::Stage::instance().getDesignAreaSize().height / 2;
        for (int i = 0; i < 5; ++i) {
            zen::Node* picture = child(scene, InformationScene::TAG_PICTURE_FIRST + i);
            ASSERT_NE(picture, nullptr);
            // Five pictures 39 units apart, from 81.5 to 237.5, all starting 54 above the middle.
            EXPECT_FLOAT_EQ(picture->getPositionX(), 81.5f + 39.0f * static_cast<float>(i));
            EXPECT_FLOAT_EQ(picture->getPositionY(), midY + 54);
        }
        zen::Node* first = child(scene, InformationScene::TAG_PICTURE_FIRST);
        float lowest = 1e9f, highest = -1e9f;
        // Sampling may begin only when the picture has arrived, otherwise the rise itself would
        // set the lowest value. The result is not checked here, but a picture that never arrived
        // fails the exact comparison below.
        game->runUntil([&] { return first->getPositionY() >= midY + 120; }, 0.3);
        for (int f = 0; f < 60; ++f) {
            game->runFrames(1);
            lowest = std::min(lowest, first->getPositionY());
            highest = std::max(highest, first->getPositionY());
        }
        EXPECT_FLOAT_EQ(lowest, midY + 120);
        EXPECT_FLOAT_EQ(highest, up ? midY + 123 : midY + 120) << "only the rank-up pictures hop";

        // Up: 0.1 + 3.5 + 0.1 + 0.1 + 0.2 = 4.0 s for each; down 2.2 s.
        const double life = up ? 4.0 : 2.2;
        // About 1.1 s have passed: 0.1 for the rise and 1.0 for the 60 sampled frames. This stops
        // 0.1 s before the end, at 3.9 s of 4.0 or 2.1 s of 2.2, and the next 0.2 s carry it past.
        game->runSeconds(life - 1.1 - 0.1);
        EXPECT_NE(child(scene, InformationScene::TAG_PICTURE_FIRST + 1), nullptr);
        game->runSeconds(0.2);
        for (int tag = InformationScene::TAG_PICTURE_FIRST; tag <= InformationScene::TAG_PICTURE_LAST;
             ++tag) {
            EXPECT_EQ(child(scene, tag), nullptr) << tag;
        }
    }
}

TEST_F(InformationSceneTest, NextIsTakenOnlyWhileWaitingAndStoresTheRank)
{
    given(120, 7);
    InformationScene* scene = open(false);
    zen::Node* next = child(scene, InformationScene::TAG_NEXT);
    ASSERT_NE(next, nullptr);
    // In the first frame the sound is still due: the tap is not honoured.
    game->tapNode(next);
    // A tap that comes too early is dropped, not kept for later: the scene stays and the record
    // still says 120.
    EXPECT_FALSE(scene->isLeaving());
    EXPECT_EQ(lastTold(), 120);

    game->runFrames(1);
    ASSERT_EQ(scene->getPhase(), InformationScene::PHASE_WAIT);
    game->tapNode(next); // while the pictures still hop
    EXPECT_TRUE(scene->isLeaving());
    EXPECT_EQ(scene->getPhase(), InformationScene::PHASE_LEAVING);
    EXPECT_EQ(lastTold(), 7);
    EXPECT_EQ(saved().lastInformedRank, 7);
    EXPECT_EQ(saved().lastInformedScore, 8007);
    EXPECT_EQ(played("Sound/hit.wav"), 1);
    // The stored rank now equals the current one, so even the question that counts any change
    // finds nothing.
    EXPECT_FALSE(InformationScene::IsExistInformation(true)) << "told";
    // Reached from the title: on to the ranking scene, through a fade.
    EXPECT_NE(dynamic_cast<zen::TransitionScene*>(zen::Stage::instance().getRunningScene()), nullptr);
    EXPECT_TRUE(game->runUntil([&] { return game->runningLayer<RankingScene>() != nullptr; }, 0.6));
}

TEST_F(InformationSceneTest, NothingToTellLeavesOnTheFirstFrame)
{
    // Equal ranks are no news even at start-up, so the scene opens with no entry, builds no panel
    // or pictures, and has only to leave.
    given(10, 10);
    InformationScene* scene = open(true);
    EXPECT_EQ(scene->getEntryCount(), 0);
    EXPECT_EQ(child(scene, InformationScene::TAG_CHANGE_PANEL), nullptr);
    EXPECT_EQ(child(scene, InformationScene::TAG_PICTURE_FIRST), nullptr);
    game->runFrames(1);
    EXPECT_TRUE(scene->isLeaving());
    EXPECT_EQ(CommonGlobal::getInstance()->m_information_check, 0) << "cleared on the way to the title";
    EXPECT_TRUE(game->runUntil([&] { return game->runningLayer<TitleScene>() != nullptr; }, 0.6));
}

TEST_F(InformationSceneTest, BackKeyAsksForTheExitAd)
{
    // A real change is needed here: without an entry the scene would leave on its first frame,
    // before the key could be tested on it.
    given(120, 7);
    open(false);
    game->platform().pressKey(zen::KeyCode::Back);
    game->runFrames(1);
    EXPECT_EQ(exitAds, 1);
}

} // namespace
