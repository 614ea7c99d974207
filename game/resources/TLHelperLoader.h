// The process-wide count of holders per texture sheet. A sheet enters the engine's caches with
// its first holder and leaves them with its last.
#pragma once

#include "app/Singleton.h"

#include <cstdint>
#include <string>
#include <unordered_map>

class TLHelperLoader : public Singleton<TLHelperLoader> {
public:
    TLHelperLoader() = default;

    // One more holder of the sheet `base` (path without ".plist"/".png"). A sheet already in the
    // sprite-frame cache is adopted and counted from 1. False, nothing counted, when it will not
    // load.
    bool Load(const std::string& base);
    // One holder less; at none the frames and the texture leave the engine. False when the sheet
    // had no count and its property list cannot be found.
    bool Release(const std::string& base);
    void DebugPrint() const;

    // The current count of a sheet, 0 when it has none.
    [[nodiscard]] int32_t Count(const std::string& base) const;

private:
    std::unordered_map<std::string, int32_t> m_counts;
};

// One sheet held on behalf of a TextureLoadHelper; releases it when destroyed if it loaded.
class TLHelperAdmin {
public:
    explicit TLHelperAdmin(std::string base);
    virtual ~TLHelperAdmin();
    TLHelperAdmin(const TLHelperAdmin&) = delete;
    TLHelperAdmin& operator=(const TLHelperAdmin&) = delete;

    static bool Load(const std::string& base);
    static bool Release(const std::string& base);

    std::string name;
    bool loaded = false;
};
