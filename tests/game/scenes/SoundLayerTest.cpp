// The sound panel as the title opens it: levels, volumes at once, saving only on back, the
// privacy link.
#include "TitleFixture.h"

#include "support/RenderCheck.h"

#include "data/MessagepackUtil.h"
#include "resources/AudioHelper.h"
#include "scenes/SoundLayer.h"

#include "engine/Label.h"

#include <zindrel/Settings.h>

#include <cmath>
#include <limits>

namespace {

using titletest::kSheetTolerance;

class SoundLayerTest : public titletest::TitleTest {
protected:
    // The title's sound panel, open and taking touches.
    SoundLayer* openPanel()
    {
        // A null title has already been reported as a failure in settle(). It is passed on as a
        // null panel, so callers must assert on the result before using it.
        TitleScene* title = settle();
        if (title == nullptr) {
            return nullptr;
        }
        tapTag(title, TitleScene::TAG_MENU);
        game->runSeconds(0.3);
        tapTag(title, TitleScene::TAG_SOUND);
        auto* panel = title->getChildByTag<SoundLayer>(TitleScene::TAG_SOUND_PANEL);
        EXPECT_NE(panel, nullptr);
        if (panel != nullptr) {
            // The panel takes touches only after its slide, so a tap made sooner would be lost.
            // The calls are cleared after this, which keeps the sounds of the opening taps out of
            // a test's counts.
            EXPECT_TRUE(game->runUntil([&] { return panel->isTouchEnabled(); }, 1.0));
        }
        recorder()->clearCalls();
        return panel;
    }
    static std::string shown(SoundLayer* panel, int tag)
    {
        auto* label = panel->getChildByTag<zen::BitmapLabel>(tag);
        return label != nullptr ? label->getString() : "(none)";
    }
    // The last volume handed to the audio backend by `op`, or -1.
    static float lastVolume(const std::string& op)
    {
        // The loop runs on to the end so that the latest match wins. Volumes lie between 0 and 1,
        // so -1 cannot be mistaken for one.
        float v = -1;
        for (const auto& call : recorder()->calls()) {
            if (call.op == op) {
                v = call.value;
            }
        }
        return v;
    }
    // The system record as it stands in its file; volumes of -1 when there is none.
    DataSystem saved() const
    {
        DataSystem record;
        // The result of Load is ignored on purpose: with no file to read, the -1 marks stay and
        // tell the caller that nothing was saved.
        record.bgmVolume = record.seVolume = -1;
        (void)MessagepackUtil<DataSystem>::Load(game->dataDir().str() + DataSystemManager::kFileName, record);
        return record;
    }
};

TEST_F(SoundLayerTest, LevelsStandForTheStoredVolumes)
{
    // Most tenths have no exact float form, so LevelOf has to land on the intended level even when
    // the stored value is a hair off, as 0.7f is.
    for (int level = 0; level <= SoundLayer::kMaxLevel; ++level) {
        EXPECT_EQ(SoundLayer::LevelOf(static_cast<float>(level) / 10.0f), level);
    }
    // A record edited by hand keeps the panel within its range.
    EXPECT_EQ(SoundLayer::LevelOf(1.7f), 10);
    EXPECT_EQ(SoundLayer::LevelOf(-0.3f), 0);
    // NaN fails every ordered comparison, so an ordinary range check can let it through. It must
    // come out as full volume, not as silence.
    EXPECT_EQ(SoundLayer::LevelOf(std::numeric_limits<float>::quiet_NaN()), 10);
}

TEST_F(SoundLayerTest, FreshRecordOpensAtTenAndTen)
{
    SoundLayer* panel = openPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getStep(), SoundLayer::STEP_OPEN);
    EXPECT_EQ(panel->getPosition(), (zen::Vec2{0, 0}));
    game->runSeconds(0.2); // the backdrop darkens a little longer than the slide
    EXPECT_EQ(shown(panel, SoundLayer::TAG_BGM_LEVEL), "10");
    EXPECT_EQ(shown(panel, SoundLayer::TAG_SE_LEVEL), "10");
    EXPECT_EQ(panel->getChildByTag(SoundLayer::TAG_BACKDROP)->getOpacity(), 230);
    const float middle = zen::Stage::instance().getDesignAreaSize().height / 2;
    EXPECT_EQ(panel->getChildByTag(SoundLayer::TAG_BACK)->getPosition(), (zen::Vec2{160, middle - 166}));
    EXPECT_EQ(panel->getChildByTag(SoundLayer::TAG_SE_UP)->getPosition(), (zen::Vec2{260, middle + 45}));

    const zen::Image image = frame("sound_panel");
    // The back button's face over the dimmed title.
    const zen::Rect back = panel->getChildByTag(SoundLayer::TAG_BACK)->getWorldBoundingBox();
    // The sample lies 0.32 of the height from the button's middle, inside the 0.5 that reaches its
    // edge. With 4 bits a channel, neighbouring shades are 255 / 15 = 17 apart, hence the
    // tolerance.
    EXPECT_TRUE(testsupport::colorNear(
        testsupport::pixelAtDesign(image, {back.getMidX(), back.getMidY() - 0.32f * back.size.height}),
        {0x6c, 0x75, 0x7d, 255}, kSheetTolerance));
}

