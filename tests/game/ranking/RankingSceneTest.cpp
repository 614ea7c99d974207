// The ranking scene over the frame loop, against the reference service.
#include "RankingSceneFixture.h"

#include "support/RenderCheck.h"

#include "game/scenes/RecordingWebView.h"

#include "app/CommonGlobal.h"
#include "scenes/TitleScene.h"
#include "scenes/htmlIcon.h"

#include "engine/Transition.h"

#include <ctime>
#include <mutex>
#include <vector>

namespace {

using RS = RankingScene;

// Covers the ranking scene in three groups that share the booted game of RankingSceneFixture: this
// one looks at the scene itself, RankingFetchTest drives button, request and sliding panel against
// the reference service, and RankingListTest builds the list panel directly from filled caches.
// Data reaches the screen through the DB_ singletons, so a test fills them, or the service's
// store, before it creates the scene or panel that reads them. Scene steps and the panel's
// IsActive tell a test when it may look or tap.
class RankingSceneTest : public RankingSceneFixture {};

// The tag lookup with a cast to T. Callers that cannot be sure of the node check for null before
// using it.
template <typename T> T* child(zen::Node* parent, int tag)
{
    return parent->getChildByTag<T>(tag);
}

float layoutY(float d)
{
    // Expected heights go through the same configuration as the game, so 407 in the test below is
    // a layout value and not a final position.
    return ApplicationConfig::getInstance()->LayoutY(d);
}

TEST_F(RankingSceneTest, AKnownRankShowsRankEntrantsAndBestTimeAtTheirScales)
{
    // The rows sit at the edges of the size steps. The rank's scale is 0.9 up to 999, 0.8 from
    // 1000, 0.6 from 100000 and 0.583 from 10000000. The best time's scale follows its value, not
    // its text length: 999 and 1000 both give five characters, but 0.9 and 0.833. The prefix moves
    // 12 units left for each digit of the entrant count, x = 221 - 12 * digits, so 7 gives 209 and
    // 1000 gives 173.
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
        // The standing must be set before create, because the labels are checked on the new layer
        // without running a frame.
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

        // This node exists in either case and is merely hidden, unlike the rank label, which is
        // not created when the rank is unknown.
        EXPECT_FALSE(layer->getChildByTag(RS::TAG_NO_RANK)->isVisible());
        for (int button : {RS::TAG_BTN_TOP100, RS::TAG_BTN_MY}) {
            // White is the untinted colour, the sign of a usable button; the unknown-rank test
            // expects dark grey instead.
            EXPECT_EQ(layer->getChildByTag(button)->getColor(), zen::Color3B::WHITE);
        }
    }
}

TEST_F(RankingSceneTest, AKnownRankWithoutAnEntrantCountShowsNoCount)
{
    // An entrant count of 0 stands for an unknown one: the count and its prefix are not created,
    // while the suffix is there but hidden.
    DB_Player::getInstance()->SetPlayerRanking(12, 15000, 0, kMain);
    zen::Ptr<RS> layer = RS::create();
    EXPECT_NE(layer->getChildByTag(RS::TAG_RANK), nullptr);
    EXPECT_EQ(layer->getChildByTag(RS::TAG_MEMBER_COUNT), nullptr);
    EXPECT_EQ(layer->getChildByTag(RS::TAG_MEMBER_PREFIX), nullptr);
    EXPECT_FALSE(layer->getChildByTag(RS::TAG_MEMBER_SUFFIX)->isVisible());
}

TEST_F(RankingSceneTest, AnUnknownRankShowsTheStoredBestAndGreyButtonsThatIgnoreTouches)
{
    // No standing is set here, so the best time has to come from the stored record: 54321 ms is
    // shown as 54.321.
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
        // A grey button must swallow the tap altogether: the step stays idle and, as checked after
        // the loop, no hit sound is played.
        game->tapNode(layer->getChildByTag(button));
        game->runFrames(2);
        EXPECT_EQ(layer->GetStep(), RS::STEP_IDLE);
    }
    EXPECT_EQ(hits(), 0);
    frame("own_unknown");
}

// The own-data labels are drawn in black, so what lies beside each of them must be light.
TEST_F(RankingSceneTest, TheBlackLabelsStandOnLightGround)
{
    DB_Player::getInstance()->SetPlayerName("Ann");
    DB_Player::getInstance()->SetPlayerRanking(12, 15000, 31, kMain);
    RS* layer = open();
    ASSERT_NE(layer, nullptr);
    const zen::Image shot = frame("own_data");
    // Weighted brightness on the 0 to 255 scale of the channels; green counts most, as it does to
    // the eye.
    auto luminance = [](zen::Color4B c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; };
    for (int tag : {RS::TAG_NAME, RS::TAG_BEST_SCORE, RS::TAG_RANK}) {
        SCOPED_TRACE(tag);
        zen::Node* label = layer->getChildByTag(tag);
        ASSERT_NE(label, nullptr);
        ASSERT_EQ(label->getColor(), zen::Color3B::BLACK);
        const zen::Rect box = label->getWorldBoundingBox();
        // Four units outside the box on either side, so that the sample meets the ground and not a
        // black glyph.
        for (float x : {box.getMinX() - 4, box.getMaxX() + 4}) {
            const zen::Color4B ground = testsupport::pixelAtDesign(shot, {x, box.getMidY()});
            EXPECT_GT(luminance(ground), 150) << int(ground.r) << "," << int(ground.g) << "," << int(ground.b);
        }
    }
}

