/*
 * Shows the sound panel, where the music and effect volumes are changed in whole levels from 0 to
 * kMaxLevel. init turns the stored volumes into levels, and updateGame builds the children on its
 * first call and opens the panel on the second. A volume button changes the level, its label and
 * the live volume in AudioHelper, but the stored record is written only by the back button, which
 * also sets STEP_FINISHED. The layer doesn't remove itself.
 */
#include "scenes/SoundLayer.h"

#include "app/SceneRoot.h"
#include "data/DataSystemManager.h"
#include "platform/CommonDispatcher.h"
#include "resources/AudioHelper.h"
#include "resources/FontNames.h"
#include "resources/SoundNames.h"

#include "engine/Action.h"
#include "engine/Label.h"
#include "engine/Sprite.h"
#include "engine/Stage.h"

#include <zindrel/Settings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace {

constexpr float kPanelScale = 1.25f;
constexpr uint8_t kBackdropOpacity = 230;

// Maps level 0 to 0.0 and kMaxLevel to 1.0. The casts matter: integer division would give 0 for
// every level below the maximum.
float volumeOf(int level)
{
    return static_cast<float>(level) / static_cast<float>(SoundLayer::kMaxLevel);
}

bool hits(const zen::Node* node, const zen::Touch* touch)
{
    // A child that was never added, because its frame or font was missing, counts as not hit.
    return node != nullptr && node->getWorldBoundingBox().containsPoint(touch->getLocation());
}

} // namespace

zen::Ptr<SoundLayer> SoundLayer::create()
{
    zen::Ptr<SoundLayer> layer = zen::make<SoundLayer>();
    layer->init();
    return layer;
}

SoundLayer::SoundLayer() = default;

SoundLayer::~SoundLayer()
{
    removeAllChildren();
}

int SoundLayer::LevelOf(float volume)
{
    // A record edited by hand may hold anything; a level outside the panel's range would stick.
    if (!std::isfinite(volume)) {
        return kMaxLevel;
    }
    const float level = volume * static_cast<float>(kMaxLevel);
    // The clamp comes before the cast because a float beyond the range of int can't be converted
    // either. The cast drops the fraction: were kMaxLevel 10, a volume of 0.55 would give level 5
    // and 1.7 would give 10.
    return static_cast<int>(std::clamp(level, 0.0f, static_cast<float>(kMaxLevel)));
}

bool SoundLayer::init()
{
    const DataSystem& record = DataSystemManager::getInstance()->getData();
    m_bgm_level = LevelOf(record.bgmVolume);
    m_se_level = LevelOf(record.seVolume);
    schedule([this](float dt) { updateGame(dt); }, "updateGame");
    AddTouchesBegan(*this, [this](const std::vector<zen::Touch*>& t) { onTouchesBegan(t); });
    // While this is false, onTouchesBegan ignores everything, whatever the step.
    m_touch_enabled = false;
    m_step = STEP_BUILD;
    return true;
}

void SoundLayer::updateGame(float /*dt*/)
{
    switch (m_step) {
    case STEP_BUILD:
        build();
        m_step = STEP_BUILT;
        break;
    case STEP_BUILT:
        m_step = STEP_OPEN;
        break;
    default:
        break;
    }
}

