// The one way the game plays sound: effects and one background tune over the engine's audio
// player, with the volumes of the system record applied when it is created.
#pragma once

#include "app/Singleton.h"
#include "engine/Audio.h"

#include <string>

class AudioHelper : public Singleton<AudioHelper> {
public:
    // Reads the volumes from the system record and applies them to the player.
    AudioHelper();

    void SetVolumeSE(float v);
    void SetVolumeBGM(float v);
    [[nodiscard]] float GetVolumeSE() const { return m_volumeSE; }
    [[nodiscard]] float GetVolumeBGM() const { return m_volumeBGM; }

    // Prepares a tune; the tune already prepared is left as it is (playing or not).
    void PreloadBGM(const std::string& path);
    // Plays the prepared tune unless music is playing; the path is not consulted.
    void PlayBGM(const std::string& path, bool loop);
    void PlayBGM(bool loop);
    void StopBGM(bool releaseData);
    [[nodiscard]] bool IsPlayBGM() const;
    void PauseBGM();
    void ResumeBGM();
    [[nodiscard]] const std::string& GetBGMPath() const { return m_bgmPath; }

    void PreloadEffect(const std::string& path);
    void UncacheEffect(const std::string& path);
    unsigned int PlayEffect(const std::string& path, bool loop = false);
    void StopEffect(unsigned int id);
    void PauseEffect(unsigned int id);
    void ResumeEffect(unsigned int id);
    void StopAllEffects();
    void PauseAllEffects();
    void ResumeAllEffects();
    void PauseAllEffectsForWillResignActive();
    void ResumeAllEffectsForDidBecomeActive();

    void PauseAll();
    void ResumeAll();
    void StopAll(bool releaseData);

private:
    static zen::AudioPlayer& player() { return zen::audioPlayer(); }

    float m_volumeSE;
    float m_volumeBGM;
    std::string m_bgmPath;
};
