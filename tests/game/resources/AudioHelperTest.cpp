/*
 * Drives AudioHelper against a recording audio backend and checks which player calls it makes, in
 * which order and with which arguments. SetUp swaps in the headless backends before a test builds
 * its own helper, because the constructor already pushes the two volumes to the player. The tests
 * then compare two views: the recorder's call list and state, and the helper's own answers. The
 * volumes come from the shared system record, so a test that changes it has to put it back.
 */
#include "resources/AudioHelper.h"
#include "data/DataSystemManager.h"
#include "engine/Log.h"
#include "engine/Backends.h"
#include "engine/backends/headless/AudioRecorder.h"

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh recorder and a fresh helper (the game reaches the same class through
// its singleton).
class AudioHelperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The set that was active before is kept so that TearDown can put it back. The cast on the
        // next line is to a reference, so a player of another type throws here instead of leaving
        // a null pointer for the tests.
        m_previous = zen::installBackends(zen::headlessBackends());
        m_rec = &dynamic_cast<zen::AudioRecorder&>(zen::audioPlayer());
    }
    void TearDown() override { zen::installBackends(std::move(m_previous)); }

    // Not owned: it points at the player of the installed headless set and is of no use once
    // TearDown has replaced that set.
    zen::AudioRecorder* m_rec = nullptr;
    zen::Backends m_previous;
};

TEST_F(AudioHelperTest, CreationAppliesTheRecordVolumesEffectsFirst)
{
    DataSystem& record = DataSystemManager::getInstance()->getData();
    record.seVolume = 0.3f;
    record.bgmVolume = 0.7f;
    zen::LogCapture log;
    AudioHelper helper;
    // Reset before the first ASSERT, which would leave the test early and let the altered volumes
    // reach later tests. The checks below still expect 0.3 and 0.7, since the helper read the
    // record when it was built.
    record.seVolume = record.bgmVolume = 1.0f;
    ASSERT_EQ(m_rec->calls().size(), 2u);
    EXPECT_EQ(m_rec->calls()[0].op, "setEffectsVolume");
    EXPECT_EQ(m_rec->calls()[1].op, "setMusicVolume");
    EXPECT_FLOAT_EQ(m_rec->effectsVolume(), 0.3f);
    EXPECT_FLOAT_EQ(m_rec->musicVolume(), 0.7f);
    EXPECT_FLOAT_EQ(helper.GetVolumeSE(), 0.3f);
    EXPECT_TRUE(log.contains("effect volume = 0.300000"));
    EXPECT_TRUE(log.contains("bgm volume = 0.700000"));
}

TEST_F(AudioHelperTest, PreloadingThePreparedTuneLeavesItPlaying)
{
    AudioHelper helper;
    helper.PreloadBGM("Sound/title_bgm.mp3");
    helper.PlayBGM("Sound/title_bgm.mp3", true);
    // Drops the constructor's volume calls and the first preload and play, so an empty list below
    // means that the repeated preload reached the player with nothing at all.
    m_rec->clearCalls();
    helper.PreloadBGM("Sound/title_bgm.mp3");
    EXPECT_TRUE(m_rec->calls().empty());
    EXPECT_TRUE(helper.IsPlayBGM());
}

TEST_F(AudioHelperTest, PreloadingAnotherTuneStopsTheOneThatPlays)
{
    AudioHelper helper;
    helper.PreloadBGM("Sound/title_bgm.mp3");
    helper.PlayBGM(true);
    helper.PreloadBGM("Sound/bgm.wav");
    EXPECT_FALSE(helper.IsPlayBGM());
    EXPECT_EQ(m_rec->count("stopMusic"), 1);
    // Counts back from the end: the last call is the preload of the new tune, and the one before
    // it is the stop of the old one. One more player call after the stop would make this index
    // miss it.
    EXPECT_FALSE(m_rec->calls()[m_rec->calls().size() - 2].flag) << "its data stays loaded";
    EXPECT_EQ(helper.GetBGMPath(), "Sound/bgm.wav");
    EXPECT_TRUE(m_rec->loadedMusic().count("Sound/title_bgm.mp3"));
    helper.PlayBGM(false);
    EXPECT_EQ(m_rec->musicPath(), "Sound/bgm.wav");
    EXPECT_FALSE(m_rec->musicLoops());
}