void SoundLayer::build()
{
    m_texture_loader.Load("common", "common1", false, false);
    m_texture_loader.Load("sound", "sound1", false, false);

    const zen::Size window = zen::Stage::instance().getDesignAreaSize();
    const float middle = window.height / 2;

    // Starts fully transparent and fades to 230 of 255 in 0.3 s; the back button fades it out
    // again in 0.1 s.
    zen::Ptr<zen::ColorLayer> backdrop = zen::ColorLayer::create({0, 0, 0, 0}, window.width, window.height);
    backdrop->runAction(zen::FadeTo::create(0.3, kBackdropOpacity));
    addChild(backdrop, TAG_BACKDROP, TAG_BACKDROP);

    auto addSprite = [this](const char* frame, float x, float y, int tag) {
        zen::Ptr<zen::Sprite> sprite = zen::Sprite::createWithFrameName(frame);
        if (!sprite) {
            return static_cast<zen::Sprite*>(nullptr);
        }
        sprite->setPosition(x, y);
        addChild(sprite, tag, tag);
        return sprite.get();
    };
    if (zen::Sprite* panel = addSprite("bg_sound.png", 160, middle, TAG_PANEL)) {
        panel->setScale(kPanelScale);
    }
    addSprite("btn_soundup.png", 260, middle + 45, TAG_SE_UP);
    addSprite("btn_sounddown.png", 60, middle + 45, TAG_SE_DOWN);
    addSprite("btn_soundup.png", 260, middle - 90, TAG_BGM_UP);
    addSprite("btn_sounddown.png", 60, middle - 90, TAG_BGM_DOWN);
    addSprite("btn_back.png", 160, middle - 166, TAG_BACK);
    addSprite("btn_privacy_sound.png", 52, middle - 173, TAG_PRIVACY);

    // The labels start empty and get their text from showLevel below, as they do after each press.
    // Each sits one unit higher than its buttons: 46 against 45, and -89 against -90.
    for (auto [tag, y] : {std::pair{TAG_SE_LEVEL, middle + 46}, std::pair{TAG_BGM_LEVEL, middle - 89}}) {
        zen::Ptr<zen::BitmapLabel> label = zen::BitmapLabel::create("", fonts::kScore);
        if (!label) {
            continue;
        }
        label->setScale(kPanelScale);
        label->setColor(zen::Color3B::WHITE);
        label->setPosition(160, y);
        addChild(label, tag, tag);
    }
    showLevel(TAG_SE_LEVEL, m_se_level);
    showLevel(TAG_BGM_LEVEL, m_bgm_level);

    AudioHelper::getInstance()->PreloadEffect(sounds::kHit);
}

void SoundLayer::showLevel(int tag, int level)
{
    auto* label = getChildByTag<zen::BitmapLabel>(tag);
    if (label == nullptr) {
        return;
    }
    // Sixteen bytes hold any 32-bit int: -2147483648 needs eleven characters and the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", level);
    label->setString(text);
}

void SoundLayer::onTouchesBegan(const std::vector<zen::Touch*>& touches)
{
    if (!isVisible() || !m_touch_enabled) {
        return;
    }
    AudioHelper* audio = AudioHelper::getInstance();
    for (const zen::Touch* touch : touches) {
        if (hits(getChildByTag(TAG_BACK), touch)) {
            m_step = STEP_FINISHED;
            DataSystemManager* system = DataSystemManager::getInstance();
            // Both levels go into the record before Save writes it. The return below drops the
            // event's remaining touches, so none of them can change a level just after it was
            // saved.
            system->getData().bgmVolume = volumeOf(m_bgm_level);
            system->getData().seVolume = volumeOf(m_se_level);
            system->Save();
            if (zen::Node* backdrop = getChildByTag(TAG_BACKDROP)) {
                backdrop->runAction(zen::FadeTo::create(0.1, 0));
            }
            audio->PlayEffect(sounds::kHit, false);
            return;
        }
        // The music buttons play nothing (the music itself answers) and leave the event to the
        // other touches; the effect buttons answer with the effect at its new volume.
        if (hits(getChildByTag(TAG_BGM_UP), touch)) {
            // At kMaxLevel a press only sets the same volume again. With no return in this branch,
            // two fingers on the button in one event raise the level by two.
            m_bgm_level = std::min(m_bgm_level + 1, kMaxLevel);
            showLevel(TAG_BGM_LEVEL, m_bgm_level);
            audio->SetVolumeBGM(volumeOf(m_bgm_level));
        } else if (hits(getChildByTag(TAG_BGM_DOWN), touch)) {
            m_bgm_level = std::max(m_bgm_level - 1, 0);
            showLevel(TAG_BGM_LEVEL, m_bgm_level);
            audio->SetVolumeBGM(volumeOf(m_bgm_level));
        } else if (hits(getChildByTag(TAG_SE_DOWN), touch)) {
            m_se_level = std::max(m_se_level - 1, 0);
            showLevel(TAG_SE_LEVEL, m_se_level);
            audio->SetVolumeSE(volumeOf(m_se_level));
            audio->PlayEffect(sounds::kHit, false);
            return;
        } else if (hits(getChildByTag(TAG_SE_UP), touch)) {
            m_se_level = std::min(m_se_level + 1, kMaxLevel);
            showLevel(TAG_SE_LEVEL, m_se_level);
            audio->SetVolumeSE(volumeOf(m_se_level));
            audio->PlayEffect(sounds::kHit, false);
            return;
        } else if (hits(getChildByTag(TAG_PRIVACY), touch)) {
            // Opens the policy and leaves the panel up, with the levels chosen so far still
            // unsaved.
            CommonDispatcher::getInstance()->UrlOpen(settings::kPrivacyUrl);
            return;
        }
    }
}
