package org.zindrel.test;

/** A helper that offers the calls but declares no native methods to report through. */
public final class WebViewHostWithoutNatives {
    private WebViewHostWithoutNatives() {}

    public static int webViewCreate() {
        return 0;
    }
}
