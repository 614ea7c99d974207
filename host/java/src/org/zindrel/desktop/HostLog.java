package org.zindrel.desktop;

/** One prefixed line per host event on standard output, where the desktop player sees it. */
public final class HostLog {
    private HostLog() {}

    public static void line(String text) {
        System.out.println("[host] " + text);
        System.out.flush();
    }
}
