package org.zindrel.test;

import java.util.ArrayList;
import java.util.List;

/** A host's web view helper that keeps every call, and reports loads and taps on request. */
public final class WebViewHost {
    private static final List<String> calls = new ArrayList<>();
    private static int nextId = 0;

    private WebViewHost() {}

    public static synchronized int webViewCreate() {
        calls.add("create " + nextId);
        return nextId++;
    }

    public static synchronized void webViewLoadUrl(int id, int load, String url) {
        calls.add("load " + id + " " + load + " " + url);
    }

    public static synchronized void webViewSetVisibility(int id, boolean visible) {
        calls.add("visible " + id + " " + visible);
    }

    public static synchronized void webViewSetScroll(int id, boolean enabled) {
        calls.add("scroll " + id + " " + enabled);
    }

    public static synchronized void webViewSetRect(int id, int left, int top, int right, int bottom) {
        calls.add("rect " + id + " " + left + " " + top + " " + right + " " + bottom);
    }

    public static synchronized void webViewDestroy(int id) {
        calls.add("destroy " + id);
    }

    /** Every call so far, one a line, and forgets them. */
    public static synchronized String takeCalls() {
        String joined = String.join("\n", calls);
        calls.clear();
        return joined;
    }

    /** Reports as a host's view does: from its own thread, not the game's. */
    public static void reportLoaded(int id, int load, boolean success) throws InterruptedException {
        Thread t = new Thread(() -> nativeWebViewLoaded(id, load, success));
        t.start();
        t.join();
    }

    public static void reportLinkTapped(int id, String url) throws InterruptedException {
        Thread t = new Thread(() -> nativeWebViewLinkTapped(id, url));
        t.start();
        t.join();
    }

    private static native void nativeWebViewLoaded(int id, int load, boolean success);

    private static native void nativeWebViewLinkTapped(int id, String url);
}