// The own rank's digits stand inside their light plate at every scale, and nothing bright trails
// the entrant count.
TEST_F(RankingSceneTest, TheOwnRankStaysOnItsPlateAndTheEntrantCountEndsClean)
{
    auto luminance = [](zen::Color4B c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; };
    // One rank from each of the four scale steps: 0.9, 0.8, 0.6 and 0.583.
    for (int64_t rank : {1, 1000, 100000, 10000000}) {
        SCOPED_TRACE(rank);
        DB_Player::getInstance()->SetPlayerName("Ann");
        DB_Player::getInstance()->SetPlayerRanking(rank, 15000, 7, kMain);
        RS* layer = open();
        ASSERT_NE(layer, nullptr);
        const zen::Image shot = frame("own_rank_" + std::to_string(rank));
        auto* label = child<zen::BitmapLabel>(layer, RS::TAG_RANK);
        ASSERT_NE(label, nullptr);
        // The digits' ink: the rows of the label's box that hold dark pixels.
        const zen::Rect box = label->getWorldBoundingBox();
        // The start values are swapped on purpose to the far ends; the first dark row replaces
        // both.
        float inkTop = box.getMinY(), inkBottom = box.getMaxY();
        bool ink = false;
        // Scans upwards in half units. The first dark row fixes inkBottom, and each later one
        // moves inkTop: dark rows from 100 to 110 give 100 and 110. The break leaves the inner
        // loop alone, since one dark pixel is enough to count a row.
        for (float y = box.getMinY(); y <= box.getMaxY(); y += 0.5f) {
            for (float x = box.getMinX(); x <= box.getMaxX(); x += 0.5f) {
                if (luminance(testsupport::pixelAtDesign(shot, {x, y})) < 60) {
                    inkBottom = ink ? inkBottom : y;
                    inkTop = y;
                    ink = true;
                    break;
                }
            }
        }
        // Without any ink the two limits would still be the box edges, and the samples below would
        // say nothing about the digits.
        ASSERT_TRUE(ink);
        // Light ground just above and just below the ink, beside the digits.
        for (float y : {inkTop + 2.0f, inkBottom - 2.0f}) {
            const zen::Color4B ground = testsupport::pixelAtDesign(shot, {box.getMinX() - 3, y});
            EXPECT_GT(luminance(ground), 150) << "at " << y << ": " << int(ground.r) << "," << int(ground.g) << ","
                                              << int(ground.b);
        }

        auto* count = child<zen::SystemLabel>(layer, RS::TAG_MEMBER_COUNT);
        ASSERT_NE(count, nullptr);
        const zen::Rect countBox = count->getWorldBoundingBox();
        // Twelve samples, from 2 to 13 units right of the count, must all stay on the dark side of
        // the threshold.
        for (float x = countBox.getMaxX() + 2; x < countBox.getMaxX() + 14; x += 1.0f) {
            const zen::Color4B after = testsupport::pixelAtDesign(shot, {x, countBox.getMidY()});
            EXPECT_LT(luminance(after), 150) << "a bright mark after the count at x " << x;
        }
        // An empty scene takes over for a frame, so the next round does not start with the old
        // ranking layer on stage.
        zen::Stage::instance().runScene(zen::Scene::create());
        game->runFrames(1);
    }
}

// Times of 20000, 20010 and so on, all behind the 12345 ms used for the player, who therefore
// ranks first.
int64_t slowerThanMe(int i)
{
    return 20000 + 10 * i;
}

// Status text, dim layer and loading panel at the moment the fetch has ended and the panel opens.
struct FetchEnd {
    std::string status;
    // Stays true once the dim layer and the progress node have been seen together, even though
    // both are gone by the end.
    bool connectingShown = false;
};

// Adds the way from a tap to an open panel. fetch stops as soon as the panel opens, settled then
// waits for its slide, and watchRequests with requests counts what reached the service in between.
class RankingFetchTest : public RankingSceneFixture {
protected:
    // Taps the button and runs the fetch; notes what the connecting display did on the way.
    FetchEnd fetch(RS* layer, int buttonTag)
    {
        FetchEnd end;
        game->tapNode(layer->getChildByTag(buttonTag));
        // The condition doubles as a probe: it looks at the connecting display each time it is
        // evaluated and ends the run at STEP_LIST_OPEN.
        EXPECT_TRUE(game->runUntil(
            [&] {
                end.connectingShown =
                    end.connectingShown || (layer->getChildByTag(RS::TAG_DIM)->isVisible() &&
                                            layer->getChildByTag(RS::TAG_PROGRESS) != nullptr);
                return layer->GetStep() == RS::STEP_LIST_OPEN;
            },
            30.0));
        // The status has to be read here, because the label is hidden once the panel has slid in.
        end.status = child<zen::SystemLabel>(layer, RS::TAG_STATUS)->getString();
        return end;
    }

    // Runs until the panel has slid in; the panel.
    WorldRankLayer* settled(RS* layer)
    {
        auto* panel = child<WorldRankLayer>(layer, RS::TAG_LIST);
        // Records a missing panel as a failure but still returns null, so a caller checks the
        // result before using it.
        EXPECT_NE(panel, nullptr);
        if (panel != nullptr) {
            EXPECT_TRUE(game->runUntil([&] { return panel->IsActive(); }, 1.0));
        }
        return panel;
    }

