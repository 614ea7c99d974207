package org.zindrel.desktop;

/**
 * An ad with the timing of a real network: it is ready a moment after it was asked for. Once
 * shown it is a card over the game that the player closes, its close button appearing after the
 * show delay; where nothing can draw the card, it reports closed once the show delay has passed.
 * The delays are settings, read whenever the state is asked for, so they can be tuned while the
 * game runs.
 */
public final class SimulatedAd {
    /** Puts the ad's card on screen; calls {@code onClosed} when the player closes it. */
    public interface Card {
        boolean show(String name, long closeAfterMillis, Runnable onClosed);
    }

    private static final long DEFAULT_LOAD_MILLIS = 800;
    private static final long DEFAULT_SHOW_MILLIS = 2500;

    private final String name;
    private final Card card;
    private boolean onCard;
    private boolean requested;
    private long requestedAt;
    private boolean showing;
    private long shownAt;
    private boolean rewarded;

    public SimulatedAd(String name, Card card) {
        this.name = name;
        this.card = card;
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
        onCard = card != null && card.show(name, HostSettings.millis(HostSettings.AD_SHOW_MILLIS, DEFAULT_SHOW_MILLIS),
                                           this::closedByPlayer);
    }

    private synchronized void closedByPlayer() {
        if (showing) {
            showing = false;
            // The close button appears only once the ad has run its time.
            rewarded = true;
            HostLog.line(name + ": closed");
        }
    }

    /** True unless an ad is on screen. */
    public synchronized boolean isClose() {
        if (showing && !onCard && elapsed(shownAt, HostSettings.AD_SHOW_MILLIS, DEFAULT_SHOW_MILLIS)) {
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
