/*
 * Keeps the state a real audio player would have, with nothing audible behind it. Player calls go
 * through record() first and then change the music fields or the map of playing effects, so even a
 * call that changes nothing is recorded. finishMusic() is the exception: it stands for a track
 * reaching its end, not for a request, and leaves no record. count() reads the recorded calls back
 * by operation name.
 */
#include "enginehost/headless/AudioRecorder.h"

#include <algorithm>

namespace zen {

bool AudioRecorder::preloadMusic(const std::string& path)
{
    record("preloadMusic", path);
    m_loadedMusic.insert(path);
    return true;
}

void AudioRecorder::playMusic(const std::string& path, bool loop)
{
    record("playMusic", path, loop);
    m_loadedMusic.insert(path);
    m_musicPath = path;
    m_musicLoop = loop;
    m_musicPlaying = true;
    m_musicPaused = false;
}

void AudioRecorder::stopMusic(bool releaseData)
{
    record("stopMusic", m_musicPath, releaseData);
    if (releaseData) {
        // The path stays in m_musicPath after a stop, so a second stop with releaseData still
        // names the same track; erasing an absent path does nothing.
        m_loadedMusic.erase(m_musicPath);
    }
    m_musicPlaying = false;
    m_musicPaused = false;
}

void AudioRecorder::pauseMusic()
{
    record("pauseMusic");
    // Pausing with no music playing must not leave a paused state behind, so the flag copies
    // m_musicPlaying.
    m_musicPaused = m_musicPlaying;
}

void AudioRecorder::resumeMusic()
{
    record("resumeMusic");
    m_musicPaused = false;
}

void AudioRecorder::finishMusic()
{
    // Looping music has no end, so finishing it changes nothing.
    if (!m_musicLoop) {
        m_musicPlaying = false;
        m_musicPaused = false;
    }
}

void AudioRecorder::setMusicVolume(float volume)
{
    record("setMusicVolume", {}, false, volume);
    // The record holds the volume as asked, the field the clamped one: 1.5 is recorded as 1.5 and
    // stored as 1.0.
    m_musicVolume = std::clamp(volume, 0.0f, 1.0f);
}

void AudioRecorder::setEffectsVolume(float volume)
{
    record("setEffectsVolume", {}, false, volume);
    m_effectsVolume = std::clamp(volume, 0.0f, 1.0f);
}

bool AudioRecorder::preloadEffect(const std::string& path)
{
    record("preloadEffect", path);
    m_cachedEffects.insert(path);
    return true;
}

void AudioRecorder::unloadEffect(const std::string& path)
{
    record("unloadEffect", path);
    m_cachedEffects.erase(path);
    // Playing copies go with their data; their ids then match nothing, and later calls on them are
    // only recorded.
    std::erase_if(m_effects, [&](const auto& e) { return e.second.path == path; });
}

EffectId AudioRecorder::playEffect(const std::string& path, bool loop, float pitch, float pan, float gain)
{
    // Each play takes a fresh id, so the same path can sound several times at once.
    const EffectId id = m_nextId++;
    record("playEffect", path, loop, gain, id);
    m_cachedEffects.insert(path);
    m_effects[id] = Effect{path, loop, false, gain};
    return id;
}

void AudioRecorder::pauseEffect(EffectId id)
{
    record("pauseEffect", {}, false, 0.0f, id);
    if (auto it = m_effects.find(id); it != m_effects.end()) {
        it->second.paused = true;
    }
}

void AudioRecorder::resumeEffect(EffectId id)
{
    record("resumeEffect", {}, false, 0.0f, id);
    if (auto it = m_effects.find(id); it != m_effects.end()) {
        it->second.paused = false;
    }
}

void AudioRecorder::stopEffect(EffectId id)
{
    record("stopEffect", {}, false, 0.0f, id);
    m_effects.erase(id);
}

void AudioRecorder::pauseAllEffects()
{
    record("pauseAllEffects");
    for (auto& [id, e] : m_effects) {
        e.paused = true;
    }
}

void AudioRecorder::resumeAllEffects()
{
    record("resumeAllEffects");
    for (auto& [id, e] : m_effects) {
        e.paused = false;
    }
}

void AudioRecorder::stopAllEffects()
{
    record("stopAllEffects");
    m_effects.clear();
}

void AudioRecorder::pauseForBackground()
{
    record("pauseForBackground");
    // A repeated call must not rebuild the set: the effects are already paused by now, so it would
    // end up empty and resumeFromBackground() would wake none of them.
    if (m_inBackground) {
        return;
    }
    m_inBackground = true;
    m_pausedForBackground.clear();
    for (auto& [id, e] : m_effects) {
        // Effects the game paused itself are left out, so they stay paused on return.
        if (!e.paused) {
            e.paused = true;
            m_pausedForBackground.insert(id);
        }
    }
}

void AudioRecorder::resumeFromBackground()
{
    record("resumeFromBackground");
    m_inBackground = false;
    for (EffectId id : m_pausedForBackground) {
        // An effect may have been stopped or unloaded while in the background.
        if (auto it = m_effects.find(id); it != m_effects.end()) {
            it->second.paused = false;
        }
    }
    m_pausedForBackground.clear();
}

int AudioRecorder::count(const std::string& op) const
{
    return static_cast<int>(
        std::count_if(m_calls.begin(), m_calls.end(), [&](const Call& c) { return c.op == op; }));
}

} // namespace zen
