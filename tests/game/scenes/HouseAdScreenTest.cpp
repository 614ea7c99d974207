// The icon strip as a player sees it: the page drawn by the in-process view over the scene, in
// its rect and nowhere else, and a tap on an icon opening that app's store page while the game
// under it hears nothing.
#include "HouseAdFixture.h"

#include "engine/Input.h"
#include "engine/backends/sdl/SdlRenderer.h"

namespace {

class HouseAdScreenTest : public HouseAdFixture {
protected:
    void SetUp() override
    {
        HouseAdFixture::SetUp();
        ASSERT_TRUE(createAndLoad(icon(), global().m_icon_url));
        ASSERT_TRUE(icon().isLoadSuccess());
    }

    // The strip's rect in frame pixels, from the margins the holder placed it by.
    static zen::Rect stripRect()
    {
        const ApplicationConfig* c = ApplicationConfig::getInstance();
        float top =
            static_cast<float>(static_cast<int>(c->m_frame_height - 88.0f * c->m_frame_height / 667.0f));
        return {0.0f, top, c->m_frame_width, c->m_frame_height - top};
    }
};

TEST_F(HouseAdScreenTest, TheIconStripIsDrawnInsideItsRectOnly)
{
    zen::Image hidden = zen::renderStage(zen::Stage::instance());
    icon().setVisible(true);
    harness->runFrames(1);
    zen::Image shown = zen::renderStage(zen::Stage::instance());
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(shown.savePng(std::string(settings::kBuildDir) + "/house-ad-strip.png"));

    zen::Rect strip = stripRect();
    int changedOutside = 0, pageInside = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            zen::Color4B a = hidden.pixel(x, y), b = shown.pixel(x, y);
            bool same = a.r == b.r && a.g == b.g && a.b == b.b;
            if (strip.containsPoint({x + 0.5f, y + 0.5f})) {
                pageInside += same ? 0 : 1;
            } else {
                changedOutside += same ? 0 : 1;
            }
        }
    }
    EXPECT_EQ(changedOutside, 0) << "the page spilled out of its rect";
    EXPECT_GT(pageInside, strip.size.width * strip.size.height * 0.9f) << "the page does not fill its rect";

    // The strip's own background at its top corners, and the first icon's green (Pebble Drop)
    // in the first fifth of the strip.
    zen::Color4B corner = shown.pixel(2, static_cast<int>(strip.getMinY()) + 2);
    EXPECT_EQ(corner.r, 0x1f);
    EXPECT_EQ(corner.g, 0x2a);
    EXPECT_EQ(corner.b, 0x44);
    int green = 0;
    for (int y = static_cast<int>(strip.getMinY()); y < static_cast<int>(strip.getMaxY()); ++y) {
        for (int x = 0; x < shown.width() / 5; ++x) {
            zen::Color4B p = shown.pixel(x, y);
            green += p.r == 0x27 && p.g == 0xae && p.b == 0x60 ? 1 : 0;
        }
    }
    EXPECT_GT(green, 400) << "no Pebble Drop icon in the first slot";
}

TEST_F(HouseAdScreenTest, ATapOnAnIconOpensItsStorePageAndTheGameHearsNothing)
{
    int heard = 0;
    auto listener = zen::TouchListener::create();
    listener->onTouchStart = [&](const std::vector<zen::Touch*>&, zen::InputEvent&) { ++heard; };
    listener->onTouchEnd = [&](const std::vector<zen::Touch*>&, zen::InputEvent&) { ++heard; };
    harness->runningScene()->addTouchListener(listener);

    icon().setVisible(true);
    harness->runFrames(1);
    zen::Rect strip = stripRect();
    zen::Vec2 firstIcon{strip.size.width / 10.0f, strip.getMinY() + strip.size.height * 0.35f};
    harness->platform().tap(firstIcon, zen::HeadlessPlatform::Units::FramePixels);
    harness->runFrames(1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "https://zindrel.example/store/pebble-drop");
    EXPECT_EQ(heard, 0);

    // Above the strip the game hears the tap and nothing is opened; with the strip hidden, the
    // same point reaches the game too.
    harness->platform().tap({strip.size.width / 2.0f, strip.getMinY() - 20.0f},
                            zen::HeadlessPlatform::Units::FramePixels);
    harness->runFrames(1);
    EXPECT_EQ(heard, 2);
    icon().setVisible(false);
    harness->platform().tap(firstIcon, zen::HeadlessPlatform::Units::FramePixels);
    harness->runFrames(1);
    EXPECT_EQ(heard, 4);
    EXPECT_EQ(opened.size(), 1u);
}

} // namespace
