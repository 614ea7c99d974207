/*
 * Plays a generated tone through the SDL player and drives the in-memory recorder to pin down the
 * rules shared by audio players. The SDL tests each get a fresh temporary folder, a search path
 * pointing there and a new player, and they run only when the SDL audio backend is built in.
 * Effects are followed by the id that playEffect returns, with 0 meaning that nothing was started,
 * while music has no id and is followed through isMusicPlaying. The last test swaps the
 * process-wide backend set and has to put the former one back.
 */
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Backends.h"
#include "engine/backends/headless/AudioRecorder.h"
#if ZINDREL_ENGINE_HAS_SDL_AUDIO
#include "engine/backends/sdl/SdlAudio.h"
#endif
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

#if ZINDREL_ENGINE_HAS_SDL_AUDIO
// A one-second 440 Hz tone as 16-bit mono WAV.
void writeTone(const std::string& path)
{
    const int rate = 22050;
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // A RIFF size leaves out its own 8 leading bytes: the 44-byte header less 8 is 36, plus 22050
    // samples of 2 bytes, gives 44136.
    u32(36 + rate * 2);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(rate * 2);
    for (int i = 0; i < rate; ++i) {
        // The sample goes through int16_t first because converting a negative double straight to
        // an unsigned type is undefined; int16_t to uint16_t then keeps the bit pattern that the
        // file needs.
        u16(static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(i * 2 * 3.14159265 * 440 / rate))));
    }
}

// The SDL2_mixer backend on SDL's dummy output: real decoding and mixing state, no sound card.
class SdlAudio : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SDL reads this variable when its audio starts, so it has to be set before the player is
        // created.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        writeTone(m_dir.str() + "tone.wav");
        zen::FileUtils::instance().setSearchPaths({m_dir.str()});
        m_player = zen::createSdlAudioPlayer();
        ASSERT_TRUE(m_player);
    }
    void TearDown() override
    {
        // The player goes while the temporary folder still exists, since m_dir is destroyed only
        // after this body has run.
        m_player.reset();
        // FileUtils is one instance for the whole process, so a path into this test's folder must
        // not stay behind for later tests.
        zen::FileUtils::instance().setSearchPaths({});
    }

    testsupport::TempDir m_dir;
    std::unique_ptr<zen::AudioPlayer> m_player;
};

TEST_F(SdlAudio, EffectIdsNameOnePlayEach)
{
    // Both plays loop, so neither can run out by itself and a false from isEffectPlaying can only
    // come from a stop or an unload.
    const zen::EffectId a = m_player->playEffect("tone.wav", true, 1.0f, 0.0f, 1.0f);
    const zen::EffectId b = m_player->playEffect("tone.wav", true, 1.0f, -1.0f, 0.5f);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_NE(a, b);
    EXPECT_TRUE(m_player->isEffectPlaying(a));
    m_player->stopEffect(a);
    EXPECT_FALSE(m_player->isEffectPlaying(a));
    EXPECT_TRUE(m_player->isEffectPlaying(b));
    // A new play reuses a's channel (the lowest free one); the old id must not reach it.
    const zen::EffectId c = m_player->playEffect("tone.wav", true, 1.0f, 0.0f, 1.0f);
    m_player->stopEffect(a);
    m_player->pauseEffect(a);
    EXPECT_TRUE(m_player->isEffectPlaying(c));
    m_player->pauseEffect(c);
    EXPECT_TRUE(m_player->isEffectPlaying(c)) << "paused counts as playing";
    // This has to reach b, which is playing, as well as c, which is paused.
    m_player->stopAllEffects();
    EXPECT_FALSE(m_player->isEffectPlaying(b));
    EXPECT_FALSE(m_player->isEffectPlaying(c));
    // Unloading a chunk halts the channels that mix it first.
    const zen::EffectId d = m_player->playEffect("tone.wav", true, 1.0f, 0.0f, 1.0f);
    m_player->unloadEffect("tone.wav");
    EXPECT_FALSE(m_player->isEffectPlaying(d));
    // Unloading forgets the decoded data, not the name: the same file can be loaded again.
    EXPECT_TRUE(m_player->preloadEffect("tone.wav"));
}

TEST_F(SdlAudio, MissingFilesFailCleanly)
{
    zen::LogCapture log;
    EXPECT_FALSE(m_player->preloadEffect("absent.wav"));
    // A failed play gives id 0, the value that the other tests check for before they use an id.
    EXPECT_EQ(m_player->playEffect("absent.wav", false, 1.0f, 0.0f, 1.0f), 0u);
    EXPECT_FALSE(m_player->preloadMusic("absent.mp3"));
    m_player->playMusic("absent.mp3", true);
    EXPECT_FALSE(m_player->isMusicPlaying());
    EXPECT_TRUE(log.contains("AUDIO: cannot load effect absent.wav: file not found"));
}