TEST_F(AudioHelperTest, FirstPreloadStopsNothing)
{
    AudioHelper helper;
    helper.PreloadBGM("Sound/bgm.wav");
    EXPECT_EQ(m_rec->count("stopMusic"), 0);
    EXPECT_EQ(m_rec->count("preloadMusic"), 1);
}

TEST_F(AudioHelperTest, PlayWhilePlayingKeepsTheRunningTune)
{
    AudioHelper helper;
    helper.PreloadBGM("Sound/bgm.wav");
    helper.PlayBGM(true);
    helper.PlayBGM("Sound/bgm_develop.mp3", false);
    EXPECT_EQ(m_rec->count("playMusic"), 1);
    EXPECT_EQ(m_rec->musicPath(), "Sound/bgm.wav");
    EXPECT_TRUE(m_rec->musicLoops());
    // Once a tune has ended, the prepared one plays again.
    helper.StopBGM(false);
    helper.PlayBGM(false);
    // One play from the start of the test and one after the stop; the refused call in between
    // added none.
    EXPECT_EQ(m_rec->count("playMusic"), 2);
}

TEST_F(AudioHelperTest, ZeroVolumeSilencesButKeepsPlaying)
{
    AudioHelper helper;
    helper.PreloadBGM("Sound/bgm.wav");
    helper.PlayBGM(true);
    const unsigned id = helper.PlayEffect("Sound/hit.wav", true);
    helper.SetVolumeSE(0.0f);
    helper.SetVolumeBGM(0.0f);
    EXPECT_FLOAT_EQ(m_rec->effectsVolume(), 0.0f);
    EXPECT_FLOAT_EQ(m_rec->musicVolume(), 0.0f);
    EXPECT_TRUE(helper.IsPlayBGM());
    EXPECT_TRUE(m_rec->effects().count(id));
    EXPECT_FLOAT_EQ(helper.GetVolumeSE(), 0.0f);
}

TEST_F(AudioHelperTest, EffectsAndTheCombinedOperations)
{
    AudioHelper helper;
    helper.PreloadEffect("Sound/miss.wav");
    EXPECT_TRUE(m_rec->cachedEffects().count("Sound/miss.wav"));
    const unsigned a = helper.PlayEffect("Sound/hit.wav", false);
    const unsigned b = helper.PlayEffect("Sound/go.mp3", true);
    EXPECT_NE(a, b);
    // A reference into the recorder's own list, so it is read before the next helper call adds to
    // that list or clearCalls empties it.
    const zen::AudioRecorder::Call& play = m_rec->calls().back();
    EXPECT_EQ(play.op, "playEffect");
    EXPECT_FLOAT_EQ(play.value, 1.0f) << "gain";

    helper.PreloadBGM("Sound/bgm.wav");
    helper.PlayBGM(true);
    m_rec->clearCalls();
    helper.PauseAll();
    helper.ResumeAll();
    // The true given here does not show up as the flag of the recorded music stop, which is
    // checked to be false below.
    helper.StopAll(true);
    std::vector<std::string> ops;
    for (const auto& c : m_rec->calls()) {
        ops.push_back(c.op);
    }
    // Each combined operation handles the effects first and the music second, which makes three
    // pairs in call order.
    const std::vector<std::string> expected = {"pauseAllEffects", "pauseMusic",     "resumeAllEffects",
                                               "resumeMusic",     "stopAllEffects", "stopMusic"};
    EXPECT_EQ(ops, expected);
    EXPECT_FALSE(m_rec->calls().back().flag) << "StopAll keeps the tune's data";
    EXPECT_TRUE(m_rec->effects().empty());

    helper.UncacheEffect("Sound/miss.wav");
    EXPECT_FALSE(m_rec->cachedEffects().count("Sound/miss.wav"));
}

} // namespace
