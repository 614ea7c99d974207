/*
 * Forwards sound requests to the engine's player and keeps what the game asks back: the two
 * volumes and the path of the prepared tune. PreloadBGM has to come before PlayBGM, which plays
 * the path prepared last. Effects are addressed by the id that PlayEffect returns.
 */
#include "resources/AudioHelper.h"

#include "engine/Log.h"
#include "data/DataSystemManager.h"

AudioHelper::AudioHelper()
    : m_volumeSE(DataSystemManager::getInstance()->getData().seVolume),
      m_volumeBGM(DataSystemManager::getInstance()->getData().bgmVolume)
{
    zen::log("effect volume = %f", m_volumeSE);
    zen::log("bgm volume = %f", m_volumeBGM);
    player().setEffectsVolume(m_volumeSE);
    player().setMusicVolume(m_volumeBGM);
}

// Updates the player and the copy GetVolumeSE returns. The system record is not written here or in
// SetVolumeBGM, so a lasting change has to be stored there separately.
void AudioHelper::SetVolumeSE(float v)
{
    m_volumeSE = v;
    player().setEffectsVolume(v);
}

void AudioHelper::SetVolumeBGM(float v)
{
    m_volumeBGM = v;
    player().setMusicVolume(v);
}

void AudioHelper::PreloadBGM(const std::string& path)
{
    if (path == m_bgmPath) {
        return;
    }
    // The old tune has to stop before the switch: PlayBGM does nothing while music is playing, so
    // the new tune would not start.
    if (!m_bgmPath.empty()) {
        player().stopMusic(false);
    }
    m_bgmPath = path;
    (void)player().preloadMusic(path);
}

void AudioHelper::PlayBGM(const std::string& /*path*/, bool loop) { PlayBGM(loop); }

void AudioHelper::PlayBGM(bool loop)
{
    if (player().isMusicPlaying()) {
        return;
    }
    player().playMusic(m_bgmPath, loop);
}

// The flag has no effect. The prepared path is kept, so PlayBGM can start the tune again without
// another PreloadBGM.
void AudioHelper::StopBGM(bool /*releaseData*/) { player().stopMusic(false); }

bool AudioHelper::IsPlayBGM() const { return player().isMusicPlaying(); }

void AudioHelper::PauseBGM() { player().pauseMusic(); }
void AudioHelper::ResumeBGM() { player().resumeMusic(); }

void AudioHelper::PreloadEffect(const std::string& path) { (void)player().preloadEffect(path); }
void AudioHelper::UncacheEffect(const std::string& path) { player().unloadEffect(path); }

unsigned int AudioHelper::PlayEffect(const std::string& path, bool loop)
{
    return player().playEffect(path, loop, 1.0f, 0.0f, 1.0f);
}

void AudioHelper::StopEffect(unsigned int id) { player().stopEffect(id); }
void AudioHelper::PauseEffect(unsigned int id) { player().pauseEffect(id); }
void AudioHelper::ResumeEffect(unsigned int id) { player().resumeEffect(id); }
void AudioHelper::StopAllEffects() { player().stopAllEffects(); }
void AudioHelper::PauseAllEffects() { player().pauseAllEffects(); }
void AudioHelper::ResumeAllEffects() { player().resumeAllEffects(); }
void AudioHelper::PauseAllEffectsForWillResignActive() { player().pauseForBackground(); }
void AudioHelper::ResumeAllEffectsForDidBecomeActive() { player().resumeFromBackground(); }

void AudioHelper::PauseAll()
{
    player().pauseAllEffects();
    player().pauseMusic();
}

// No record is kept of what was already paused before PauseAll; effects and music are both told to
// resume.
void AudioHelper::ResumeAll()
{
    player().resumeAllEffects();
    player().resumeMusic();
}

// As with StopBGM, the prepared path survives and the flag is ignored.
void AudioHelper::StopAll(bool /*releaseData*/)
{
    player().stopAllEffects();
    player().stopMusic(false);
}
