/*
 * Checks small pieces of shared state: the colour looked up for a scene, the fixed ranking list,
 * the start values and addresses of CommonGlobal, the create-on-first-use base class, and the
 * filter that spots a repeated tap. Tables of cases drive several of the tests. The tap filter
 * remembers the tap before, so the result of a call depends on the calls made earlier on the same
 * object, and the tests build a new filter where a case must start without history.
 */
#include "app/CommonGlobal.h"
#include "app/GameData.h"
#include "app/RankingData.h"
#include "app/Singleton.h"
#include "app/TouchUtil.h"

#include "engine/Log.h"

#include <zindrel/Settings.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// The scene is kept as a plain int and cast at the call, so that 9, 1000 and -1 can be passed too;
// such ids must give opaque white.
TEST(GameData, SceneColoursWithWhiteForUnknownScenes)
{
    struct Case {
        int scene;
        zen::Color4B colour;
    } cases[] = {
        {GameData::SCENE_LOGO, {255, 255, 255, 255}},
        {GameData::SCENE_REGISTER, {0, 0, 0, 255}},
        {GameData::SCENE_TITLE, {0, 0, 0, 255}},
        {GameData::SCENE_DEVELOP, {204, 255, 204, 255}},
        {GameData::SCENE_HOWTO, {0, 0, 0, 255}},
        {GameData::SCENE_GAME, {0, 0, 0, 255}},
        {GameData::SCENE_RESULT, {0, 0, 0, 255}},
        {GameData::SCENE_INFORMATION, {0, 0, 0, 255}},
        {GameData::SCENE_RANKING, {0, 0, 0, 255}},
        {9, {255, 255, 255, 255}},
        {1000, {255, 255, 255, 255}},
        {-1, {255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        // Kinds 0 and 3 must give the same colour for a scene.
        for (int kind : {0, 3}) {
            EXPECT_EQ(GameData::GetSceneColor(kind, static_cast<GameData::GAME_SCENE>(c.scene)), c.colour)
                << "scene " << c.scene << " kind " << kind;
        }
    }
}

TEST(RankingData, OneRankingOfKindZeroModeZeroForEveryKind)
{
    for (int kind : {0, 1, 42}) {
        EXPECT_EQ(RankingData::GetInfo(kind), (std::vector<std::pair<int, int>>{{0, 0}}));
        EXPECT_EQ(RankingData::GetRankingKindList(kind), (std::vector<int>{0}));
    }
}

TEST(CommonGlobal, InitialValuesAndAddresses)
{
    CommonGlobal global;
    const std::string ad = settings::kHouseAdUrl;
    const std::string site = settings::kSiteUrl;
    EXPECT_EQ(global.m_information_check, 1);
    EXPECT_EQ(global.m_interstitial_count, 1);
    EXPECT_EQ(global.m_production_url, ad + "/api/production/screen2/screen2_index.php?app_id=67");
    EXPECT_EQ(global.m_icon_url, ad + "/api/production/icon/icon_index.php?app_id=67");
    EXPECT_EQ(global.m_site_url, site + "?app_id=67");
    EXPECT_EQ(global.m_applist_url, site + "/applist?app_id=67");
}

// Counts constructor runs. The counter belongs to the class and not to an object, so it can be
// read before the first instance exists.
struct Tracked : Singleton<Tracked> {
    Tracked() { ++constructed; }
    static inline int constructed = 0;
};

TEST(Singleton, OneInstanceCreatedOnFirstUse)
{
    // Must come before the first getInstance call, since the counter is not reset: it proves that
    // the instance is not made at program start.
    EXPECT_EQ(Tracked::constructed, 0);
    Tracked* a = Tracked::getInstance();
    Tracked* b = Tracked::getInstance();
    EXPECT_EQ(a, b);
    EXPECT_EQ(Tracked::constructed, 1);
}

TEST(TouchUtil, RepeatsAreSameIdSamePlaceWithin59Ms)
{
    struct Case {
        const char* name;
        int64_t dt;
        // The limit is on distance, not on each axis: {6, 7.9} is about 9.92 units long and still
        // a repeat, while {6, 8} is exactly 10 and is not.
        zen::Vec2 offset;
        int id;
        bool repeat;
    } cases[] = {
        {"59 ms apart", 59, {0, 0}, 3, true},
        {"60 ms apart", 60, {0, 0}, 3, false},
        {"at once", 0, {0, 0}, 3, true},
        {"just under 10 units", 10, {6, 7.9f}, 3, true},
        {"10 units apart", 10, {6, 8}, 3, false},
        {"another finger", 10, {0, 0}, 4, false},
        {"clock stepped back", -5, {0, 0}, 3, false},
    };
    for (const Case& c : cases) {
        TouchUtil filter;
        zen::Vec2 p{100, 200};
        EXPECT_FALSE(filter.CheckMissTapAt(1'000'000, p, 3)) << c.name;
        // Opened after the first tap, so the log holds what the second call wrote and nothing from
        // the first.
        zen::LogCapture log;
        EXPECT_EQ(filter.CheckMissTapAt(1'000'000 + c.dt, p + c.offset, c.id), c.repeat) << c.name;
        EXPECT_EQ(log.contains("miss tap!!!!!!!!!!!!!!"), c.repeat) << c.name;
    }
}

TEST(TouchUtil, FirstTapIsNeverARepeatAndEachTapBecomesTheReference)
{
    // A fresh filter's reference is time 0 at the origin with touch id -1, an id no finger
    // has: so a first tap is no repeat even at that very time and place, whatever its finger.
    struct FirstTap {
        int64_t at;
        zen::Vec2 point;
        int id;
    } firstTaps[] = {{0, {0, 0}, 0}, {0, {0, 0}, 1}, {59, {6, 7.9f}, 0}, {30, {1, 1}, 9}};
    for (const FirstTap& tap : firstTaps) {
        // The tap at 59 ms and {6, 7.9} is within both limits of the starting reference, so the id
        // alone keeps it from being a repeat.
        TouchUtil fresh;
        EXPECT_FALSE(fresh.CheckMissTapAt(tap.at, tap.point, tap.id)) << "id " << tap.id << " at " << tap.at;
    }
    // Only the reference's own id would match it.
    EXPECT_TRUE(TouchUtil().CheckMissTapAt(0, {0, 0}, -1));

    TouchUtil chain;
    EXPECT_FALSE(chain.CheckMissTapAt(1000, {0, 0}, 1));
    EXPECT_TRUE(chain.CheckMissTapAt(1050, {0, 0}, 1));
    // 100 ms after the first, but 50 after the repeat, which is now the reference.
    EXPECT_TRUE(chain.CheckMissTapAt(1100, {0, 0}, 1));
    // The reference is now the tap at 1100, so the gap is 100 ms and the chain ends.
    EXPECT_FALSE(chain.CheckMissTapAt(1200, {0, 0}, 1));

    // Through the real clock: two calls in a row with the same finger are a repeat.
    TouchUtil live;
    EXPECT_FALSE(live.CheckMissTap({5, 5}, 2));
    EXPECT_TRUE(live.CheckMissTap({5, 5}, 2));
}

} // namespace
