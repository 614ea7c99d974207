// Paths of texture sheets: Image/[localize/]group/[basic/][lang/]sheet@2x, without extension.
#pragma once

#include "app/Singleton.h"

#include <cstdint>
#include <string>

class TextureConfig : public Singleton<TextureConfig> {
public:
    static const std::string m_image_folder;
    static const std::string m_gameKindPath;
    static const std::string m_image_prefix;

    TextureConfig() = default;

    // A negative lang or gameKind leaves that folder out; only the sign of gameKind matters.
    [[nodiscard]] std::string GetPath(const std::string& group, const std::string& sheet,
                                      int32_t lang, int32_t gameKind) const;
};

// The localized sheet name in the current language, without the resolution suffix.
class LocalizeConfig {
public:
    [[nodiscard]] static std::string GetTextureAtlasName(const std::string& group,
                                                         const std::string& sheet);
    [[nodiscard]] static std::string GetTextureAtlasPlistName(const std::string& group,
                                                              const std::string& sheet);
    [[nodiscard]] static std::string GetTextureAtlasPngName(const std::string& group,
                                                            const std::string& sheet);
};
