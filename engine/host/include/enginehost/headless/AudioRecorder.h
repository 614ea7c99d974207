// The recording audio backend: plays nothing, keeps every call and the state a real player would
// have, so that tests can see what the game asked for.
#pragma once

#include "engine/Audio.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace zen {

class AudioRecorder : public AudioPlayer {
public:
    // One call as it was made. `op` is the method name; fields a call does not have stay empty.
    struct Call {
        std::string op;
        std::string path;
        bool flag = false;
        float value = 0.0f;
        EffectId id = 0;
    };

    struct Effect {
        std::string path;
        bool loop = false;
        bool paused = false;
        float gain = 1.0f;
    };

    bool preloadMusic(const std::string& path) override;
    void playMusic(const std::string& path, bool loop) override;
    void stopMusic(bool releaseData) override;
    void pauseMusic() override;
    void resumeMusic() override;
    [[nodiscard]] bool isMusicPlaying() const override { return m_musicPlaying; }
    void setMusicVolume(float volume) override;
    [[nodiscard]] float musicVolume() const override { return m_musicVolume; }
    void setEffectsVolume(float volume) override;
    [[nodiscard]] float effectsVolume() const override { return m_effectsVolume; }
    bool preloadEffect(const std::string& path) override;
    void unloadEffect(const std::string& path) override;
    EffectId playEffect(const std::string& path, bool loop, float pitch, float pan, float gain) override;
    void pauseEffect(EffectId id) override;
    void resumeEffect(EffectId id) override;
    void stopEffect(EffectId id) override;
    [[nodiscard]] bool isEffectPlaying(EffectId id) const override { return m_effects.count(id) > 0; }
    void pauseAllEffects() override;
    void resumeAllEffects() override;
    void stopAllEffects() override;
    void pauseForBackground() override;
    void resumeFromBackground() override;

    // A tune that does not loop comes to its end, as time would make it on a device.
    void finishMusic();

    [[nodiscard]] const std::vector<Call>& calls() const { return m_calls; }
    [[nodiscard]] int count(const std::string& op) const;
    void clearCalls() { m_calls.clear(); }

    [[nodiscard]] const std::string& musicPath() const { return m_musicPath; }
    [[nodiscard]] bool musicPaused() const { return m_musicPaused; }
    [[nodiscard]] bool musicLoops() const { return m_musicLoop; }
    [[nodiscard]] const std::set<std::string>& loadedMusic() const { return m_loadedMusic; }
    [[nodiscard]] const std::set<std::string>& cachedEffects() const { return m_cachedEffects; }
    // Effects still playing (or paused), by id.
    [[nodiscard]] const std::map<EffectId, Effect>& effects() const { return m_effects; }

private:
    void record(const char* op, std::string path = {}, bool flag = false, float value = 0.0f, EffectId id = 0)
    {
        m_calls.push_back(Call{op, std::move(path), flag, value, id});
    }

    std::vector<Call> m_calls;
    std::string m_musicPath;
    bool m_musicPlaying = false;
    bool m_musicPaused = false;
    bool m_musicLoop = false;
    bool m_inBackground = false;
    float m_musicVolume = 1.0f;
    float m_effectsVolume = 1.0f;
    std::set<std::string> m_loadedMusic;
    std::set<std::string> m_cachedEffects;
    std::map<EffectId, Effect> m_effects;
    std::set<EffectId> m_pausedForBackground;
    EffectId m_nextId = 1;
};

} // namespace zen
