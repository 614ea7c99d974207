/*
 * Hosts a play layer and ties it to the flow between scenes. scene() registers the new node as the
 * current instance only when the factory delivered a play layer, and the overlays reach that layer
 * through this pointer. From then on update() polls IsFinishGame() and starts one fade to the
 * title.
 */
#include "play/GameScene.h"

#include "app/ApplicationConfig.h"
#include "app/GameData.h"
#include "data/DataSystemManager.h"
#include "platform/ExitAdDispatcher.h"
#include "scenes/TitleScene.h"

#include "engine/Log.h"
#include "engine/Stage.h"
#include "engine/Transition.h"

GameScene* GameScene::m_g_GameSceneInstance = nullptr;

namespace {

constexpr int kPlayLayerTag = 0;

} // namespace

zen::Ptr<zen::Scene> GameScene::scene(const Factory& factory)
{
    auto scene = zen::Scene::create();
    auto layer = zen::make<GameScene>();
    // While another game scene is registered the pointer stays with it, and the new node gets no
    // play layer.
    if (factory && m_g_GameSceneInstance == nullptr) {
        zen::Ptr<zen::Layer> play = factory();
        if (play) {
            layer->addChild(play, 0, kPlayLayerTag);
            // Frame updates serve only to poll the play layer, so they are requested only when
            // there is one.
            layer->scheduleFrameUpdate();
            m_g_GameSceneInstance = layer.get();
            layer->m_leaving = false;
        } else {
            zen::log("GameScene: the play layer could not be built");
        }
    }
    layer->setPosition(ApplicationConfig::getInstance()->SceneRootPosition());
    scene->addChild(layer);
    return scene;
}

GameScene::GameScene()
    : zen::ColorLayer(GameData::GetSceneColor(DataSystemManager::getInstance()->getData().gameKind,
                                              GameData::SCENE_GAME))
{
    auto keys = zen::KeyListener::create();
    keys->onKeyPressed = [this](zen::KeyCode code, zen::InputEvent& event) { onKeyPressed(code, event); };
    addKeyListener(keys);
}

GameScene::~GameScene()
{
    // An empty game scene can be destroyed while another is current, and must not clear that one's
    // pointer.
    if (m_g_GameSceneInstance == this) {
        m_g_GameSceneInstance = nullptr;
    }
}

BasePlayLayer* GameScene::getPlayLayer() const
{
    return getChildByTag<BasePlayLayer>(kPlayLayerTag);
}

void GameScene::update(float /*dt*/)
{
    BasePlayLayer* play = getPlayLayer();
    if (play == nullptr || m_leaving || !play->IsFinishGame()) {
        return;
    }
    // A finished play layer keeps answering true, so without this flag each further update during
    // the 0.6 second fade would start another transition.
    m_leaving = true;
    zen::Stage::instance().replaceScene(zen::FadeTransition::create(0.6, TitleScene::scene(), zen::Color3B::BLACK));
}

void GameScene::onKeyPressed(zen::KeyCode code, zen::InputEvent& /*event*/)
{
    if (code == zen::KeyCode::Back) {
        ExitAdDispatcher::getInstance()->Display();
    }
}
