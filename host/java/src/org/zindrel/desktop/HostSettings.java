package org.zindrel.desktop;

import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Locale;
import java.util.Set;

/** The desktop host's settings: system properties handed to the VM by the desktop edition. */
public final class HostSettings {
    public static final String DATA_DIR = "zindrel.dataDir";
    public static final String STORE_URL = "zindrel.storeUrl";
    public static final String EE_AREA = "zindrel.eeArea";
    public static final String DENSITY = "zindrel.density";
    public static final String INSETS = "zindrel.insets";
    public static final String AD_LOAD_MILLIS = "zindrel.adLoadMillis";
    public static final String AD_SHOW_MILLIS = "zindrel.adShowMillis";

    /** The countries of the European Economic Area, where the consent form is shown. */
    private static final Set<String> EE_COUNTRIES = Set.of("AT", "BE", "BG", "HR", "CY", "CZ", "DK", "EE", "FI",
        "FR", "DE", "GR", "HU", "IE", "IT", "LV", "LT", "LU", "MT", "NL", "PL", "PT", "RO", "SK", "SI", "ES", "SE",
        "IS", "LI", "NO");

    private HostSettings() {}

    /** "zindrel.eeArea" when set (true or false), else whether the locale's country is in the area. */
    public static boolean eeArea() {
        String set = System.getProperty(EE_AREA, "").trim();
        if (!set.isEmpty()) {
            return Boolean.parseBoolean(set);
        }
        return EE_COUNTRIES.contains(Locale.getDefault().getCountry());
    }

    /** The game's data directory, or null when none was given. */
    public static Path dataDir() {
        String dir = System.getProperty(DATA_DIR, "");
        return dir.isEmpty() ? null : Paths.get(dir);
    }

    public static long millis(String name, long fallback) {
        try {
            long value = Long.parseLong(System.getProperty(name, Long.toString(fallback)).trim());
            return value < 0 ? fallback : value;
        } catch (NumberFormatException e) {
            return fallback;
        }
    }

    public static float density() {
        try {
            float value = Float.parseFloat(System.getProperty(DENSITY, "1").trim());
            return value > 0 && Float.isFinite(value) ? value : 1.0f;
        } catch (NumberFormatException e) {
            return 1.0f;
        }
    }

    /** Insets in pixels from "top,bottom,left,right"; null when unset or malformed. */
    public static int[] insets() {
        String text = System.getProperty(INSETS, "").trim();
        if (text.isEmpty()) {
            return null;
        }
        String[] parts = text.split(",");
        if (parts.length != 4) {
            return null;
        }
        int[] values = new int[4];
        try {
            for (int i = 0; i < 4; ++i) {
                values[i] = Integer.parseInt(parts[i].trim());
                if (values[i] < 0) {
                    return null;
                }
            }
        } catch (NumberFormatException e) {
            return null;
        }
        return values;
    }
}
