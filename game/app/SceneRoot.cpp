/*
 * Builds the common parts of a screen from engine objects and hands them to the layer or parent
 * given. The callbacks are moved into the listeners, so whatever they capture has to stay valid
 * for as long as the layer can receive input.
 */
#include "app/SceneRoot.h"

#include "app/ApplicationConfig.h"
#include "platform/ExitAdDispatcher.h"

#include "engine/Input.h"

#include <utility>

zen::Ptr<zen::Scene> MakeRootScene(zen::RefArg<zen::Node> layer)
{
    auto scene = zen::Scene::create();
    // The offset goes on the layer, not on the scene, which stays at its own origin.
    layer->setPosition(ApplicationConfig::getInstance()->SceneRootPosition());
    scene->addChild(layer);
    return scene;
}

void SetLayerFill(zen::ColorLayer& layer, zen::Color4B color)
{
    layer.setColor({color.r, color.g, color.b});
    layer.setOpacity(color.a);
}

void AddExitAdKey(zen::Node& layer)
{
    auto keys = zen::KeyListener::create();
    // Reacts when the key goes down, while AddScreenInput reports keys when they come up.
    keys->onKeyPressed = [](zen::KeyCode code, zen::InputEvent&) {
        if (code == zen::KeyCode::Back) {
            ExitAdDispatcher::getInstance()->Display();
        }
    };
    layer.addKeyListener(keys);
}

void AddTouchesBegan(zen::Node& layer, std::function<void(const std::vector<zen::Touch*>&)> touchesBegan)
{
    zen::Ptr<zen::TouchListener> touches = zen::TouchListener::create();
    // The whole list of touches is passed on in one call, and the event object is dropped.
    touches->onTouchStart = [began = std::move(touchesBegan)](const std::vector<zen::Touch*>& t,
                                                              zen::InputEvent&) { began(t); };
    layer.addTouchListener(touches);
}

void AddScreenInput(zen::Node& layer, std::function<void(const std::vector<zen::Touch*>&)> touchesBegan,
                    std::function<void(zen::KeyCode)> keyReleased)
{
    AddTouchesBegan(layer, std::move(touchesBegan));
    zen::Ptr<zen::KeyListener> keys = zen::KeyListener::create();
    keys->onKeyReleased = [released = std::move(keyReleased)](zen::KeyCode key, zen::InputEvent&) {
        released(key);
    };
    layer.addKeyListener(keys);
}

zen::Sprite* AddLayoutSprite(zen::Node* parent, const char* frame, float x, float d, int tag)
{
    zen::Ptr<zen::Sprite> sprite = zen::Sprite::createWithFrameName(frame);
    // Checked before the sprite is used, so a missing frame adds nothing to the parent and callers
    // must expect null.
    if (!sprite) {
        return nullptr;
    }
    sprite->setPosition(x, ApplicationConfig::getInstance()->LayoutY(d));
    parent->addChild(sprite, tag, tag);
    // The local reference ends here. The parent keeps the sprite alive, so the raw pointer is good
    // only while the sprite remains its child.
    return sprite.get();
}
