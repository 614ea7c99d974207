// The scene that hosts one game: a full-screen colour layer holding the play layer (tag 0). It
// leaves for the title once the play layer reports the game finished, and answers the back key
// with the exit ad.
#pragma once

#include "play/BasePlayLayer.h"

#include "engine/Input.h"
#include "engine/Scene.h"

#include <functional>

class GameScene : public zen::ColorLayer {
public:
    // Makes the layer that plays the game (PlayLayer::create); null when it could not be built.
    using Factory = std::function<zen::Ptr<zen::Layer>()>;

    // The game scene whose play layer is running, or null. Set when a play layer is attached,
    // cleared when that game scene is destroyed.
    static GameScene* m_g_GameSceneInstance;

    // An engine scene holding a new game scene. The factory is called only when no game scene
    // is current; otherwise the returned scene holds an empty game scene.
    [[nodiscard]] static zen::Ptr<zen::Scene> scene(const Factory& factory);

    GameScene();
    ~GameScene() override;

    // The child with tag 0 as a play layer, or null.
    [[nodiscard]] BasePlayLayer* getPlayLayer() const;

    [[nodiscard]] bool isLeaving() const { return m_leaving; }

    void update(float dt) override;

private:
    void onKeyPressed(zen::KeyCode code, zen::InputEvent& event);

    bool m_leaving = false;
};
