// The simple audio player: one music stream and any number of short effects, each effect play
// answering an id. Backends: SDL2_mixer for a real device (sdlBackends()), and the recorder
// (backends/headless/AudioRecorder.h), which keeps every call and is what a headless run and the
// tests use.
#pragma once

#include <memory>
#include <string>

namespace zen {

using EffectId = unsigned int;

class AudioPlayer {
public:
    virtual ~AudioPlayer() = default;

    // Music: one stream. Data stays loaded after a stop unless `releaseData` is set.
    virtual bool preloadMusic(const std::string& path) = 0;
    virtual void playMusic(const std::string& path, bool loop) = 0;
    virtual void stopMusic(bool releaseData) = 0;
    virtual void pauseMusic() = 0;
    virtual void resumeMusic() = 0;
    // True from a play until the tune stops or ends; a paused tune still counts as playing.
    [[nodiscard]] virtual bool isMusicPlaying() const = 0;

    // Volumes run from 0.0 (silent, still playing) to 1.0; other values are clamped.
    virtual void setMusicVolume(float volume) = 0;
    [[nodiscard]] virtual float musicVolume() const = 0;
    virtual void setEffectsVolume(float volume) = 0;
    [[nodiscard]] virtual float effectsVolume() const = 0;

    // Effects are cached by path on first use. 0 is never a valid id; a failed play answers 0.
    virtual bool preloadEffect(const std::string& path) = 0;
    virtual void unloadEffect(const std::string& path) = 0;
    virtual EffectId playEffect(const std::string& path, bool loop, float pitch, float pan, float gain) = 0;
    // Acting on an id that has ended (or never was) does nothing.
    virtual void pauseEffect(EffectId id) = 0;
    virtual void resumeEffect(EffectId id) = 0;
    virtual void stopEffect(EffectId id) = 0;
    // True while the play named by `id` is running or paused.
    [[nodiscard]] virtual bool isEffectPlaying(EffectId id) const = 0;
    virtual void pauseAllEffects() = 0;
    virtual void resumeAllEffects() = 0;
    virtual void stopAllEffects() = 0;

    // The application going inactive / active: effects the user paused stay paused.
    virtual void pauseForBackground() = 0;
    virtual void resumeFromBackground() = 0;
};

// The live player, made from the installed backends (Backends.h) on first use; a recorder where
// they make none, so code that plays sound works headless.
[[nodiscard]] AudioPlayer& audioPlayer();

} // namespace zen
