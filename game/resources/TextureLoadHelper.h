// The texture sheets one screen holds. Destroying the holder releases every sheet it still holds.
#pragma once

#include "resources/TLHelperLoader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

class TextureLoadHelper {
public:
    TextureLoadHelper() = default;
    virtual ~TextureLoadHelper();
    TextureLoadHelper(const TextureLoadHelper&) = delete;
    TextureLoadHelper& operator=(const TextureLoadHelper&) = delete;

    // `localize` picks the system record's language (with the fallback of LoadManual),
    // `byGameKind` the game-kind folder.
    bool Load(const std::string& group, const std::string& sheet, bool localize, bool byGameKind);
    // Tries lang, then English, then Japanese (Japanese itself falls back to English only);
    // a negative lang loads the plain sheet.
    bool LoadManual(const std::string& group, const std::string& sheet, int32_t lang, int32_t gameKind);
    // Holds one sheet by its base path; a sheet already held is not counted again.
    bool Load(const std::string& base);

    bool Release(const std::string& group, const std::string& sheet, bool localize, bool byGameKind);
    bool ReleaseManual(const std::string& group, const std::string& sheet, int32_t lang, int32_t gameKind);
    // Lets go of a sheet this holder holds; for one it does not hold, counts the shared holder
    // count down directly.
    bool Release(const std::string& base);

    [[nodiscard]] bool Holds(const std::string& base) const { return m_admins.count(base) > 0; }

    // Starts decoding a sheet that a screen soon to come will load, so that its frame does not
    // wait for the decode. False when no such sheet exists.
    static bool Prefetch(const std::string& group, const std::string& sheet, bool localize, bool byGameKind);

private:
    template <typename Op>
    static bool WithFallback(const std::string& group, const std::string& sheet, int32_t lang,
                             int32_t gameKind, Op op);

    std::unordered_map<std::string, std::unique_ptr<TLHelperAdmin>> m_admins;
};
