/*
 * Checks which dispatchers hold an implementation after a game launch, and that a second launch in
 * the same process succeeds. The dispatchers are process-wide singletons, so the test empties the
 * ones the launch filled before it ends.
 */
#include "platform/AndroidDispatcher.h"
#include "platform/BannerAdDispatcher.h"
#include "platform/CommonDispatcher.h"
#include "platform/ExitAdDispatcher.h"
#include "platform/FirebaseDispatcher.h"
#include "platform/GDPRDispatcher.h"
#include "platform/InterstitialDispatcher.h"
#include "platform/MovieRewardDispatcher.h"
#include "platform/ShareDispatcher.h"
#include "support/GameHarness.h"

#include <gtest/gtest.h>

namespace {

TEST(LaunchInstalls, HostBackedServicesAreInstalledAndRewardAndAnalyticsAreNot)
{
    {
        // Both harnesses live in this inner block, so they are destroyed, the second one first,
        // before the dispatchers are emptied below.
        testsupport::GameHarness game;
        ASSERT_TRUE(game.launched());
        EXPECT_TRUE(BannerAdDispatcher::getInstance()->HasInterface());
        EXPECT_TRUE(InterstitialDispatcher::getInstance()->HasInterface());
        EXPECT_TRUE(AndroidDispatcher::getInstance()->HasInterface());
        EXPECT_TRUE(GDPRDispatcher::getInstance()->HasInterface());
        EXPECT_TRUE(CommonDispatcher::getInstance()->HasInterface());
        EXPECT_TRUE(ShareDispatcher::getInstance()->HasInterface());
        EXPECT_TRUE(ExitAdDispatcher::getInstance()->HasInterface());
        // The launch leaves these two empty, which is why the list at the end has no line for
        // them.
        EXPECT_FALSE(MovieRewardDispatcher::getInstance()->HasInterface());
        EXPECT_FALSE(FirebaseDispatcher::getInstance()->HasInterface());
        // A second launch in the same process replaces the implementations without leaking.
        testsupport::GameHarness again;
        EXPECT_TRUE(again.launched());
    }
    // Leave the process-wide dispatchers as other tests expect them.
    BannerAdDispatcher::getInstance()->SetInterface(nullptr);
    // Passing nullptr makes HasInterface() false again, the state a test that checks for an empty
    // dispatcher starts from.
    InterstitialDispatcher::getInstance()->SetInterface(nullptr);
    AndroidDispatcher::getInstance()->SetInterface(nullptr);
    GDPRDispatcher::getInstance()->SetInterface(nullptr);
    CommonDispatcher::getInstance()->SetInterface(nullptr);
    ShareDispatcher::getInstance()->SetInterface(nullptr);
    ExitAdDispatcher::getInstance()->SetInterface(nullptr);
}

} // namespace