    int requests(const char* path)
    {
        // The service's observer appends to the same list, so reading takes the lock as well.
        std::lock_guard lock(m_seenMutex);
        int n = 0;
        for (const std::string& p : m_seen) {
            n += p == path;
        }
        return n;
    }

    void watchRequests()
    {
        // The observer holds a pointer to the fixture and notes paths alone. Players seeded
        // straight into the store send no request and do not show up in the count.
        game->rankingServer()->setRequestObserver([this](const std::string& path, const std::string&) {
            std::lock_guard lock(m_seenMutex);
            m_seen.push_back(path);
        });
    }

    std::mutex m_seenMutex;
    std::vector<std::string> m_seen;
};

TEST_F(RankingFetchTest, ASuccessfulFetchReportsSuccessAndOpensTheFetchedList)
{
    // Thirty slower players and the player's own entry make the 31 rows expected below.
    rankedAmong(30, 12345, slowerThanMe);
    watchRequests();
    RS* layer = open();
    frame("own_known");
    FetchEnd end = fetch(layer, RS::TAG_BTN_TOP100);
    EXPECT_EQ(end.status, "Success");
    EXPECT_TRUE(end.connectingShown);
    // The shared status text held the waiting text from SetUp; by the end of the fetch it has been
    // emptied.
    EXPECT_TRUE(BaseWebAPI::m_status_str.empty());
    EXPECT_EQ(requests(zsrv::kTop100Path), 1);

    WorldRankLayer* panel = settled(layer);
    ASSERT_NE(panel, nullptr);
    // The panel ends its slide at the origin, the same place as the scene's own layer.
    EXPECT_EQ(panel->getPosition(), (zen::Vec2{0, 0}));
    EXPECT_NE(panel->GetScrollView(), nullptr);
    EXPECT_EQ(DB_Ranking::getInstance()->GetRankingNr(kMain), 31);
    // Once in, the connecting display is gone.
    EXPECT_FALSE(layer->getChildByTag(RS::TAG_STATUS)->isVisible());
    EXPECT_EQ(layer->getChildByTag(RS::TAG_PROGRESS), nullptr);
    EXPECT_FALSE(layer->getChildByTag(RS::TAG_DIM)->isVisible());
    EXPECT_FALSE(layer->getChildByTag(RS::TAG_LOADING)->isVisible());

    // The neighbourhood goes the same way, over its own path.
    game->tapNode(panel->getChildByTag(WorldRankLayer::TAG_BACK));
    // The scene's buttons ignore touches until the panel has gone, so the second fetch must wait
    // for the idle step.
    ASSERT_TRUE(game->runUntil([&] { return layer->GetStep() == RS::STEP_IDLE; }, 2.0));
    end = fetch(layer, RS::TAG_BTN_MY);
    EXPECT_EQ(end.status, "Success");
    EXPECT_EQ(requests(zsrv::kMyTop100Path), 1);
    EXPECT_GT(DB_MyRanking::getInstance()->GetRankingNr(kMain), 0);
}

struct FailureCase {
    // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
    // and underscores.
    const char* name;
    // True takes the service down; false leaves it up and lets it answer the top-100 path with
    // status 500.
    bool stopService;
    bool cached;
};

