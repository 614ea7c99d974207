// The title: its layout, the arrival decisions, the touch rules, the menu, the panels and the
// ways out.
#include "TitleFixture.h"

#include "support/RenderCheck.h"

#include "app/ApplicationConfig.h"

#include "engine/Sprite.h"

namespace {

using titletest::TitleTest;

float layoutY(float d)
{
    return ApplicationConfig::getInstance()->LayoutY(d);
}

// A point of a flat button's face clear of its caption: below the caption, above the shadow.
zen::Vec2 faceOf(const zen::Node* button)
{
    const zen::Rect box = button->getWorldBoundingBox();
    return {box.getMidX(), box.getMidY() - 0.32f * box.size.height};
}

TEST_F(TitleTest, SettledTitleStandsAtItsLayout)
{
    TitleScene* title = settle();
    ASSERT_NE(title, nullptr);
    struct Case {
        int tag;
        float x, d;
        bool visible;
    };
    const Case cases[] = {
        {TitleScene::TAG_BG_UPPER, 160, 78, true},    {TitleScene::TAG_BG_LOWER, 160, 407, true},
        {TitleScene::TAG_SOUND, 182, 474, false},     {TitleScene::TAG_TUTORIAL, 132, 474, false},
        {TitleScene::TAG_REVIEW, 82, 474, false},     {TitleScene::TAG_SHARE, 32, 474, false},
        {TitleScene::TAG_GAME_START, 160, 353, true}, {TitleScene::TAG_RANKING, 160, 421, true},
        {TitleScene::TAG_DEVELOP, 276, 524, true},    {TitleScene::TAG_MENU, 51, 521, true},
        {TitleScene::TAG_LOADING, 160, 383, false},   {TitleScene::TAG_STATUS, 160, 383, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        zen::Node* node = title->getChildByTag(c.tag);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->getZOrder(), c.tag);
        EXPECT_FLOAT_EQ(node->getPositionX(), c.x);
        EXPECT_FLOAT_EQ(node->getPositionY(), layoutY(c.d));
        EXPECT_EQ(node->isVisible(), c.visible);
    }
    EXPECT_FALSE(title->getChildByTag(TitleScene::TAG_DIM)->isVisible());
    EXPECT_EQ(title->getChildByTag(TitleScene::TAG_CONSENT), nullptr) << "not in the European Economic Area";
    EXPECT_EQ(title->getChildByTag(TitleScene::TAG_PROGRESS), nullptr);
    EXPECT_FLOAT_EQ(title->getChildByTag(TitleScene::TAG_BG_UPPER)->getScale(), 1.2515f);
    EXPECT_EQ(title->getTag(), TitleScene::kSceneTag);
    EXPECT_EQ(title->getZOrder(), TitleScene::kSceneTag);
    EXPECT_EQ(host.interstitialLoads, 1) << "every title asks for an interstitial";
    EXPECT_EQ(recorder()->musicPath(), "Sound/title_bgm.mp3");
    EXPECT_TRUE(recorder()->musicLoops());

    const zen::Image image = frame("title_settled");
    struct Colour {
        int tag;
        zen::Color4B colour;
    };
    const Colour colours[] = {
        {TitleScene::TAG_GAME_START, {0x27, 0xae, 0x60, 255}},
        {TitleScene::TAG_RANKING, {0xf2, 0x99, 0x4a, 255}},
        {TitleScene::TAG_DEVELOP, {0x6c, 0x75, 0x7d, 255}},
        {TitleScene::TAG_MENU, {0x2d, 0x9c, 0xdb, 255}},
    };
    for (const Colour& c : colours) {
        SCOPED_TRACE(c.tag);
        // The sheets are stored at four bits a channel: up to 16 off.
        EXPECT_TRUE(testsupport::colorNear(
            testsupport::pixelAtDesign(image, faceOf(title->getChildByTag(c.tag))), c.colour, 16));
    }
    // The menu is closed: nothing of the sound button at its slot.
    EXPECT_FALSE(testsupport::colorNear(testsupport::pixelAtDesign(image, {182, layoutY(474)}),
                                        {0x2d, 0x9c, 0xdb, 255}, 40));
}

} // namespace
