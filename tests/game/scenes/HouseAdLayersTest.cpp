// The house-ad layer and the maker's panel over a booted game: what a tap does in each step,
// the close button that ends the house-ad page for the run, and the panel's links.
#include "HouseAdFixture.h"

#include "scenes/DevelopLayer.h"
#include "scenes/ProductionLayer.h"

#include "server/RankingServer.h"

#include "engine/backends/headless/AudioRecorder.h"
#include "engine/backends/sdl/SdlRenderer.h"

namespace {

class HouseAdLayersTest : public HouseAdFixture {
protected:
    static zen::AudioRecorder& audio() { return dynamic_cast<zen::AudioRecorder&>(zen::audioPlayer()); }
    static int hits()
    {
        int n = 0;
        for (const auto& call : audio().calls()) {
            n += call.op == "playEffect" && call.path == "Sound/hit.wav" ? 1 : 0;
        }
        return n;
    }
    zen::Node* root() const { return harness->runningScene()->getChildren().front().get(); }
};

TEST_F(HouseAdLayersTest, TheHouseAdLayerOpensOnItsThirdFrameAndItsCloseEndsThePageForTheRun)
{
    ASSERT_TRUE(createAndLoad(production(), global().m_production_url));
    ASSERT_TRUE(ProductionLayer::isReady());
    auto layer = ProductionLayer::create();
    root()->addChild(layer, 17, 17);
    EXPECT_EQ(layer->getStep(), ProductionLayer::STEP_BUILD);
    const zen::Vec2 close{160.0f, ApplicationConfig::getInstance()->m_cppy + 22.5f};

    // Taps while the layer builds itself (steps 0 and 1) do nothing.
    for (int step : {ProductionLayer::STEP_BUILT, ProductionLayer::STEP_OPEN}) {
        harness->tap(close);
        EXPECT_EQ(layer->getStep(), step);
    }
    EXPECT_EQ(hits(), 0);
    EXPECT_TRUE(layer->isTouchEnabled());
    EXPECT_TRUE(production().isVisible());

    zen::Image frame = zen::renderStage(zen::Stage::instance());
    EXPECT_TRUE(frame.savePng(std::string(settings::kBuildDir) + "/house-ad-layer.png"));
    // The page covers the play area down to the band of 50 design units where the bar and the
    // close button stand; the band itself shows the layer, not the page.
    zen::Color4B page = frame.pixel(320, 20);
    EXPECT_EQ(page.r, 0xf4) << "the page's background at the top";
    zen::Color4B band = frame.pixel(320, 1136 - 50);
    EXPECT_FALSE(band.r == 0xf4 && band.g == 0xf6 && band.b == 0xfb) << "the page reaches into the bar";

    harness->tap(close);
    EXPECT_EQ(layer->getStep(), ProductionLayer::STEP_FINISHED);
    EXPECT_EQ(hits(), 1);
    EXPECT_EQ(production().GetView(), nullptr);
    EXPECT_FALSE(ProductionLayer::isReady());
    EXPECT_TRUE(production().isLoadFinish()) << "nobody waits for a destroyed page";

    // Every later house-ad layer of the run finishes at once.
    auto again = ProductionLayer::create();
    EXPECT_EQ(again->getStep(), ProductionLayer::STEP_FINISHED);
}

TEST_F(HouseAdLayersTest, AFailedHouseAdPageIsRequestedAgainUntilItLoads)
{
    harness->rankingServer()->setFault({zsrv::kHouseAdScreenPath, 2, 0, false, 503, "busy"});
    ASSERT_TRUE(createAndLoad(production(), global().m_production_url));
    ASSERT_FALSE(production().isLoadSuccess());

    // The layer made now finishes at once and asks for the page again.
    auto layer = ProductionLayer::create();
    EXPECT_EQ(layer->getStep(), ProductionLayer::STEP_FINISHED);
    EXPECT_FALSE(production().isLoadFinish());
    ASSERT_TRUE(harness->runUntil([] { return production().isLoadFinish(); }, 10.0));
    EXPECT_FALSE(production().isLoadSuccess()) << "the second fault";

    // isReady does the same, and the third request gets the page.
    EXPECT_FALSE(ProductionLayer::isReady());
    EXPECT_FALSE(production().isLoadFinish());
    ASSERT_TRUE(harness->runUntil([] { return production().isLoadFinish(); }, 10.0));
    EXPECT_TRUE(ProductionLayer::isReady());
}

struct PanelButton {
    const char* name;
    int tag;
    std::string url;
    bool hitSound;
};

TEST_F(HouseAdLayersTest, EachButtonOfTheMakersPanelOpensItsAddressAndCloseFinishes)
{
    auto panel = DevelopLayer::create();
    root()->addChild(panel, 18, 18);
    harness->runFrames(2);
    ASSERT_EQ(panel->getStep(), DevelopLayer::STEP_OPEN);

    // Until the title enables its touch, the panel ignores taps.
    harness->tapNode(panel->getChildByTag(DevelopLayer::TAG_CLOSE));
    EXPECT_EQ(panel->getStep(), DevelopLayer::STEP_OPEN);
    panel->setTouchEnabled(true);

    const PanelButton buttons[] = {
        {"home page", DevelopLayer::TAG_HOME_PAGE, global().m_site_url, false},
        {"other apps", DevelopLayer::TAG_OTHER_APPS, global().m_applist_url, true},
        {"first network", DevelopLayer::TAG_TWITTER, settings::kTwitterUrl, false},
        {"second network", DevelopLayer::TAG_INSTAGRAM, settings::kInstagramUrl, false},
        {"third network", DevelopLayer::TAG_FACEBOOK, settings::kFacebookUrl, false},
    };
    for (const PanelButton& button : buttons) {
        SCOPED_TRACE(button.name);
        opened.clear();
        int before = hits();
        const zen::Node* node = panel->getChildByTag(button.tag);
        ASSERT_NE(node, nullptr);
        harness->tapNode(node);
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0], button.url);
        EXPECT_EQ(hits() - before, button.hitSound ? 1 : 0);
    }
    EXPECT_EQ(global().m_applist_url, std::string(settings::kSiteUrl) + "/applist?app_id=67");

    opened.clear();
    harness->tapNode(panel->getChildByTag(DevelopLayer::TAG_CLOSE));
    EXPECT_EQ(panel->getStep(), DevelopLayer::STEP_FINISHED);
    EXPECT_TRUE(opened.empty());
    // Finished, it opens nothing more.
    harness->tapNode(panel->getChildByTag(DevelopLayer::TAG_HOME_PAGE));
    EXPECT_TRUE(opened.empty());

    zen::Image frame = zen::renderStage(zen::Stage::instance());
    EXPECT_TRUE(frame.savePng(std::string(settings::kBuildDir) + "/makers-panel.png"));
}

} // namespace
