// The ranking scene over the frame loop, against the reference service.
#include "RankingSceneFixture.h"

namespace {

using RS = RankingScene;

class RankingSceneTest : public RankingSceneFixture {};

template <typename T> T* child(zen::Node* parent, int tag)
{
    return parent->getChildByTag<T>(tag);
}

float layoutY(float d)
{
    return ApplicationConfig::getInstance()->LayoutY(d);
}

TEST_F(RankingSceneTest, AKnownRankShowsRankEntrantsAndBestTimeAtTheirScales)
{
    struct Case {
        int64_t rank;
        float rankScale;
        int64_t score;
        const char* scoreText;
        float scoreScale;
        int64_t entrants;
        float prefixX;
    };
    const Case cases[] = {
        {1, 0.9f, 999, "0.999", 0.9f, 7, 209},
        {999, 0.9f, 12345, "12.345", 0.833f, 1000, 173},
        {1000, 0.8f, 1000, "1.000", 0.833f, 250, 185},
        {99999, 0.8f, 999999, "999.999", 0.833f, 99999, 161},
        {100000, 0.6f, 1000000, "1000.000", 0.683f, 100000, 149},
        {9999999, 0.6f, 5, "0.005", 0.9f, 9999999, 137},
        {10000000, 0.583f, 99999, "99.999", 0.833f, 10000000, 125},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rank);
        DB_Player::getInstance()->SetPlayerRanking(c.rank, c.score, c.entrants, kMain);
        zen::Ptr<RS> layer = RS::create();

        auto* rank = child<zen::BitmapLabel>(layer, RS::TAG_RANK);
        ASSERT_NE(rank, nullptr);
        EXPECT_EQ(rank->getString(), std::to_string(c.rank));
        EXPECT_FLOAT_EQ(rank->getScale(), c.rankScale);
        EXPECT_TRUE(rank->isVisible());

        auto* best = child<zen::BitmapLabel>(layer, RS::TAG_BEST_SCORE);
        ASSERT_NE(best, nullptr);
        EXPECT_EQ(best->getString(), c.scoreText);
        EXPECT_FLOAT_EQ(best->getScale(), c.scoreScale);
        EXPECT_TRUE(best->isVisible());

        auto* count = child<zen::SystemLabel>(layer, RS::TAG_MEMBER_COUNT);
        ASSERT_NE(count, nullptr);
        EXPECT_EQ(count->getString(), std::to_string(c.entrants));
        EXPECT_TRUE(count->isVisible());
        zen::Node* prefix = layer->getChildByTag(RS::TAG_MEMBER_PREFIX);
        ASSERT_NE(prefix, nullptr);
        EXPECT_FLOAT_EQ(prefix->getPositionX(), c.prefixX);
        EXPECT_FLOAT_EQ(prefix->getPositionY(), layoutY(407));
        EXPECT_TRUE(prefix->isVisible());
        EXPECT_TRUE(layer->getChildByTag(RS::TAG_MEMBER_SUFFIX)->isVisible());

        EXPECT_FALSE(layer->getChildByTag(RS::TAG_NO_RANK)->isVisible());
        for (int button : {RS::TAG_BTN_TOP100, RS::TAG_BTN_MY}) {
            EXPECT_EQ(layer->getChildByTag(button)->getColor(), zen::Color3B::WHITE);
        }
    }
}

TEST_F(RankingSceneTest, AKnownRankWithoutAnEntrantCountShowsNoCount)
{
    DB_Player::getInstance()->SetPlayerRanking(12, 15000, 0, kMain);
    zen::Ptr<RS> layer = RS::create();
    EXPECT_NE(layer->getChildByTag(RS::TAG_RANK), nullptr);
    EXPECT_EQ(layer->getChildByTag(RS::TAG_MEMBER_COUNT), nullptr);
    EXPECT_EQ(layer->getChildByTag(RS::TAG_MEMBER_PREFIX), nullptr);
    EXPECT_FALSE(layer->getChildByTag(RS::TAG_MEMBER_SUFFIX)->isVisible());
}

TEST_F(RankingSceneTest, AnUnknownRankShowsTheStoredBestAndGreyButtonsThatIgnoreTouches)
{
    DataRankingManager::getInstance()->getData(kMain).score = 54321;
    DB_Player::getInstance()->SetPlayerName("Ann");
    RS* layer = open();
    ASSERT_NE(layer, nullptr);

    EXPECT_EQ(child<zen::SystemLabel>(layer, RS::TAG_NAME)->getString(), "Ann");
    EXPECT_EQ(child<zen::BitmapLabel>(layer, RS::TAG_BEST_SCORE)->getString(), "54.321");
    EXPECT_EQ(layer->getChildByTag(RS::TAG_RANK), nullptr);
    EXPECT_EQ(layer->getChildByTag(RS::TAG_MEMBER_COUNT), nullptr);
    EXPECT_TRUE(layer->getChildByTag(RS::TAG_NO_RANK)->isVisible());
    EXPECT_FALSE(layer->getChildByTag(RS::TAG_MEMBER_SUFFIX)->isVisible());
    for (int button : {RS::TAG_BTN_TOP100, RS::TAG_BTN_MY}) {
        SCOPED_TRACE(button);
        EXPECT_EQ(layer->getChildByTag(button)->getColor(), (zen::Color3B{40, 40, 40}));
        game->tapNode(layer->getChildByTag(button));
        game->runFrames(2);
        EXPECT_EQ(layer->GetStep(), RS::STEP_IDLE);
    }
    EXPECT_EQ(hits(), 0);
    drawFrame("own_unknown");
}

} // namespace
