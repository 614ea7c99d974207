#include "JvmFixture.h"

#include "app/SafeInsets.h"
#include "engine/Jni.h"
#include "platform/CutoutInsets.h"
#include "platform/NativeControllerJni.h"
#include "support/TestEnv.h"

#include <zindrel/Settings.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using NCJ = NativeControllerJni;

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The desktop host classes as the build compiled them, under the configured class names.
class DesktopHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(testjvm::env(), nullptr);
        NCJ::setHostClass(settings::kHostClass);
        testjvm::setProperty("zindrel.dataDir", m_dir.path().c_str());
    }
    void TearDown() override
    {
        for (const char* name : {"zindrel.dataDir", "zindrel.insets", "zindrel.adLoadMillis",
                                 "zindrel.adShowMillis", "zindrel.eeArea", "zindrel.density"}) {
            testjvm::clearProperty(name);
        }
    }

    testsupport::TempDir m_dir;
};

TEST_F(DesktopHost, IdentifierIsMadeOnceAndKeptInTheDataDirectory)
{
    std::string id = NCJ::dravikUUID();
    EXPECT_EQ(id.size(), 36U);
    EXPECT_EQ(NCJ::dravikUUID(), id);
    EXPECT_EQ(readFile(m_dir.path() / "host_uuid"), id);

    // Another data directory (another installation) gets its own, unless one is stored there.
    testsupport::TempDir other;
    {
        std::ofstream(other.path() / "host_uuid") << "stored-id\n";
    }
    testjvm::setProperty("zindrel.dataDir", other.path().c_str());
    EXPECT_EQ(NCJ::dravikUUID(), "stored-id");
}

TEST_F(DesktopHost, ConsentFormSwitchesTheStoredChoice)
{
    EXPECT_EQ(NCJ::getPersonalizedAds(), 0);
    NCJ::showConsentForm();
    EXPECT_EQ(NCJ::getPersonalizedAds(), 1);
    NCJ::showConsentForm();
    EXPECT_EQ(NCJ::getPersonalizedAds(), 2);
    EXPECT_EQ(readFile(m_dir.path() / "host_consent"), "2");

    std::ofstream(m_dir.path() / "host_consent") << "garbage";
    EXPECT_EQ(NCJ::getPersonalizedAds(), 0);
}

TEST_F(DesktopHost, AreaAndDensityComeFromSettings)
{
    EXPECT_FALSE(NCJ::gdprIsEEArea());
    EXPECT_EQ(NCJ::getDensity(), 1.0F);
    testjvm::setProperty("zindrel.eeArea", "true");
    testjvm::setProperty("zindrel.density", "2.75");
    EXPECT_TRUE(NCJ::gdprIsEEArea());
    EXPECT_EQ(NCJ::getDensity(), 2.75F);
}

TEST_F(DesktopHost, AdsLoadShowAndCloseAfterTheirDelays)
{
    // The delays are read on every question, so setting one to zero is the moment it runs out.
    struct Ad {
        const char* name;
        void (*load)();
        bool (*isLoading)();
        bool (*isLoaded)();
        void (*display)();
        bool (*isClose)();
    };
    const Ad ads[] = {
        {"interstitial", NCJ::interstitialLoad, NCJ::interstitialIsLoading, NCJ::interstitialIsLoaded,
         NCJ::interstitialDisplay, NCJ::interstitialIsClose},
        {"movie reward", NCJ::movieRewardLoad, NCJ::movieRewardIsLoading, NCJ::movieRewardIsLoaded,
         NCJ::movieRewardDisplay, NCJ::movieRewardIsClose},
    };
    for (const Ad& ad : ads) {
        SCOPED_TRACE(ad.name);
        testjvm::setProperty("zindrel.adLoadMillis", "600000");
        testjvm::setProperty("zindrel.adShowMillis", "600000");
        EXPECT_FALSE(ad.isLoading());
        EXPECT_FALSE(ad.isLoaded());
        EXPECT_TRUE(ad.isClose());

        ad.load();
        EXPECT_TRUE(ad.isLoading());
        EXPECT_FALSE(ad.isLoaded());
        ad.display(); // nothing ready: nothing shows
        EXPECT_TRUE(ad.isClose());

        testjvm::setProperty("zindrel.adLoadMillis", "0");
        EXPECT_FALSE(ad.isLoading());
        EXPECT_TRUE(ad.isLoaded());
        ad.display();
        EXPECT_FALSE(ad.isLoaded());
        EXPECT_FALSE(ad.isClose());

        testjvm::setProperty("zindrel.adShowMillis", "0");
        EXPECT_TRUE(ad.isClose());
        EXPECT_FALSE(ad.isLoaded());
    }
    EXPECT_TRUE(NCJ::movieRewardIsReward());
}

TEST_F(DesktopHost, WebPagesOpenWithTheDesktopOpenerAndNothingElseDoes)
{
    testjvm::setProperty("zindrel.storeUrl", "https://store.example/zindrel");
    // Refused: not a web page, or would be read as an option by the opener.
    NCJ::openURL("file:///etc/passwd");
    NCJ::openURL("--help");
    NCJ::openURL(nullptr);
    // A review asks the player first; with no panel to ask in, the store page stays closed.
    NCJ::review();
    NCJ::openURL("https://zindrel.example/a b?q=$(echo x);y");

    // The opener runs as its own process; the JVM starts it and does not wait for it.
    const std::string expected = "https://zindrel.example/a b?q=$(echo x);y\n";
    std::string opened;
    for (int i = 0; i < 1000 && opened.size() < expected.size(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        opened = readFile(testjvm::openerLog());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(readFile(testjvm::openerLog()), expected);
    testjvm::clearProperty("zindrel.storeUrl");
}

TEST_F(DesktopHost, ExitAdAsksTheGameToQuit)
{
    int quits = 0;
    ASSERT_TRUE(zen::jni::registerQuitHandler(settings::kHelperClass, [&] { ++quits; }));
    NCJ::exitAdDisplay();
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(testjvm::env()->ExceptionCheck());
    // A class without the native declaration cannot take the handler.
    EXPECT_FALSE(zen::jni::registerQuitHandler("org/zindrel/test/EmptyHost", [] {}));
    EXPECT_FALSE(testjvm::env()->ExceptionCheck());
}

TEST_F(DesktopHost, HelperReportsInsetsFromTheSetting)
{
    struct Case {
        const char* setting;                        // top,bottom,left,right
        std::optional<std::array<int, 4>> expected; // bottom, left, right, top
    };
    const Case cases[] = {
        {nullptr, std::nullopt}, {"0,0,0,0", std::nullopt}, {"80,10,0,5", std::array<int, 4>{10, 0, 5, 80}},
        {"80,10", std::nullopt}, {"a,b,c,d", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "unset");
        if (c.setting != nullptr) {
            testjvm::setProperty("zindrel.insets", c.setting);
        } else {
            testjvm::clearProperty("zindrel.insets");
        }
        EXPECT_EQ(CutoutInsets::Query(settings::kHelperClass), c.expected);
    }
    // The launch asks once per process and keeps the answer.
    testjvm::setProperty("zindrel.insets", "24,0,0,0");
    ASSERT_EQ(SafeInsets::Get(), (std::array<int, 4>{0, 0, 0, 24}));
    testjvm::clearProperty("zindrel.insets");
    EXPECT_EQ(SafeInsets::Get(), (std::array<int, 4>{0, 0, 0, 24}));
}

} // namespace