TEST_F(SdlAudio, MusicPlaysPausesAndStops)
{
    ASSERT_TRUE(m_player->preloadMusic("tone.wav"));
    // Preloading alone must not start the music.
    EXPECT_FALSE(m_player->isMusicPlaying());
    m_player->playMusic("tone.wav", true);
    EXPECT_TRUE(m_player->isMusicPlaying());
    m_player->pauseMusic();
    EXPECT_TRUE(m_player->isMusicPlaying()) << "paused still counts as playing";
    m_player->resumeMusic();
    m_player->setMusicVolume(0.0f);
    EXPECT_TRUE(m_player->isMusicPlaying()) << "silent, not stopped";
    m_player->stopMusic(false);
    EXPECT_FALSE(m_player->isMusicPlaying());
    // Music that was stopped can be started again by name without a second preload.
    m_player->playMusic("tone.wav", false);
    EXPECT_TRUE(m_player->isMusicPlaying());
    m_player->stopMusic(true);
}
#endif

TEST(AudioVolumes, ClampedToTheUnitRangeByEveryBackend)
{
    // This test does not use the fixture above, so it chooses the dummy driver itself before
    // creating a player.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::vector<std::unique_ptr<zen::AudioPlayer>> players;
    players.push_back(std::make_unique<zen::AudioRecorder>());
#if ZINDREL_ENGINE_HAS_SDL_AUDIO
    players.push_back(zen::createSdlAudioPlayer());
#endif
    for (auto& p : players) {
        ASSERT_TRUE(p);
        // One value lies above the range and one below: 1.5 is stored as 1 and -0.5 as 0, while
        // 0.4 further down comes back unchanged. The getters must report the clamped value, not
        // the one passed in.
        p->setEffectsVolume(1.5f);
        p->setMusicVolume(-0.5f);
        EXPECT_FLOAT_EQ(p->effectsVolume(), 1.0f);
        EXPECT_FLOAT_EQ(p->musicVolume(), 0.0f);
        p->setEffectsVolume(0.4f);
        EXPECT_FLOAT_EQ(p->effectsVolume(), 0.4f);
    }
}

// Effect a is paused by the caller and b only by the move to the background. Coming back must
// resume b alone, so the recorder has to keep the two reasons for a pause apart.
TEST(AudioRecorderTest, BackgroundPauseKeepsUserPausedEffectsPaused)
{
    zen::AudioRecorder rec;
    const zen::EffectId a = rec.playEffect("a.wav", true, 1.0f, 0.0f, 1.0f);
    const zen::EffectId b = rec.playEffect("b.wav", true, 1.0f, 0.0f, 1.0f);
    rec.pauseEffect(a);
    rec.pauseForBackground();
    EXPECT_TRUE(rec.effects().at(b).paused);
    rec.resumeFromBackground();
    EXPECT_TRUE(rec.effects().at(a).paused);
    EXPECT_FALSE(rec.effects().at(b).paused);
}

TEST(AudioPlayerInstall, TheInstalledSetMakesThePlayerAndOneThatMakesNoneLeavesARecorder)
{
    // A type of its own, so that a dynamic_cast can tell a player made by this set from a plain
    // recorder.
    struct Named : zen::AudioRecorder {};
    zen::Backends named;
    named.audioPlayer = [] { return std::make_unique<Named>(); };
    // installBackends hands back the set it replaces; it is kept for the restore at the end of the
    // test.
    zen::Backends previous = zen::installBackends(named);
    EXPECT_NE(dynamic_cast<Named*>(&zen::audioPlayer()), nullptr);
    EXPECT_EQ(&zen::audioPlayer(), &zen::audioPlayer()) << "made once";

    zen::Backends none;
    // The maker is present but returns null, which is a different case from a maker that was left
    // empty.
    none.audioPlayer = [] { return std::unique_ptr<zen::AudioPlayer>(); }; // no device
    zen::installBackends(none);
    EXPECT_NE(dynamic_cast<zen::AudioRecorder*>(&zen::audioPlayer()), nullptr);
    // Named is also an AudioRecorder, so the check above would pass with the old player still in
    // place. This one proves that installing a set drops the player made by the former set.
    EXPECT_EQ(dynamic_cast<Named*>(&zen::audioPlayer()), nullptr);
    zen::installBackends(previous);
}

} // namespace
