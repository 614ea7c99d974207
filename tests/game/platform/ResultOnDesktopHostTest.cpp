// The result overlay against the desktop edition's host classes in a real JVM: the host's
// simulated interstitial holds the retry until it has closed, and its review asks before it opens
// anything.
#include "JvmFixture.h"

#include "game/play/ResultFixture.h"

#include "platform/CommonInterface_Android.h"
#include "platform/InterstitialInterface_Android.h"
#include "platform/NativeControllerJni.h"

#include <zindrel/Settings.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// The host is given this address in SetUp and storeOpenings() looks for the same text in the
// opener's log.
constexpr const char* kStore = "https://store.example/zindrel";

// Counts the log lines that equal the store address exactly. The opener writes one argument per
// line, so opening the store once adds one; a log that does not exist yet counts as 0.
int storeOpenings()
{
    std::ifstream in(testjvm::openerLog());
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        n += line == kStore;
    }
    return n;
}

class ResultOnDesktopHost : public ResultFixture {
protected:
    void SetUp() override
    {
        ASSERT_NE(testjvm::env(), nullptr);
        NativeControllerJni::setHostClass(settings::kHostClass);
        // These are set before the base SetUp, so the host finds them in place by the time the
        // game runs.
        testjvm::setProperty("zindrel.dataDir", m_hostDir.path().c_str());
        testjvm::setProperty("zindrel.adLoadMillis", "0");
        testjvm::setProperty("zindrel.adShowMillis", "300");
        testjvm::setProperty("zindrel.storeUrl", kStore);
        ResultFixture::SetUp();
        // Comes after the base SetUp, so that these two implementations replace whatever was
        // installed there.
        InterstitialDispatcher::getInstance()->SetInterface(new InterstitialInterface_Android());
        CommonDispatcher::getInstance()->SetInterface(new CommonInterface_Android());
    }
    void TearDown() override
    {
        ResultFixture::TearDown();
        // System properties belong to the VM, which lives on for later tests, so the ones set
        // above are removed again.
        for (const char* name :
             {"zindrel.dataDir", "zindrel.adLoadMillis", "zindrel.adShowMillis", "zindrel.storeUrl"}) {
            testjvm::clearProperty(name);
        }
    }

    // Frames at about 60 a second of the wall clock, which the host's ad runs on.
    bool runWallUntil(const std::function<bool()>& done, double seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // The condition is tested before the deadline, so one that already holds gives true
        // without a frame being run.
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            harness->runFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        return true;
    }

    void retryFromThePanel()
    {
        ASSERT_TRUE(runToState(ResultLayer::STATE_PANEL_WAIT, 1.0));
        tapNode(panelChild(ResultLayer::TAG_RESULT_PANEL, ResultLayer::TAG_RETRY));
    }

    testsupport::TempDir m_hostDir;
};

TEST_F(ResultOnDesktopHost, ReviewOpensNothingUnaskedAndTheNextRetryWaitsForTheInterstitialToClose)
{
    DataSystemManager::getInstance()->getData().playCount = 2;
    const int openings = storeOpenings();
    play()->showResult(30000, 30000, false);
    retryFromThePanel();
    EXPECT_EQ(play()->m_retries, 1) << "no interstitial after the review";
    // Running into the time limit is the success here: half a second passes without a new opening.
    // The count is compared with the earlier one because the log is kept for the whole process.
    EXPECT_FALSE(runWallUntil([&] { return storeOpenings() != openings; }, 0.5))
        << "with no panel to ask in, the review opened the store by itself";
    // The count reaches 2 with no interstitial shown; the next retry shows one, and the count is
    // back at 0.
    EXPECT_EQ(CommonGlobal::getInstance()->m_interstitial_count, 2);
    harness->runFrames(1);
    ASSERT_EQ(result(), nullptr);

    play()->showResult(30000, 30000, false);
    retryFromThePanel();
    harness->runFrames(1);
    EXPECT_EQ(result()->getState(), ResultLayer::STATE_INTERSTITIAL_WAIT);
    EXPECT_EQ(CommonGlobal::getInstance()->m_interstitial_count, 0);
    const auto shown = std::chrono::steady_clock::now();
    ASSERT_TRUE(runWallUntil([this] { return play()->m_retries == 2; }, 5.0));
    // The limit is a little under the 300 ms set for the ad, because the clock is read only after
    // the frames that started it.
    EXPECT_GE(std::chrono::steady_clock::now() - shown, std::chrono::milliseconds(250));
}

} // namespace
