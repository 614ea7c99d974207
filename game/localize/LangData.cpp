/*
 * Maps language ids to short names and back, and derives an id from the device's language tag.
 */
#include "localize/LangData.h"

#include "engine/DeviceLanguage.h"

// Indexed by LANG, so the order must match the enum.
const std::string LangData::m_info[LANG_MAX] = {"en", "ja", "zh_cn", "zh_tw"};

const std::string* LangData::GetInfo(int id)
{
    // As unsigned, -1 becomes a huge value, so one comparison rejects both ends.
    if (static_cast<unsigned>(id) >= static_cast<unsigned>(LANG_MAX)) {
        return nullptr;
    }
    return &m_info[id];
}

int LangData::GetSystemLanguage()
{
    const std::string tag = zen::deviceLanguageTag();
    // "zh_tw" gives "zh"; a tag without '_' is kept whole. The view points into tag.
    const std::string_view lang = std::string_view(tag).substr(0, tag.find('_'));
    if (lang == "ja") {
        return LANG_JA;
    }
    if (lang == "zh") {
        if (zen::deviceLanguageChosen() && tag == m_info[LANG_ZH_HANT]) {
            return LANG_ZH_HANT;
        }
        return LANG_ZH_HANS;
    }
    return LANG_EN;
}

int LangData::IdFromName(std::string_view name)
{
    for (int id = 0; id < LANG_MAX; ++id) {
        if (name == m_info[id]) {
            return id;
        }
    }
    return -1;
}
