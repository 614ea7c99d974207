#include "engine/Backends.h"

#include "engine/Audio.h"
#include "engine/WebView.h"
#include "enginehost/sdl/SdlAudio.h"

#include <emscripten.h>

#include <memory>
#include <utility>

namespace zen {

namespace {

// True once the browser lets the page's sound out (after the first touch or key).
EM_JS(int, pageSoundRunning, (), {
    var audio = Module.SDL2 && Module.SDL2.audioContext;
    return audio && audio.state === 'running' ? 1 : 0;
});

// The browser's sound, held back until the first touch or key lets it out: meanwhile no mixing
// is pulled, so a one-shot effect would keep its channel until then and all of them would
// sound together at the first touch, long after their moment. Such effects are left unplayed
// while the sound is held; music and looping effects are started, to be heard once it runs.
class HeldBackAudio : public AudioPlayer {
public:
    explicit HeldBackAudio(std::unique_ptr<AudioPlayer> out) : m_out(std::move(out)) {}

    bool preloadMusic(const std::string& path) override { return m_out->preloadMusic(path); }
    void playMusic(const std::string& path, bool loop) override { m_out->playMusic(path, loop); }
    void stopMusic(bool releaseData) override { m_out->stopMusic(releaseData); }
    void pauseMusic() override { m_out->pauseMusic(); }
    void resumeMusic() override { m_out->resumeMusic(); }
    [[nodiscard]] bool isMusicPlaying() const override { return m_out->isMusicPlaying(); }
    void setMusicVolume(float volume) override { m_out->setMusicVolume(volume); }
    [[nodiscard]] float musicVolume() const override { return m_out->musicVolume(); }
    void setEffectsVolume(float volume) override { m_out->setEffectsVolume(volume); }
    [[nodiscard]] float effectsVolume() const override { return m_out->effectsVolume(); }
    bool preloadEffect(const std::string& path) override { return m_out->preloadEffect(path); }
    void unloadEffect(const std::string& path) override { m_out->unloadEffect(path); }
    EffectId playEffect(const std::string& path, bool loop, float pitch, float pan, float gain) override
    {
        if (!loop && pageSoundRunning() == 0) {
            return 0;
        }
        return m_out->playEffect(path, loop, pitch, pan, gain);
    }
    void pauseEffect(EffectId id) override { m_out->pauseEffect(id); }
    void resumeEffect(EffectId id) override { m_out->resumeEffect(id); }
    void stopEffect(EffectId id) override { m_out->stopEffect(id); }
    [[nodiscard]] bool isEffectPlaying(EffectId id) const override { return m_out->isEffectPlaying(id); }
    void pauseAllEffects() override { m_out->pauseAllEffects(); }
    void resumeAllEffects() override { m_out->resumeAllEffects(); }
    void stopAllEffects() override { m_out->stopAllEffects(); }
    void pauseForBackground() override { m_out->pauseForBackground(); }
    void resumeFromBackground() override { m_out->resumeFromBackground(); }

private:
    std::unique_ptr<AudioPlayer> m_out;
};

} // namespace

Backends webBackends(const std::string& helperClass)
{
    Backends set = headlessBackends();
    // The browser's audio; it plays once the first touch or key lets it (SDL resumes it then).
    set.audioPlayer = []() -> std::unique_ptr<AudioPlayer> {
        auto out = createSdlAudioPlayer();
        if (!out) {
            return nullptr;
        }
        return std::make_unique<HeldBackAudio>(std::move(out));
    };
    // The browser's own views, frames over the canvas, placed by the page's host.
    set.webView = [helperClass](Stage& stage) { return createHostWebView(stage, helperClass); };
    return set;
}

} // namespace zen
