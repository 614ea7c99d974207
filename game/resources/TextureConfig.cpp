/*
 * Builds sheet paths by joining folders in a fixed order. TextureConfig takes language and game
 * kind from its caller, while LocalizeConfig reads the language from the system data at each call
 * and adds neither the game-kind folder nor the "@2x" suffix.
 */
#include "resources/TextureConfig.h"

#include "localize/LangData.h"
#include "data/DataSystemManager.h"

const std::string TextureConfig::m_image_folder = "Image/";
const std::string TextureConfig::m_gameKindPath = "basic";
const std::string TextureConfig::m_image_prefix = "@2x";

namespace {

std::string languageFolder(int lang)
{
    // An id without language data gets the English folder.
    const std::string* name = LangData::GetInfo(lang);
    return name != nullptr ? *name : LangData::m_info[LangData::LANG_EN];
}

} // namespace

std::string TextureConfig::GetPath(const std::string& group, const std::string& sheet,
                                   int32_t lang, int32_t gameKind) const
{
    // Group "howto", sheet "howto1", with -1 for both numbers, gives "Image/howto/howto1@2x". With
    // both at 0 or above, "localize/" precedes the group, and "basic/" and the language folder
    // follow it.
    std::string path = m_image_folder;
    if (lang >= 0) {
        path += "localize/";
    }
    path += group + "/";
    if (gameKind >= 0) {
        path += m_gameKindPath + "/";
    }
    if (lang >= 0) {
        path += languageFolder(lang) + "/";
    }
    path += sheet + m_image_prefix;
    return path;
}

std::string LocalizeConfig::GetTextureAtlasName(const std::string& group, const std::string& sheet)
{
    return "Image/localize/" + group + "/" + languageFolder(DataSystemManager::getInstance()->getData().GetLang()) + "/" + sheet;
}

std::string LocalizeConfig::GetTextureAtlasPlistName(const std::string& group,
                                                     const std::string& sheet)
{
    return GetTextureAtlasName(group, sheet) + ".plist";
}

std::string LocalizeConfig::GetTextureAtlasPngName(const std::string& group,
                                                   const std::string& sheet)
{
    return GetTextureAtlasName(group, sheet) + ".png";
}