// The fetch helpers come from the first base, the case of the current run from the second through
// GetParam.
class RankingFetchFailureTest : public RankingFetchTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RankingFetchFailureTest, ReportsAnErrorAndOpensWhatTheCacheHolds)
{
    const FailureCase& c = GetParam();
    // A known rank is needed even for a failing fetch, since the buttons are grey and dead without
    // one.
    rankedAmong(3, 12345, slowerThanMe);
    if (c.cached) {
        DB_Ranking& cache = *DB_Ranking::getInstance();
        cache.SetRanking(0, 1, 9000, "Old", kMain);
        cache.SetRanking(1, 2, 9500, "Older", kMain);
        cache.SetLoadRanking(true, kMain);
        // The list counts as loaded but also as stale, so a request really goes out and can fail
        // while there is something to show.
        cache.SetNeedLoadRanking(true, kMain);
    }
    if (c.stopService) {
        game->rankingServer()->stop();
    } else {
        game->rankingServer()->setFault({zsrv::kTop100Path, -1, 0, false, 500, "broken"});
    }
    RS* layer = open();
    FetchEnd end = fetch(layer, RS::TAG_BTN_TOP100);
    // A refused connection and an error answer end in the same text.
    EXPECT_EQ(end.status, "Network Error");
    WorldRankLayer* panel = settled(layer);
    ASSERT_NE(panel, nullptr);
    if (c.cached) {
        // A failed fetch must leave the cached rows alone: the panel still gets its list, and no
        // notice of missing data.
        ASSERT_NE(panel->GetScrollView(), nullptr);
        EXPECT_EQ(panel->getChildByTag(WorldRankLayer::TAG_NO_DATA), nullptr);
        auto* rows =
            dynamic_cast<Top100Layer*>(panel->GetScrollView()->getInnerContainer()->getChildren()[0].get());
        ASSERT_NE(rows, nullptr);
        // Labels are tagged by a base plus the row index, so + 1 is the second cached row.
        EXPECT_EQ(child<zen::SystemLabel>(rows, Top100Layer::TAG_NAME + 1)->getString(), "Older");
    } else {
        // With nothing cached the panel still opens, with the notice in place of a scroll view.
        EXPECT_EQ(panel->GetScrollView(), nullptr);
        EXPECT_NE(panel->getChildByTag(WorldRankLayer::TAG_NO_DATA), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, RankingFetchFailureTest,
                         ::testing::Values(FailureCase{"Answer500EmptyCache", false, false},
                                           FailureCase{"Answer500CachedList", false, true},
                                           FailureCase{"ServiceDownCachedList", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RankingFetchTest, AFreshCacheSendsNothingAndLeavesTheStatusText)
{
    rankedAmong(3, 12345, slowerThanMe);
    DB_Ranking& cache = *DB_Ranking::getInstance();
    cache.SetRanking(0, 1, 9000, "Cached", kMain);
    cache.SetLoadRanking(true, kMain);
    // A list loaded 1000 seconds ago is still fresh, so the fetch ends without asking the service.
    DataRankingManager::getInstance()->getData(kMain).loadTime =
        static_cast<int64_t>(std::time(nullptr)) - 1000;
    watchRequests();
    RS* layer = open();
    FetchEnd end = fetch(layer, RS::TAG_BTN_TOP100);
    // With no request sent, nothing replaces the waiting text that SetUp put there. The shared
    // string is emptied all the same.
    EXPECT_EQ(end.status, "待機中");
    EXPECT_EQ(requests(zsrv::kTop100Path), 0);
    EXPECT_TRUE(BaseWebAPI::m_status_str.empty());
    ASSERT_NE(settled(layer), nullptr);
}

// --- the list panel -----------------------------------------------------------------------------

class RankingListTest : public RankingSceneFixture {
protected:
    void SetUp() override
    {
        // The base must boot the game before sheets can be loaded into it.
        RankingSceneFixture::SetUp();
        // The sheets the scene would hold while its panel is open.
        for (const char* sheet : {"ranking1", "ranking2"}) {
            ASSERT_TRUE(sheets.Load("ranking", sheet, false, false));
        }
    }

    // A member, so that the loader lives as long as the test whose panels draw from the sheets.
    TextureLoadHelper sheets;

    // n rows "p<m>" with ranks from 1 and the player's own row at `own` (-1: none).
    static void fill(DB_Ranking& cache, int n, int own)
    {
        // Freeing first drops the rows of an earlier, longer fill. Row 2, for instance, then gets
        // rank 3, the time 10200 and the name "p2".
        cache.FreeRanking(kMain);
        for (int m = 0; m < n; ++m) {
            cache.SetRanking(m, m + 1, 10000 + 100 * m, "p" + std::to_string(m), kMain);
        }
        cache.SetMyIndex(own, kMain);
        // Set last, once the rows are in, to mark the cache as holding a list.
        cache.SetLoadRanking(true, kMain);
    }

    // Builds the panel on its own, without scene or slide. The caches must be filled beforehand,
    // as the rows are made from them during create.
    static zen::Ptr<WorldRankLayer> panel(int type)
    {
        RankingListInfo info;
        info.type = type;
        return WorldRankLayer::create(info);
    }

    // Null when there is no scroll view or its container does not hold exactly one child. The rows
    // belong to the panel, so the pointer is good only while the caller keeps the panel.
    static Top100Layer* rowsOf(WorldRankLayer* panel)
    {
        zen::ScrollView* view = panel->GetScrollView();
        if (view == nullptr || view->getInnerContainer()->childCount() != 1) {
            return nullptr;
        }
        return dynamic_cast<Top100Layer*>(view->getInnerContainer()->getChildren()[0].get());
    }
};

TEST_F(RankingListTest, ShortListsStartAtTheTopOfTheViewAndLongOnesFillIt)
{
    struct Case {
        int n;
        float layerY;
        float containerHeight;
    };
    // Rows are 33 units high and the view 296. One row leaves 296 - 33 = 263 below it, so the
    // layer is raised by that much to sit at the top. Nine rows need 297, one unit more than the
    // view, and from there the container grows with the list.
    for (const Case c : {Case{1, 263, 296}, Case{9, 0, 297}, Case{100, 0, 3300}}) {
        SCOPED_TRACE(c.n);
        fill(*DB_Ranking::getInstance(), c.n, -1);
        zen::Ptr<WorldRankLayer> list = panel(RankingListInfo::LIST_TOP100);
        zen::ScrollView* view = list->GetScrollView();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->getViewSize(), (zen::Size{314, 296}));
        EXPECT_EQ(view->getInnerContainerSize(), (zen::Size{314, c.containerHeight}));
        EXPECT_FLOAT_EQ(view->getScrollPercent(), 0);
        Top100Layer* rows = rowsOf(list);
        ASSERT_NE(rows, nullptr);
        EXPECT_FLOAT_EQ(rows->getPositionY(), c.layerY);
        EXPECT_FLOAT_EQ(rows->getContentSize().height, 33.0f * static_cast<float>(c.n));
        // The first row's centre sits 17 units below the layer's top, each next one 33 lower.
        EXPECT_FLOAT_EQ(rows->getChildByTag(Top100Layer::TAG_RANK_PLATE)->getPositionY(), 33.0f * c.n - 17);
        EXPECT_FLOAT_EQ(rows->getChildByTag(Top100Layer::TAG_SCORE + c.n - 1)->getPositionY(), 16);
        int stripes = 0;
        for (const auto& node : rows->getChildren()) {
            // Tags below TAG_OWN_ROW belong to the stripes, so this counts them without knowing
            // their rows.
            stripes += node->getTag() < Top100Layer::TAG_OWN_ROW;
        }
        // Rows 0, 2, 4 and so on have a stripe, which rounds up for odd lengths: 1 gives 1, 9
        // gives 5, 100 gives 50.
        EXPECT_EQ(stripes, (c.n + 1) / 2);
        EXPECT_EQ(rows->getChildByTag(Top100Layer::TAG_OWN_ROW), nullptr);
    }
}

TEST_F(RankingListTest, RowsShowRankNameAndScoreWithTheOwnRowHighlighted)
{
    DB_Ranking& cache = *DB_Ranking::getInstance();
    fill(cache, 5, 3);
    // Overwrites the last of the five rows with a six-digit rank, so one list shows both a large
    // and a small rank scale.
    cache.SetRanking(4, 123456, 61234, "far", kMain);
    zen::Ptr<WorldRankLayer> list = panel(RankingListInfo::LIST_TOP100);
    Top100Layer* rows = rowsOf(list);
    ASSERT_NE(rows, nullptr);
    zen::Node* own = rows->getChildByTag(Top100Layer::TAG_OWN_ROW);
    ASSERT_NE(own, nullptr);
    EXPECT_FLOAT_EQ(own->getPositionY(), rows->RowY(3));
    // The highlight must be drawn over the stripes. Row 3 has none itself, so the stripe of the
    // row above it is compared.
    EXPECT_GT(own->getZOrder(), rows->getChildByTag(Top100Layer::TAG_STRIPE + 2)->getZOrder());

    auto* rank = child<zen::BitmapLabel>(rows, Top100Layer::TAG_RANK + 4);
    EXPECT_EQ(rank->getString(), "123456");
    EXPECT_FLOAT_EQ(rank->getScale(), 0.28334f);
    EXPECT_FLOAT_EQ(child<zen::BitmapLabel>(rows, Top100Layer::TAG_RANK)->getScale(), 0.4334f);
    EXPECT_EQ(child<zen::SystemLabel>(rows, Top100Layer::TAG_NAME + 4)->getString(), "far");
    auto* score = child<zen::BitmapLabel>(rows, Top100Layer::TAG_SCORE + 4);
    EXPECT_EQ(score->getString(), "61.234");
    EXPECT_FLOAT_EQ(score->getScale(), 0.36f);
    EXPECT_FLOAT_EQ(score->getPositionX(), 295);

    // The other list is the other cache: empty here, so the panel says so.
    zen::Ptr<WorldRankLayer> mine = panel(RankingListInfo::LIST_MY);
    EXPECT_EQ(mine->GetScrollView(), nullptr);
    EXPECT_NE(mine->getChildByTag(WorldRankLayer::TAG_NO_DATA), nullptr);
    // The title shows which list was asked for even when that list is empty.
    EXPECT_EQ(child<zen::Sprite>(mine, WorldRankLayer::TAG_TITLE)->getFrame(),
              zen::SpriteFrameCache::instance().frame("ranking_my.png"));
}

TEST_F(RankingListTest, RowRanksShrinkWithTheirDigits)
{
    // Pairs on both sides of the steps: the scale changes with each added digit from three to
    // eight, as from 99 to 100 or 9999 to 10000.
    const std::pair<int64_t, float> cases[] = {
        {99, 0.4334f},    {100, 0.4f},      {999, 0.4f},          {1000, 0.38334f},
        {9999, 0.38334f}, {10000, 0.3334f}, {100000, 0.28334f},   {999999, 0.28334f},
        {1000000, 0.23f}, {9999999, 0.23f}, {10000000, 0.21667f},
    };
    DB_Ranking& cache = *DB_Ranking::getInstance();
    cache.FreeRanking(kMain);
    int m = 0;
    for (const auto& [rank, scale] : cases) {
        // The ranks jump, so the row index is counted separately; it is also what finds the label
        // again below.
        cache.SetRanking(m++, rank, 30000, "x", kMain);
    }
    cache.SetLoadRanking(true, kMain);
    zen::Ptr<WorldRankLayer> list = panel(RankingListInfo::LIST_TOP100);
    Top100Layer* rows = rowsOf(list);
    ASSERT_NE(rows, nullptr);
    m = 0;
    for (const auto& [rank, scale] : cases) {
        SCOPED_TRACE(rank);
        EXPECT_FLOAT_EQ(child<zen::BitmapLabel>(rows, Top100Layer::TAG_RANK + m++)->getScale(), scale);
    }
}

TEST_F(RankingListTest, TheNeighbourhoodJumpsToTheOwnRowOnceItIsFifthOrLower)
{
    struct Case {
        int n;
        int own;
        float percent;
    };
    // The jump is (own + 1) * 100 / n in whole numbers: index 4 of 9 gives 500 / 9 = 55, index 49
    // of 100 gives 50. Index 3 of 9 would give 44 but is the fourth row, so the list stays at the
    // top, as it does without an own row.
    for (const Case c : {Case{9, 3, 0}, Case{9, 4, 55}, Case{100, 49, 50}, Case{30, -1, 0}}) {
        SCOPED_TRACE(c.own);
        fill(*DB_MyRanking::getInstance(), c.n, c.own);
        // The top-100 list never jumps, wherever the player's row is.
        fill(*DB_Ranking::getInstance(), c.n, c.own);
        zen::Ptr<WorldRankLayer> mine = panel(RankingListInfo::LIST_MY);
        ASSERT_NE(mine->GetScrollView(), nullptr);
        EXPECT_FLOAT_EQ(mine->GetScrollView()->getScrollPercent(), c.percent);
        zen::Ptr<WorldRankLayer> top = panel(RankingListInfo::LIST_TOP100);
        EXPECT_FLOAT_EQ(top->GetScrollView()->getScrollPercent(), 0);
    }
}

TEST_F(RankingListTest, RowsOfAGapInTheListAreLeftEmpty)
{
    // Rows 0 and 2 of a new list, after a longer one whose names stay in memory.
    DB_Ranking& cache = *DB_Ranking::getInstance();
    // Leaves "p1" in row 1, the name that must not turn up again after the list has been freed and
    // partly refilled.
    fill(cache, 3, -1);
    cache.FreeRanking(kMain);
    cache.SetRanking(0, 1, 9000, "new0", kMain);
    cache.SetRanking(2, 3, 9200, "new2", kMain);
    cache.SetLoadRanking(true, kMain);
    zen::Ptr<WorldRankLayer> list = panel(RankingListInfo::LIST_TOP100);
    Top100Layer* rows = rowsOf(list);
    ASSERT_NE(rows, nullptr);
    // The count reaches to the highest row set, index 2, and so includes the gap.
    EXPECT_EQ(rows->GetRowCount(), 3);
    // A row that was not set gets no name label at all, not an empty one.
    EXPECT_EQ(rows->getChildByTag(Top100Layer::TAG_NAME + 1), nullptr);
    EXPECT_EQ(child<zen::SystemLabel>(rows, Top100Layer::TAG_NAME + 2)->getString(), "new2");
}

// --- touches and keys -----------------------------------------------------------------------------

TEST_F(RankingFetchTest, TouchesDuringAFetchOrOnAnOpenPanelDoNothingAndBackKeyAlwaysAsksForTheExitAd)
{
    rankedAmong(3, 12345, slowerThanMe);
    // Keeps the answer away long enough for the scene to be still waiting while the taps and the
    // key below are tried.
    game->rankingServer()->setFault({zsrv::kTop100Path, 1, 1500, false, 0, ""});
    RS* layer = open();
    game->platform().pressKey(zen::KeyCode::Back);
    game->runFrames(1);
    // The first of three presses: idle, during the fetch and over the open panel. Each must raise
    // the count by one, whatever the touches do.
    EXPECT_EQ(exitAds, 1);

    game->tapNode(layer->getChildByTag(RS::TAG_BTN_TOP100));
    game->runFrames(3);
    ASSERT_EQ(layer->GetStep(), RS::STEP_TOP100_WAIT);
    // Taken after the accepted tap, so its sound is already included and any further one would
    // show as a difference.
    const int sounds = hits();
    // Includes the button that started the fetch: a second tap on it must not start another.
    for (int tag : {RS::TAG_BTN_BACK, RS::TAG_BTN_MY, RS::TAG_BTN_TOP100}) {
        game->tapNode(layer->getChildByTag(tag));
    }
    game->platform().pressKey(zen::KeyCode::Back);
    game->runFrames(1);
    EXPECT_EQ(layer->GetStep(), RS::STEP_TOP100_WAIT);
    EXPECT_FALSE(layer->IsLeaving());
    EXPECT_EQ(hits(), sounds);
    EXPECT_EQ(exitAds, 2);

    WorldRankLayer* panel = nullptr;
    // The condition stores the panel as soon as it exists, which catches it at the beginning of
    // its slide.
    ASSERT_TRUE(
        game->runUntil([&] { return (panel = child<WorldRankLayer>(layer, RS::TAG_LIST)) != nullptr; }, 10));
    // Sliding in: not even its own back button answers yet.
    game->tapNode(panel->getChildByTag(WorldRankLayer::TAG_BACK));
    ASSERT_TRUE(game->runUntil([&] { return panel->IsActive(); }, 1.0));
    EXPECT_EQ(hits(), sounds);
    for (int tag : {RS::TAG_BTN_BACK, RS::TAG_BTN_MY}) {
        game->tapNode(layer->getChildByTag(tag));
    }
    game->platform().pressKey(zen::KeyCode::Back);
    game->runFrames(1);
    EXPECT_EQ(layer->GetStep(), RS::STEP_LIST_OPEN);
    EXPECT_FALSE(layer->IsLeaving());
    EXPECT_EQ(hits(), sounds);
    EXPECT_EQ(exitAds, 3);

    // The panel's back button closes it; the scene takes touches once it has gone.
    game->tapNode(panel->getChildByTag(WorldRankLayer::TAG_BACK));
    EXPECT_EQ(hits(), sounds + 1);
    // The panel goes inactive on the tap, before it has left. The scene turns idle later, and by
    // then the list node has been removed.
    EXPECT_FALSE(panel->IsActive());
    ASSERT_TRUE(game->runUntil([&] { return layer->GetStep() == RS::STEP_IDLE; }, 1.0));
    EXPECT_EQ(layer->getChildByTag(RS::TAG_LIST), nullptr);
}

TEST_F(RankingSceneTest, BackFadesToTheTitleOnceAndASecondTapOnlySounds)
{
    RS* layer = open();
    ASSERT_NE(layer, nullptr);
    // Two fingers on back in one frame: the second arrives once leaving is set.
    const zen::Rect back = layer->getChildByTag(RS::TAG_BTN_BACK)->getWorldBoundingBox();
    // Two different touch ids, ten units apart and both on the button, queued before the same
    // frame.
    game->platform().tap({back.getMidX(), back.getMidY()}, zen::HeadlessPlatform::Units::Design, 0);
    game->platform().tap({back.getMidX() + 10, back.getMidY()}, zen::HeadlessPlatform::Units::Design, 1);
    game->runFrames(1);
    EXPECT_TRUE(layer->IsLeaving());
    EXPECT_EQ(layer->GetStep(), RS::STEP_LEAVING);
    // Both touches sound, but the second must not start a transition of its own, as the missing
    // next scene shows below.
    EXPECT_EQ(hits(), 2);
    auto* fade = dynamic_cast<zen::TransitionScene*>(game->runningScene());
    ASSERT_NE(fade, nullptr);
    EXPECT_DOUBLE_EQ(fade->getDuration(), 0.5);
    EXPECT_EQ(zen::Stage::instance().getNextScene(), nullptr) << "no second transition";

    // During the fade the back key still asks for the exit advert.
    game->platform().pressKey(zen::KeyCode::Back);
    game->runFrames(1);
    EXPECT_EQ(exitAds, 1);
    // The key asks for the advert and leaves the running fade as it is, so the title still
    // arrives.
    EXPECT_EQ(game->runningScene(), fade);
    EXPECT_TRUE(game->runUntil([&] { return game->runningLayer<TitleScene>() != nullptr; }, 1.0));
}

TEST_F(RankingSceneTest, ArrivingLoadsTheIconStripPage)
{
    RecordingWebViews views;
    // The strip is made anew after the recorder exists, so that its page loads end up in
    // views.calls.
    htmlIcon::getInstance()->destroy();
    ASSERT_TRUE(htmlIcon::getInstance()->create("about:blank"));
    // Must be set before open, since the scene loads this address on arriving.
    CommonGlobal::getInstance()->m_icon_url = "http://127.0.0.1:9/icons";
    open();
    ASSERT_FALSE(views.calls.loads.empty());
    EXPECT_EQ(views.calls.loads.back(), "http://127.0.0.1:9/icons");
    // Takes the strip down while the recorder is still in scope.
    htmlIcon::getInstance()->destroy();
}

// --- names from other players ----------------------------------------------------------------------

TEST_F(RankingFetchTest, NamesInAnyScriptDrawAndKeepClearOfTheScores)
{
    const char* names[] = {
        "山田太郎",                                // Japanese
        "😀🎮🔥👍🏽",                    // emoji, one with a skin-tone modifier
        "שלום עולם",                               // Hebrew, right to left
        "مرحبا بالعالم",                           // Arabic, right to left and joined
        "ＷＷＷＷＷＷＷＷ",                        // eight full-width characters
        "圖圖圖圖圖圖圖圖",                        // eight wide ideographs
        "A much longer name than any game allows", // from a service with other rules
        "e\u0301\u0301\u0301 \xff\xfe broken",     // stacked marks and bytes that are not UTF-8
    };
    // No seeded players, just the player at 40000 ms, who ends up behind all eight names.
    rankedAmong(0, 40000, slowerThanMe);
    auto& store = game->rankingServer()->store();
    int i = 0;
    for (const char* name : names) {
        const std::string uuid = "other-" + std::to_string(i);
        ASSERT_TRUE(store.registerPlayer(uuid, name));
        // The times run from 11000 to 18777 in steps of 1111, so the list order is the order of
        // the array and row m holds names[m]. The increment comes last, after the index has gone
        // into the identifier.
        ASSERT_TRUE(store.submit(kBoard, uuid, 11000 + 1111 * i++));
    }
    RS* layer = open();
    EXPECT_EQ(fetch(layer, RS::TAG_BTN_TOP100).status, "Success");
    WorldRankLayer* panel = settled(layer);
    ASSERT_NE(panel, nullptr);
    auto* rows =
        dynamic_cast<Top100Layer*>(panel->GetScrollView()->getInnerContainer()->getChildren()[0].get());
    ASSERT_NE(rows, nullptr);
    // Eight names and the player's own row; the loop below leaves out that ninth row.
    ASSERT_EQ(rows->GetRowCount(), 9);
    for (int m = 0; m < 8; ++m) {
        auto* name = child<zen::SystemLabel>(rows, Top100Layer::TAG_NAME + m);
        auto* score = child<zen::BitmapLabel>(rows, Top100Layer::TAG_SCORE + m);
        ASSERT_NE(name, nullptr);
        ASSERT_NE(score, nullptr);
        SCOPED_TRACE(name->getString());
        // The label keeps the text as it was sent, broken bytes included; fitting it into the row
        // must not alter the string.
        EXPECT_EQ(name->getString(), names[m]);
        // A width above zero shows that the text was laid out as something, even where it is not
        // valid UTF-8.
        EXPECT_GT(name->getContentSize().width, 0);
        // The name may not start left of its column; the 0.01 allows for rounding in the
        // coordinate conversion.
        EXPECT_GE(name->getWorldBoundingBox().getMinX(),
                  rows->nodeToWorld({Top100Layer::kNameLeft, 0}).x - 0.01f);
        EXPECT_LT(name->getWorldBoundingBox().getMaxX(), score->getWorldBoundingBox().getMinX());
    }
    frame("names");
}

// --- what the player sees -------------------------------------------------------------------------

int64_t aroundMe(int i)
{
    // Three players ahead of the player's 12345 ms, the rest behind.
    return i < 3 ? 10000 + 100 * i : 20000 + 10 * i;
}

TEST_F(RankingFetchTest, TheOpenTop100PanelShowsStripesAndTheOwnRowWhereTheyBelong)
{
    // The three faster players have 10000, 10100 and 10200 ms, which puts the player at rank 4,
    // row index 3.
    rankedAmong(30, 12345, aroundMe);
    RS* layer = open();
    fetch(layer, RS::TAG_BTN_TOP100);
    WorldRankLayer* panel = settled(layer);
    ASSERT_NE(panel, nullptr);
    auto* rows =
        dynamic_cast<Top100Layer*>(panel->GetScrollView()->getInnerContainer()->getChildren()[0].get());
    ASSERT_NE(rows, nullptr);
    const zen::Image shot = frame("top100_open");
    ASSERT_FALSE(shot.empty());

    // Between the rank plate and the name, where only the row's background shows.
    auto rowColor = [&](int m) {
        return testsupport::pixelAtDesign(shot, rows->nodeToWorld({90, rows->RowY(m)}));
    };
    auto brightness = [](zen::Color4B c) { return c.r + c.g + c.b; };
    // Row 1 has neither stripe nor highlight and serves as the reference for the other rows.
    const zen::Color4B plain = rowColor(1);
    for (int m : {0, 2, 4, 6}) {
        SCOPED_TRACE(m);
        // The brightness is the sum of three channels, so 30 means about ten per channel.
        EXPECT_GT(brightness(rowColor(m)), brightness(plain) + 30) << "stripe";
    }
    // Row 3 is left out because the highlight covers it.
    for (int m : {1, 5, 7}) {
        SCOPED_TRACE(m);
        EXPECT_TRUE(testsupport::colorNear(rowColor(m), plain, 4));
    }
    // The player is fourth: a golden row on a row without a stripe.
    const zen::Color4B own = rowColor(3);
    EXPECT_GT(own.r, 140);
    EXPECT_GT(own.g, 120);
    // Gold means strong red and green with blue clearly lower, here by more than 40.
    EXPECT_LT(own.b, own.g - 40) << int(own.r) << "," << int(own.g) << "," << int(own.b);
    // Nothing of the list shows outside the view.
    zen::ScrollView* view = panel->GetScrollView();
    // Six units under the view's lower edge, at the same x as the row samples, where a list that
    // was not clipped would let a stripe through.
    const zen::Color4B below = testsupport::pixelAtDesign(shot, view->nodeToWorld({90, -6}));
    EXPECT_LT(brightness(below), brightness(plain) + 10);
}

int64_t sixtyAhead(int i)
{
    // The first sixty run from 10000 to 10590 ms, ahead of 12345; the rest start at 20600. The
    // player is therefore 61st.
    return i < 60 ? 10000 + 10 * i : 20000 + 10 * i;
}

TEST_F(RankingFetchTest, TheNeighbourhoodOpensOnTheOwnRow)
{
    rankedAmong(150, 12345, sixtyAhead);
    RS* layer = open();
    EXPECT_EQ(fetch(layer, RS::TAG_BTN_MY).status, "Success");
    WorldRankLayer* panel = settled(layer);
    ASSERT_NE(panel, nullptr);
    int own = -1;
    // The index is the row within the fetched neighbourhood, which is not the same as the overall
    // rank.
    ASSERT_TRUE(DB_MyRanking::getInstance()->GetMyIndex(own, kMain));
    const int64_t count = DB_MyRanking::getInstance()->GetRankingNr(kMain);
    // From the fifth row on the list jumps; with a smaller index it would stay at 0 and the next
    // check would not hold.
    ASSERT_GE(own, 4);
    // The division is done in whole numbers before the conversion: index 50 of 101 rows would give
    // 5100 / 101 = 50.
    EXPECT_FLOAT_EQ(panel->GetScrollView()->getScrollPercent(), static_cast<float>((own + 1) * 100 / count));
    // The own row is within the view.
    auto* rows =
        dynamic_cast<Top100Layer*>(panel->GetScrollView()->getInnerContainer()->getChildren()[0].get());
    ASSERT_NE(rows, nullptr);
    zen::Rect view = panel->GetScrollView()->getWorldBoundingBox();
    zen::Rect mine = rows->getChildByTag(Top100Layer::TAG_OWN_ROW)->getWorldBoundingBox();
    // Both edges are compared, so the row has to be in view in full height and not merely touch
    // the view.
    EXPECT_GE(mine.getMinY(), view.getMinY());
    EXPECT_LE(mine.getMaxY(), view.getMaxY());
    frame("neighbourhood");
}

} // namespace
