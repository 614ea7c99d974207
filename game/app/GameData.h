// Game kinds, modes and scene identifiers, and the background colour of each scene.
#pragma once

#include "app/Singleton.h"

#include "engine/Math.h"

class GameData : public Singleton<GameData> {
public:
    using GAME_KIND = int;
    using GAME_MODE = int;

    enum GAME_SCENE : int {
        SCENE_LOGO = 0,
        SCENE_REGISTER = 1,
        SCENE_TITLE = 2,
        SCENE_DEVELOP = 3,
        SCENE_HOWTO = 4,
        SCENE_GAME = 5,
        SCENE_RESULT = 6,
        SCENE_INFORMATION = 7,
        SCENE_RANKING = 8,
        SCENE_COUNT = 9,
    };

    static const zen::Color4B m_layer_color[SCENE_COUNT];

    GameData() = default;
    ~GameData() override = default;

    // The fill of the scene's full-screen colour layer; white for any unknown scene. The kind is
    // not used: every kind shares the table.
    [[nodiscard]] static zen::Color4B GetSceneColor(GAME_KIND kind, GAME_SCENE scene);
};
