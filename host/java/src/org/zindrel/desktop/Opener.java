package org.zindrel.desktop;

import java.io.File;
import java.io.IOException;

/** Opens web pages with the desktop's opener when there is one. */
public final class Opener {
    private static final String OPENER = "xdg-open";

    private Opener() {}

    public static void open(String url) {
        // Only web pages: the opener would also act on local files and on arguments that look like options.
        if (url == null || !(url.startsWith("http://") || url.startsWith("https://"))) {
            HostLog.line("not opening " + url + ": not a web address");
            return;
        }
        File opener = find(OPENER);
        if (opener == null) {
            HostLog.line("open " + url + " (no " + OPENER + " on this system)");
            return;
        }
        try {
            new ProcessBuilder(opener.getPath(), url).inheritIO().start();
            HostLog.line("opened " + url);
        } catch (IOException e) {
            HostLog.line("could not open " + url + ": " + e.getMessage());
        }
    }

    private static File find(String program) {
        String path = System.getenv("PATH");
        if (path == null) {
            return null;
        }
        for (String dir : path.split(File.pathSeparator)) {
            File candidate = new File(dir, program);
            if (candidate.isFile() && candidate.canExecute()) {
                return candidate;
            }
        }
        return null;
    }
}
