// Save files through the engine's file utilities: a 4-byte little-endian data length followed by
// the data, zero-padded to whole blocks and enciphered with Blowfish under the save key.
#pragma once

#include "data/CBlowFish.h"
#include "data/FileInterface.h"

#include <string>

class FileInterfaceEngine : public FileInterface {
public:
    // The key is the key text followed by its terminating zero byte.
    FileInterfaceEngine();
    explicit FileInterfaceEngine(std::string keyText);

    // Installs a FileInterfaceEngine with the build's save key into FileDispatcher. Called once at
    // launch, before any record is loaded.
    static void Install();

    std::unique_ptr<uint8_t[]> Load(const std::string& path, uint32_t& size) override;

    // Replaces the file atomically: the new contents go to "<path>.tmp" in the same directory,
    // are flushed to disk and then renamed over path, so that a save cut short at any point
    // leaves either the old file or the new one. False (old file untouched) on any failure.
    bool Save(const uint8_t* data, uint32_t size, const std::string& path) override;

    // Whether Save waits for the data to reach the disk (on by default; off only where a crash
    // of the machine may lose the file, as in throughput measurements).
    void SetSyncToDisk(bool sync) { m_sync = sync; }

    // The exact bytes of a save file for size bytes of data, and the reverse; the reverse yields
    // null for a malformed file. Shared by Load, Save and the tools.
    [[nodiscard]] std::string Encode(const uint8_t* data, uint32_t size) const;
    std::unique_ptr<uint8_t[]> Decode(const uint8_t* file, size_t fileSize, uint32_t& size) const;

private:
    // Keyed once: the key schedule costs far more than deciphering a save file, and the key
    // never changes for the life of the object.
    CBlowFish m_cipher;
    bool m_sync = true;
};
