/*
 * Runs the house ad as a small state machine, driven by updateGame each frame and by touches,
 * while htmlProduction holds the web page itself. The constructor decides from the page's load
 * state whether there is anything to build. From there the path is build, one more frame, open,
 * finished. The layer never removes itself: closing destroys the page and sets STEP_FINISHED,
 * which the owner reads through getStep.
 */
#include "scenes/ProductionLayer.h"

#include "app/ApplicationConfig.h"
#include "app/CommonGlobal.h"
#include "resources/AudioHelper.h"
#include "scenes/htmlProduction.h"

#include "engine/Log.h"
#include "engine/Sprite.h"
#include "engine/Stage.h"

ProductionLayer::ProductionLayer()
{
    schedule([this](float dt) { updateGame(dt); }, "updateGame");
    auto touches = zen::TouchListener::create();
    touches->onTouchStart = [this](const std::vector<zen::Touch*>& all, zen::InputEvent&) { onTouchesBegan(all); };
    addTouchListener(touches);
    m_touch_enabled = false;
    htmlProduction* page = htmlProduction::getInstance();
    if (page->isLoadSuccess()) {
        m_step = STEP_BUILD;
    } else {
        // Without a loaded page the layer starts out finished, so updateGame builds nothing. A
        // load that ended without success is requested again here, while one still running is left
        // alone.
        m_step = STEP_FINISHED;
        if (page->isLoadFinish()) {
            page->load(CommonGlobal::getInstance()->m_production_url);
        }
    }
    AudioHelper::getInstance()->PreloadEffect("Sound/hit.wav");
}

ProductionLayer::~ProductionLayer()
{
    removeAllChildren();
}

bool ProductionLayer::isReady()
{
    htmlProduction* page = htmlProduction::getInstance();
    if (page->isLoadSuccess()) {
        return true;
    }
    if (page->isLoadFinish()) {
        page->load(CommonGlobal::getInstance()->m_production_url);
    }
    return false;
}

void ProductionLayer::updateGame(float /*dt*/)
{
    switch (m_step) {
    case STEP_BUILD: {
        m_loader.Load("production", "production1", false, false);
        const ApplicationConfig* config = ApplicationConfig::getInstance();
        zen::Size window = zen::Stage::instance().getDesignAreaSize();
        auto dim = zen::ColorLayer::create({0, 0, 0, 230}, window.width, window.height);
        // Covers the screen wherever the layer itself stands.
        dim->setPosition(0.0f, -getPosition().y);
        addChild(dim, TAG_DIM, TAG_DIM);
        if (auto bar = zen::Sprite::createWithFrameName("bg_vesko_app_advert.png")) {
            // Anchored at its top edge, the bar hangs down from m_cppy + 50; the close button is
            // placed 27.5 below that edge.
            bar->setAnchorPoint({0.5f, 1.0f});
            bar->setPosition(160.0f, config->m_cppy + 50.0f);
            addChild(bar, TAG_BAR, TAG_BAR);
        }
        if (auto close = zen::Sprite::createWithFrameName("btn_advert_close.png")) {
            close->setPosition(160.0f, config->m_cppy + 22.5f);
            zen::log("x = %f y = %f", close->getPosition().x, close->getPosition().y);
            addChild(close, TAG_CLOSE, TAG_CLOSE);
        }
        htmlProduction::getInstance()->setVisible(true);
        m_step = STEP_BUILT;
        break;
    }
    // Touches count only from the update after the build, once both the flag and the step allow
    // them.
    case STEP_BUILT:
        m_step = STEP_OPEN;
        m_touch_enabled = true;
        break;
    default:
        break;
    }
}

void ProductionLayer::onTouchesBegan(const std::vector<zen::Touch*>& touches)
{
    if (!m_touch_enabled) {
        return;
    }
    for (const zen::Touch* touch : touches) {
        if (m_step != STEP_OPEN) {
            continue;
        }
        const zen::Node* close = getChildByTag(TAG_CLOSE);
        if (close != nullptr && close->getWorldBoundingBox().containsPoint(touch->getLocation())) {
            AudioHelper::getInstance()->PlayEffect("Sound/hit.wav", false);
            htmlProduction* page = htmlProduction::getInstance();
            page->setVisible(false);
            page->destroy();
            // Leaving STEP_OPEN makes the loop skip the event's remaining touches, so a second
            // finger on the button can't destroy the page twice.
            m_step = STEP_FINISHED;
        }
    }
}
