package org.zindrel.test;

import java.util.ArrayList;
import java.util.List;

/** A host that records every call with its arguments and answers scripted values. */
public final class RecordingHost {
    public static boolean boolResult;
    public static int intResult;
    public static float floatResult;
    public static String stringResult;
    private static final List<String> calls = new ArrayList<>();

    private RecordingHost() {}

    public static void script(boolean b, int i, float f, String s) {
        boolResult = b;
        intResult = i;
        floatResult = f;
        stringResult = s;
    }

    /** The calls since the last take, one per line, and forgets them. */
    public static synchronized String takeCalls() {
        String joined = String.join("\n", calls);
        calls.clear();
        return joined;
    }

    // Strings are quoted with every non-ASCII unit escaped, so the record shows exactly the
    // UTF-16 units that arrived.
    private static String quote(String s) {
        if (s == null) {
            return "null";
        }
        StringBuilder b = new StringBuilder("\"");
        for (char c : s.toCharArray()) {
            if (c < 0x20 || c > 0x7e) {
                b.append(String.format("\\u%04X", (int) c));
            } else {
                b.append(c);
            }
        }
        return b.append('"').toString();
    }

    private static synchronized void record(String name, Object... args) {
        StringBuilder b = new StringBuilder(name).append('(');
        for (int i = 0; i < args.length; ++i) {
            if (i > 0) {
                b.append(',');
            }
            b.append(args[i] instanceof String || args[i] == null ? quote((String) args[i]) : args[i].toString());
        }
        calls.add(b.append(')').toString());
    }

    public static void openURL(String url) { record("openURL", url); }
    public static void review() { record("review"); }
    public static void share(String a, String b, String c) { record("share", a, b, c); }
    public static String dravikUUID() { record("dravikUUID"); return stringResult; }
    public static void firebaseEventContentSelect(String a, String b) { record("firebaseEventContentSelect", a, b); }
    public static void firebaseEventLevel(long level, String s) { record("firebaseEventLevel", level, s); }
    public static void firebaseEventTutorialBegin() { record("firebaseEventTutorialBegin"); }
    public static void firebaseEventTutorialComplete() { record("firebaseEventTutorialComplete"); }
    public static void firebaseEventSpendCurrency(String a, String b, long v) { record("firebaseEventSpendCurrency", a, b, v); }
    public static void bannerLoad() { record("bannerLoad"); }
    public static void bannerSetVisible(int visible) { record("bannerSetVisible", visible); }
    public static void interstitialLoad() { record("interstitialLoad"); }
    public static boolean interstitialIsLoaded() { record("interstitialIsLoaded"); return boolResult; }
    public static boolean interstitialIsLoading() { record("interstitialIsLoading"); return boolResult; }
    public static void interstitialDisplay() { record("interstitialDisplay"); }
    public static boolean interstitialIsClose() { record("interstitialIsClose"); return boolResult; }
    public static void movieRewardLoad() { record("movieRewardLoad"); }
    public static boolean movieRewardIsLoaded() { record("movieRewardIsLoaded"); return boolResult; }
    public static boolean movieRewardIsLoading() { record("movieRewardIsLoading"); return boolResult; }
    public static void movieRewardDisplay() { record("movieRewardDisplay"); }
    public static boolean movieRewardIsClose() { record("movieRewardIsClose"); return boolResult; }
    public static boolean movieRewardIsReward() { record("movieRewardIsReward"); return boolResult; }
    public static void exitAdDisplay() { record("exitAdDisplay"); }
    public static void showConsentForm() { record("showConsentForm"); }
    public static int getPersonalizedAds() { record("getPersonalizedAds"); return intResult; }
    public static boolean gdprIsEEArea() { record("gdprIsEEArea"); return boolResult; }
    public static float getDensity() { record("getDensity"); return floatResult; }
}
