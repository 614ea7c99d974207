// Static calls into the host activity's Java methods, one function per host method. A method the
// host lacks, or one that throws, gives the function's default and leaves no Java exception pending.
#pragma once

#include <string>

class NativeControllerJni {
public:
    // JNI name of the host class; the build setting unless changed (the tests use their own hosts).
    static void setHostClass(std::string jniName);
    [[nodiscard]] static const std::string& hostClass();

    static void openURL(const char* url);
    static void review();
    // Any of the three may be null; it reaches the host as a null string.
    static void share(const char* title, const char* message, const char* extra);
    // A stable identifier of this installation; "" when the host has none.
    [[nodiscard]] static std::string dravikUUID();

    static void firebaseEventContentSelect(const char* contentType, const char* itemId);
    static void firebaseEventLevel(long level, const char* character);
    static void firebaseEventTutorialBegin();
    static void firebaseEventTutorialComplete();
    static void firebaseEventSpendCurrency(const char* itemName, const char* currency, long value);

    static void bannerLoad();
    static void bannerSetVisible(int visible);

    static void interstitialLoad();
    [[nodiscard]] static bool interstitialIsLoaded();
    [[nodiscard]] static bool interstitialIsLoading();
    static void interstitialDisplay();
    [[nodiscard]] static bool interstitialIsClose();

    static void movieRewardLoad();
    [[nodiscard]] static bool movieRewardIsLoaded();
    [[nodiscard]] static bool movieRewardIsLoading();
    static void movieRewardDisplay();
    [[nodiscard]] static bool movieRewardIsClose();
    [[nodiscard]] static bool movieRewardIsReward();

    static void exitAdDisplay();

    static void showConsentForm();
    [[nodiscard]] static int getPersonalizedAds();
    [[nodiscard]] static bool gdprIsEEArea();

    [[nodiscard]] static float getDensity();
};