TEST_F(SoundLayerTest, LevelsStopAtTheEndsAndApplyAtOnce)
{
    struct Case {
        const char* what;
        int tag;
        int presses;
        int levelTag;
        const char* level;
        const char* op; // the backend's volume call
        float volume;
        int hits; // "Sound/hit.wav" played
    };
    // The rows share one panel, so their order matters. Music goes from 10 down to 0, where the
    // last two of 12 presses change nothing, then up to 3; effects stay at 10 and then drop to 6.
    // Only the effects buttons are expected to play the hit sound, once a press.
    const Case cases[] = {
        {"music down to the floor", SoundLayer::TAG_BGM_DOWN, 12, SoundLayer::TAG_BGM_LEVEL, "0",
         "setMusicVolume", 0.0f, 0},
        {"music up three", SoundLayer::TAG_BGM_UP, 3, SoundLayer::TAG_BGM_LEVEL, "3", "setMusicVolume", 0.3f,
         0},
        {"effects up at the top", SoundLayer::TAG_SE_UP, 2, SoundLayer::TAG_SE_LEVEL, "10",
         "setEffectsVolume", 1.0f, 2},
        {"effects down four", SoundLayer::TAG_SE_DOWN, 4, SoundLayer::TAG_SE_LEVEL, "6", "setEffectsVolume",
         0.6f, 4},
    };
    SoundLayer* panel = openPanel();
    ASSERT_NE(panel, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorder()->clearCalls();
        for (int i = 0; i < c.presses; ++i) {
            tapTag(panel, c.tag);
        }
        EXPECT_EQ(shown(panel, c.levelTag), c.level);
        EXPECT_EQ(recorder()->count(c.op), c.presses) << "every press applies, even at an end";
        EXPECT_FLOAT_EQ(lastVolume(c.op), c.volume);
        EXPECT_EQ(played("Sound/hit.wav"), c.hits);
    }
    EXPECT_FLOAT_EQ(AudioHelper::getInstance()->GetVolumeBGM(), 0.3f);
    EXPECT_FLOAT_EQ(AudioHelper::getInstance()->GetVolumeSE(), 0.6f);
    // The audio helper already has the new volumes, but neither the file nor the record in memory
    // may change before back is pressed: the file is still absent and the record still says 1.0.
    EXPECT_FLOAT_EQ(saved().bgmVolume, -1) << "nothing written yet";
    EXPECT_FLOAT_EQ(DataSystemManager::getInstance()->getData().bgmVolume, 1.0f);

    recorder()->clearCalls();
    tapTag(panel, SoundLayer::TAG_BACK);
    EXPECT_EQ(panel->getStep(), SoundLayer::STEP_FINISHED);
    EXPECT_EQ(played("Sound/hit.wav"), 1);
    // Read straight after the tap, so the file must be written by the time the panel reports
    // STEP_FINISHED.
    const DataSystem record = saved();
    EXPECT_FLOAT_EQ(record.bgmVolume, 0.3f);
    EXPECT_FLOAT_EQ(record.seVolume, 0.6f);

    // The next panel opens at what was saved.
    game->runSeconds(0.5);
    TitleScene* title = game->runningLayer<TitleScene>();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->getStep(), TitleScene::STEP_IDLE);
    // Called directly instead of through the menu. The levels 3 and 6 expected below are the saved
    // 0.3 and 0.6 read back.
    title->startSoundSelect();
    game->runFrames(1);
    auto* again = title->getChildByTag<SoundLayer>(TitleScene::TAG_SOUND_PANEL);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getBgmLevel(), 3);
    EXPECT_EQ(again->getSeLevel(), 6);
}

TEST_F(SoundLayerTest, PrivacyOpensThePrivacyPageAndTouchWaitsForTheSlide)
{
    SoundLayer* panel = openPanel();
    ASSERT_NE(panel, nullptr);
    tapTag(panel, SoundLayer::TAG_PRIVACY);
    EXPECT_EQ(host.opened, std::vector<std::string>{settings::kPrivacyUrl});
    EXPECT_EQ(panel->getStep(), SoundLayer::STEP_OPEN);

    // Puts the open panel back into the state it has while sliding. If either tap got through, the
    // step would become STEP_FINISHED or the music level would drop to 9.
    panel->setTouchEnabled(false);
    tapTag(panel, SoundLayer::TAG_BACK);
    tapTag(panel, SoundLayer::TAG_BGM_DOWN);
    EXPECT_EQ(panel->getStep(), SoundLayer::STEP_OPEN);
    EXPECT_EQ(panel->getBgmLevel(), 10);
}

} // namespace
