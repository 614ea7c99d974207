#include "app/GameData.h"

const zen::Color4B GameData::m_layer_color[SCENE_COUNT] = {
    {255, 255, 255, 255}, // logo
    {0, 0, 0, 255},       // register
    {0, 0, 0, 255},       // title
    {204, 255, 204, 255}, // maker's panel
    {0, 0, 0, 255},       // how-to
    {0, 0, 0, 255},       // game
    {0, 0, 0, 255},       // result
    {0, 0, 0, 255},       // information
    {0, 0, 0, 255},       // ranking
};

zen::Color4B GameData::GetSceneColor(GAME_KIND, GAME_SCENE scene)
{
    // Compared as unsigned, so a negative value is out of range too.
    auto index = static_cast<unsigned>(scene);
    if (index >= SCENE_COUNT) {
        return m_layer_color[SCENE_LOGO];
    }
    return m_layer_color[index];
}
