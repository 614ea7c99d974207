// The tutorial page. Opened from the title's tutorial button it goes back to the title; opened
// by game start before the player's first game it goes on into the game and clears the how-to
// flag for good.
#pragma once

#include "app/GameData.h"
#include "resources/TextureLoadHelper.h"

#include "engine/Input.h"
#include "engine/Scene.h"

#include <functional>
#include <vector>

class HowtoScene : public zen::ColorLayer {
public:
    enum Kind : int {
        KIND_FROM_TITLE = 0,  // back to the title
        KIND_BEFORE_GAME = 1, // into the game; the how-to flag is cleared and saved
    };
    enum Tag : int {
        TAG_PAGE_UPPER = 0,
        TAG_PAGE_LOWER = 1,
    };
    enum Step : int {
        STEP_BUILD = 0,
        STEP_PAGE = 1,
        STEP_LEAVING = 8,
    };
    // A tap counts only once the page has stood this long, so that the tap that opened the
    // page cannot also close it.
    static constexpr float kTapGuardSeconds = 0.1f;

    // Makes the layer that plays the game; empty for the usual play layer.
    using NextLayer = std::function<zen::Ptr<zen::Layer>()>;

    // A scene holding a new how-to layer at the scene-root position.
    [[nodiscard]] static zen::Ptr<zen::Scene> scene(Kind kind, NextLayer nextLayer);
    [[nodiscard]] static zen::Ptr<HowtoScene> create();

    HowtoScene();
    ~HowtoScene() override;

    // The sheet "howto<page>" of group "howto".
    void addTextureAtlas(int page);
    void releaseTextureAtlas(int page);
    // Leaves once: into the game (kind 1) or back to the title.
    void replaceScene();

    void updateGame(float dt);

    [[nodiscard]] Kind getKind() const { return m_kind; }
    [[nodiscard]] int getStep() const { return m_step; }
    [[nodiscard]] bool isLeaving() const { return m_leaving; }

private:
    bool init();
    void onTouchesBegan(const std::vector<zen::Touch*>& touches);
    void onKeyReleased(zen::KeyCode key);

    TextureLoadHelper m_texture_loader;
    bool m_leaving = false;
    float m_timer = 0.0f;
    int m_step = STEP_BUILD;
    Kind m_kind = KIND_FROM_TITLE;
    NextLayer m_next_layer;
    GameData::GAME_KIND m_game_kind = 0;
};
