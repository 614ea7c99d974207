// The SDL2_mixer backend: music through the mixer's music stream, effects as cached chunks on
// mixing channels. An effect id names one play on one channel; the channel remembers which id it
// is playing so that an old id never touches a later play that reuses the channel.
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "enginehost/sdl/SdlAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace zen {
namespace {

constexpr int kChannels = 32;

int mixVolume(float volume)
{
    return static_cast<int>(std::lround(volume * MIX_MAX_VOLUME));
}

// The sound cached for `path`, decoded by `load` from the file on first use; null (logged) when
// the file is missing or does not decode. `kind` names the sound in the log line.
template <class Sound, class Load>
Sound* loadCached(std::unordered_map<std::string, Sound*>& cache, const std::string& path, const char* kind,
                  Load load)
{
    if (auto it = cache.find(path); it != cache.end()) {
        return it->second;
    }
    const std::string full = FileUtils::instance().fullPathForFilename(path);
    Sound* sound = full.empty() ? nullptr : load(full.c_str());
    if (sound == nullptr) {
        log("AUDIO: cannot load %s %s: %s", kind, path.c_str(),
            full.empty() ? "file not found" : Mix_GetError());
        return nullptr;
    }
    cache.emplace(path, sound);
    return sound;
}

#ifndef __EMSCRIPTEN__
void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}
#endif

// The ALSA library prints every step of a failed device search to standard error, a page of it on
// a machine without a sound card. SDL loads the library at run time, so its error printer is
// silenced through the same shared copy; our one log line says what happened instead.
void silenceAlsaErrors()
{
#ifndef __EMSCRIPTEN__ // the browser's sound has no ALSA under it
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (alsa == nullptr) {
        return; // no ALSA here: nothing to silence
    }
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (set != nullptr) {
        set(&ignoreAlsaError);
    }
    // Kept open for the life of the process: SDL's copy is this one.
#endif
}

class SdlAudioPlayer final : public AudioPlayer {
public:
    SdlAudioPlayer() : m_channelIds(kChannels, 0), m_channelGain(kChannels, 1.0f) {}

    bool open()
    {
        silenceAlsaErrors();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            log("AUDIO: no sound device (%s); the game runs silent", SDL_GetError());
            return false;
        }
        m_subsystem = true;
        Mix_Init(MIX_INIT_MP3);
        if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
            log("AUDIO: no sound device (%s); the game runs silent", Mix_GetError());
            return false;
        }
        m_open = true;
        Mix_AllocateChannels(kChannels);
        return true;
    }

    ~SdlAudioPlayer() override
    {
        if (m_open) {
            Mix_HaltChannel(-1);
            Mix_HaltMusic();
            for (auto& [path, chunk] : m_chunks) {
                Mix_FreeChunk(chunk);
            }
            for (auto& [path, music] : m_music) {
                Mix_FreeMusic(music);
            }
            Mix_CloseAudio();
            Mix_Quit();
        }
        if (m_subsystem) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }

    bool preloadMusic(const std::string& path) override { return loadMusic(path) != nullptr; }

    void playMusic(const std::string& path, bool loop) override
    {
        Mix_Music* music = loadMusic(path);
        if (music == nullptr) {
            return;
        }
        Mix_VolumeMusic(mixVolume(m_musicVolume));
        if (Mix_PlayMusic(music, loop ? -1 : 1) != 0) {
            log("AUDIO: cannot play %s: %s", path.c_str(), Mix_GetError());
            return;
        }
        m_currentMusic = path;
    }

    void stopMusic(bool releaseData) override
    {
        Mix_HaltMusic();
        if (releaseData && !m_currentMusic.empty()) {
            if (auto it = m_music.find(m_currentMusic); it != m_music.end()) {
                Mix_FreeMusic(it->second);
                m_music.erase(it);
            }
            m_currentMusic.clear();
        }
    }

    void pauseMusic() override { Mix_PauseMusic(); }
    void resumeMusic() override { Mix_ResumeMusic(); }
    [[nodiscard]] bool isMusicPlaying() const override { return Mix_PlayingMusic() != 0; }

    void setMusicVolume(float volume) override
    {
        m_musicVolume = std::clamp(volume, 0.0f, 1.0f);
        Mix_VolumeMusic(mixVolume(m_musicVolume));
    }
    [[nodiscard]] float musicVolume() const override { return m_musicVolume; }

    void setEffectsVolume(float volume) override
    {
        m_effectsVolume = std::clamp(volume, 0.0f, 1.0f);
        for (int ch = 0; ch < kChannels; ++ch) {
            Mix_Volume(ch, mixVolume(m_effectsVolume * m_channelGain[ch]));
        }
    }
    [[nodiscard]] float effectsVolume() const override { return m_effectsVolume; }

    bool preloadEffect(const std::string& path) override { return loadChunk(path) != nullptr; }

    void unloadEffect(const std::string& path) override
    {
        auto it = m_chunks.find(path);
        if (it == m_chunks.end()) {
            return;
        }
        // A chunk must not be freed while a channel still mixes it.
        for (int ch = 0; ch < kChannels; ++ch) {
            if (Mix_GetChunk(ch) == it->second) {
                Mix_HaltChannel(ch);
                m_channelIds[ch] = 0;
            }
        }
        Mix_FreeChunk(it->second);
        m_chunks.erase(it);
    }

    EffectId playEffect(const std::string& path, bool loop, float pitch, float pan, float gain) override
    {
        Mix_Chunk* chunk = loadChunk(path);
        if (chunk == nullptr) {
            return 0;
        }
        const int ch = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
        if (ch < 0 || ch >= kChannels) {
            log("AUDIO: no free channel for %s", path.c_str());
            return 0;
        }
        m_channelGain[ch] = std::clamp(gain, 0.0f, 1.0f);
        Mix_Volume(ch, mixVolume(m_effectsVolume * m_channelGain[ch]));
        // Pan -1 is full left, 1 full right; the mixer takes a level per side.
        const float p = std::clamp(pan, -1.0f, 1.0f);
        Mix_SetPanning(ch, static_cast<Uint8>(std::lround(255 * std::min(1.0f, 1.0f - p))),
                       static_cast<Uint8>(std::lround(255 * std::min(1.0f, 1.0f + p))));
        const EffectId id = m_nextId++;
        if (m_nextId == 0) {
            m_nextId = 1;
        }
        m_channelIds[ch] = id;
        return id;
    }

    void pauseEffect(EffectId id) override { forChannel(id, Mix_Pause); }
    void resumeEffect(EffectId id) override { forChannel(id, Mix_Resume); }
    void stopEffect(EffectId id) override
    {
        const int ch = channelOf(id);
        if (ch >= 0) {
            Mix_HaltChannel(ch);
            m_channelIds[ch] = 0;
        }
    }
    [[nodiscard]] bool isEffectPlaying(EffectId id) const override { return channelOf(id) >= 0; }
    void pauseAllEffects() override { Mix_Pause(-1); }
    void resumeAllEffects() override { Mix_Resume(-1); }
    void stopAllEffects() override
    {
        Mix_HaltChannel(-1);
        std::fill(m_channelIds.begin(), m_channelIds.end(), 0);
    }

    void pauseForBackground() override
    {
        m_pausedForBackground.clear();
        for (int ch = 0; ch < kChannels; ++ch) {
            if (Mix_Playing(ch) && !Mix_Paused(ch)) {
                Mix_Pause(ch);
                m_pausedForBackground.push_back(ch);
            }
        }
    }

    void resumeFromBackground() override
    {
        for (int ch : m_pausedForBackground) {
            Mix_Resume(ch);
        }
        m_pausedForBackground.clear();
    }

