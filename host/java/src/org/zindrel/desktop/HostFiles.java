package org.zindrel.desktop;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;

/** Small text files the host keeps in the game's data directory. */
public final class HostFiles {
    private HostFiles() {}

    /** The trimmed content, or null when there is no data directory or no readable file. */
    public static String read(String name) {
        Path dir = HostSettings.dataDir();
        if (dir == null) {
            return null;
        }
        try {
            return new String(Files.readAllBytes(dir.resolve(name)), StandardCharsets.UTF_8).trim();
        } catch (IOException e) {
            return null;
        }
    }

    /** Replaces the file in one step (write beside it, then rename), so a crash never leaves half of it. */
    public static boolean write(String name, String content) {
        Path dir = HostSettings.dataDir();
        if (dir == null) {
            return false;
        }
        try {
            Files.createDirectories(dir);
            Path temp = Files.createTempFile(dir, name, ".tmp");
            try {
                Files.write(temp, content.getBytes(StandardCharsets.UTF_8));
                Files.move(temp, dir.resolve(name), StandardCopyOption.REPLACE_EXISTING,
                        StandardCopyOption.ATOMIC_MOVE);
            } finally {
                Files.deleteIfExists(temp);
            }
            return true;
        } catch (IOException e) {
            HostLog.line("could not write " + dir.resolve(name) + ": " + e.getMessage());
            return false;
        }
    }
}
