// The maker's panel behind the title's maker button: an animated figure and links to the maker's
// other apps, home page and social-network pages. The title slides it in and out, enables its
// touch once it stands, and removes it when it reports STEP_FINISHED.
#pragma once

#include "resources/TextureLoadHelper.h"

#include "engine/Input.h"
#include "engine/Scene.h"

class DevelopLayer : public zen::ColorLayer {
public:
    enum Tag : int {
        TAG_FIGURE = 0, // the panel art shares it
        TAG_OTHER_APPS = 2,
        TAG_HOME_PAGE = 3,
        TAG_CLOSE = 4,
        TAG_TWITTER = 5,
        TAG_INSTAGRAM = 6,
        TAG_FACEBOOK = 7,
    };
    enum Step : int {
        STEP_BUILD = 0,
        STEP_BUILT = 1,
        STEP_OPEN = 2,
        STEP_FINISHED = 4,
    };

    [[nodiscard]] static zen::Ptr<DevelopLayer> create() { return zen::make<DevelopLayer>(); }
    DevelopLayer();
    ~DevelopLayer() override;

    void updateGame(float dt);
    [[nodiscard]] int getStep() const { return m_step; }
    void setTouchEnabled(bool enabled) { m_touch_enabled = enabled; }
    [[nodiscard]] bool isTouchEnabled() const { return m_touch_enabled; }

private:
    void build();
    void onTouchesBegan(const std::vector<zen::Touch*>& touches);

    TextureLoadHelper m_loader;
    bool m_touch_enabled = false;
    int m_step = STEP_BUILD;
};