private:
    // The channel still playing `id`, or -1 once it has ended or been reused.
    int channelOf(EffectId id) const
    {
        if (id == 0) {
            return -1;
        }
        for (int ch = 0; ch < kChannels; ++ch) {
            if (m_channelIds[ch] == id) {
                return Mix_Playing(ch) ? ch : -1;
            }
        }
        return -1;
    }

    void forChannel(EffectId id, void (*op)(int))
    {
        const int ch = channelOf(id);
        if (ch >= 0) {
            op(ch);
        }
    }

    Mix_Chunk* loadChunk(const std::string& path)
    {
        return loadCached(m_chunks, path, "effect", [](const char* file) { return Mix_LoadWAV(file); });
    }

    Mix_Music* loadMusic(const std::string& path)
    {
        return loadCached(m_music, path, "music", [](const char* file) { return Mix_LoadMUS(file); });
    }

    bool m_subsystem = false;
    bool m_open = false;
    float m_musicVolume = 1.0f;
    float m_effectsVolume = 1.0f;
    std::string m_currentMusic;
    std::unordered_map<std::string, Mix_Chunk*> m_chunks;
    std::unordered_map<std::string, Mix_Music*> m_music;
    std::vector<EffectId> m_channelIds;
    std::vector<float> m_channelGain;
    std::vector<int> m_pausedForBackground;
    EffectId m_nextId = 1;
};

std::unique_ptr<AudioPlayer> openSdlAudioPlayer()
{
    auto player = std::make_unique<SdlAudioPlayer>();
    if (!player->open()) {
        return nullptr;
    }
    return player;
}

} // namespace

#if ZINDREL_SDL_AUDIO_MODULE
// The desktop loads the mixer, and the many libraries behind it, only when it opens a sound
// device: this file is then a module of its own, and this is what the engine looks it up by.
extern "C" __attribute__((visibility("default"))) AudioPlayer* zindrel_sdl_audio_open()
{
    return openSdlAudioPlayer().release();
}
#else
std::unique_ptr<AudioPlayer> createSdlAudioPlayer()
{
    return openSdlAudioPlayer();
}
#endif

} // namespace zen
