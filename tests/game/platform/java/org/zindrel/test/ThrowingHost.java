package org.zindrel.test;

/** A host whose every method throws, as a broken host would. */
public final class ThrowingHost {
    private ThrowingHost() {}

    public static void openURL(String url) { throw new IllegalStateException("openURL is broken"); }
    public static void review() { throw new IllegalStateException("review is broken"); }
    public static void share(String a, String b, String c) { throw new IllegalStateException("share is broken"); }
    public static String dravikUUID() { throw new IllegalStateException("dravikUUID is broken"); }
    public static void firebaseEventContentSelect(String a, String b) { throw new IllegalStateException("firebaseEventContentSelect is broken"); }
    public static void firebaseEventLevel(long level, String s) { throw new IllegalStateException("firebaseEventLevel is broken"); }
    public static void firebaseEventTutorialBegin() { throw new IllegalStateException("firebaseEventTutorialBegin is broken"); }
    public static void firebaseEventTutorialComplete() { throw new IllegalStateException("firebaseEventTutorialComplete is broken"); }
    public static void firebaseEventSpendCurrency(String a, String b, long v) { throw new IllegalStateException("firebaseEventSpendCurrency is broken"); }
    public static void bannerLoad() { throw new IllegalStateException("bannerLoad is broken"); }
    public static void bannerSetVisible(int visible) { throw new IllegalStateException("bannerSetVisible is broken"); }
    public static void interstitialLoad() { throw new IllegalStateException("interstitialLoad is broken"); }
    public static boolean interstitialIsLoaded() { throw new IllegalStateException("interstitialIsLoaded is broken"); }
    public static boolean interstitialIsLoading() { throw new IllegalStateException("interstitialIsLoading is broken"); }
    public static void interstitialDisplay() { throw new IllegalStateException("interstitialDisplay is broken"); }
    public static boolean interstitialIsClose() { throw new IllegalStateException("interstitialIsClose is broken"); }
    public static void movieRewardLoad() { throw new IllegalStateException("movieRewardLoad is broken"); }
    public static boolean movieRewardIsLoaded() { throw new IllegalStateException("movieRewardIsLoaded is broken"); }
    public static boolean movieRewardIsLoading() { throw new IllegalStateException("movieRewardIsLoading is broken"); }
    public static void movieRewardDisplay() { throw new IllegalStateException("movieRewardDisplay is broken"); }
    public static boolean movieRewardIsClose() { throw new IllegalStateException("movieRewardIsClose is broken"); }
    public static boolean movieRewardIsReward() { throw new IllegalStateException("movieRewardIsReward is broken"); }
    public static void exitAdDisplay() { throw new IllegalStateException("exitAdDisplay is broken"); }
    public static void showConsentForm() { throw new IllegalStateException("showConsentForm is broken"); }
    public static int getPersonalizedAds() { throw new IllegalStateException("getPersonalizedAds is broken"); }
    public static boolean gdprIsEEArea() { throw new IllegalStateException("gdprIsEEArea is broken"); }
    public static float getDensity() { throw new IllegalStateException("getDensity is broken"); }
}
