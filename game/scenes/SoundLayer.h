// The sound panel over the title: music and effect volumes in eleven levels (0 to 10), applied
// at once and saved to the system record only by the back button, and the privacy link. The
// title slides it in, enables its touch once it stands, and slides it away once it is finished.
#pragma once

#include "resources/TextureLoadHelper.h"

#include "engine/Input.h"
#include "engine/Scene.h"

#include <vector>

class SoundLayer : public zen::Layer {
public:
    // Children by tag; each tag is also the child's z-order.
    enum Tag : int {
        TAG_BACKDROP = 0,
        TAG_PANEL = 1,
        TAG_SE_LEVEL = 4,
        TAG_BGM_LEVEL = 6,
        TAG_BGM_UP = 7,
        TAG_BGM_DOWN = 8,
        TAG_SE_UP = 9,
        TAG_SE_DOWN = 10,
        TAG_BACK = 11,
        TAG_PRIVACY = 12,
    };
    enum Step : int {
        STEP_BUILD = 0,
        STEP_BUILT = 1,
        STEP_OPEN = 2,
        STEP_FINISHED = 4,
    };
    static constexpr int kMaxLevel = 10;

    [[nodiscard]] static zen::Ptr<SoundLayer> create();

    SoundLayer();
    ~SoundLayer() override;

    void updateGame(float dt);

    [[nodiscard]] int getStep() const { return m_step; }
    void setTouchEnabled(bool enabled) { m_touch_enabled = enabled; }
    [[nodiscard]] bool isTouchEnabled() const { return m_touch_enabled; }
    [[nodiscard]] int getBgmLevel() const { return m_bgm_level; }
    [[nodiscard]] int getSeLevel() const { return m_se_level; }

    // The level a stored volume stands for: volume x 10, truncated, kept within 0 to 10.
    [[nodiscard]] static int LevelOf(float volume);

private:
    bool init();
    void build();
    void showLevel(int tag, int level);
    void onTouchesBegan(const std::vector<zen::Touch*>& touches);

    TextureLoadHelper m_texture_loader;
    bool m_touch_enabled = false;
    int m_step = STEP_BUILD;
    int m_bgm_level = kMaxLevel;
    int m_se_level = kMaxLevel;
};
