package org.zindrel.bench;

/** Host methods that do as little as a method can, so the calls measure the bridge alone. */
public final class BenchHost {
    private static int urls;

    private BenchHost() {}

    public static boolean interstitialIsLoaded() { return true; }

    public static void openURL(String url) { urls += url.length(); }

    public static String dravikUUID() { return "3f0c6d2e-8d7b-4b8f-9a51-1c2d3e4f5a6b"; }
}
