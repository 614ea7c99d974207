// The house ads on the title, as a player meets them: the full-screen page on the first arrival,
// its close button, then the icon strip under the title; and no house-ad page again in the run.
#include "HouseAdFixture.h"

#include "scenes/ProductionLayer.h"
#include "scenes/TitleScene.h"

#include "engine/Transition.h"
#include "engine/backends/sdl/SdlRenderer.h"

namespace {

class HouseAdTitleTest : public HouseAdFixture {
protected:
    TitleScene* arrive()
    {
        zen::Stage::instance().replaceScene(TitleScene::scene());
        harness->runFrames(1);
        zen::Scene* scene = zen::Stage::instance().getRunningScene();
        return scene ? scene->getChildByTag<TitleScene>(TitleScene::kSceneTag) : nullptr;
    }
    static void save(const zen::Image& image, const char* name)
    {
        EXPECT_TRUE(image.savePng(std::string(settings::kBuildDir) + "/" + name));
    }
};

TEST_F(HouseAdTitleTest, TheHouseAdPageShowsOnceThenTheStripStandsUnderTheTitle)
{
    ASSERT_TRUE(createAndLoad(production(), global().m_production_url));
    ASSERT_TRUE(createAndLoad(icon(), global().m_icon_url));
    TitleScene::m_production_count = 0;

    TitleScene* title = arrive();
    ASSERT_NE(title, nullptr);
    ASSERT_TRUE(harness->runUntil([&] { return title->getChildByTag(TitleScene::TAG_PRODUCTION) != nullptr; }, 2.0));
    auto* layer = title->getChildByTag<ProductionLayer>(TitleScene::TAG_PRODUCTION);
    ASSERT_TRUE(harness->runUntil([&] { return layer->getStep() == ProductionLayer::STEP_OPEN; }, 2.0));
    EXPECT_TRUE(production().isVisible());
    EXPECT_FALSE(icon().isVisible()) << "the strip waits for the house-ad page to close";
    save(zen::renderStage(zen::Stage::instance()), "title-house-ad.png");

    harness->tapNode(layer->getChildByTag(ProductionLayer::TAG_CLOSE));
    EXPECT_EQ(production().GetView(), nullptr);
    ASSERT_TRUE(harness->runUntil([&] { return title->getStep() == TitleScene::STEP_IDLE && icon().isVisible(); }, 5.0));
    EXPECT_EQ(title->getChildByTag(TitleScene::TAG_PRODUCTION), nullptr);
    EXPECT_EQ(title->getChildByTag(TitleScene::TAG_AD_PLACEHOLDER), nullptr);
    zen::Image shown = zen::renderStage(zen::Stage::instance());
    save(shown, "title-strip.png");
    // The strip's own background, at the bottom left of the frame.
    zen::Color4B strip = shown.pixel(2, 1136 - 140);
    EXPECT_EQ(strip.r, 0x1f);
    EXPECT_EQ(strip.g, 0x2a);
    EXPECT_EQ(strip.b, 0x44);

    // Back at the title later in the run, even with the house-ad count reset, no page comes.
    TitleScene::m_production_count = 0;
    title = arrive();
    ASSERT_NE(title, nullptr);
    ASSERT_TRUE(harness->runUntil([&] { return title->getStep() == TitleScene::STEP_IDLE; }, 5.0));
    EXPECT_EQ(title->getChildByTag(TitleScene::TAG_PRODUCTION), nullptr);
    EXPECT_FALSE(ProductionLayer::isReady());
}

} // namespace
