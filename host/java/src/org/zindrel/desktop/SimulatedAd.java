package org.zindrel.desktop;

/**
 * An ad with the timing of a real network: it is ready a moment after it was asked for, and once
 * shown it reports closed a moment later. The delays are settings, read whenever the state is
 * asked for, so they can be tuned while the game runs.
 */
public final class SimulatedAd {
    private static final long DEFAULT_LOAD_MILLIS = 800;
    private static final long DEFAULT_SHOW_MILLIS = 2500;

    private final String name;
    private boolean requested;
    private long requestedAt;
    private boolean showing;
    private long shownAt;
    private boolean rewarded;

    public SimulatedAd(String name) {
        this.name = name;
    }

    public synchronized void load() {
        if (requested || showing) {
            return;
        }
        requested = true;
        requestedAt = System.nanoTime();
        HostLog.line(name + ": loading");
    }

    public synchronized boolean isLoading() {
        return requested && !elapsed(requestedAt, HostSettings.AD_LOAD_MILLIS, DEFAULT_LOAD_MILLIS);
    }

    public synchronized boolean isLoaded() {
        return requested && elapsed(requestedAt, HostSettings.AD_LOAD_MILLIS, DEFAULT_LOAD_MILLIS);
    }

    public synchronized void display() {
        if (!isLoaded()) {
            HostLog.line(name + ": nothing loaded to show");
            return;
        }
        requested = false;
        showing = true;
        rewarded = false;
        shownAt = System.nanoTime();
        HostLog.line(name + ": showing");
    }

    /** True unless an ad is on screen. */
    public synchronized boolean isClose() {
        if (showing && elapsed(shownAt, HostSettings.AD_SHOW_MILLIS, DEFAULT_SHOW_MILLIS)) {
            showing = false;
            rewarded = true;
            HostLog.line(name + ": closed");
        }
        return !showing;
    }

    /** True once the last ad shown has been watched to its end. */
    public synchronized boolean isReward() {
        isClose();
        return rewarded;
    }

    private static boolean elapsed(long since, String setting, long fallbackMillis) {
        return System.nanoTime() - since >= HostSettings.millis(setting, fallbackMillis) * 1_000_000L;
    }
}
