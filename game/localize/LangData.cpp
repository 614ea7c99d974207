#include "localize/LangData.h"

#include <cstdlib>
#include <string_view>

const char* const LangData::m_info[LANG_MAX] = {"en", "ja", "zh_cn", "zh_tw"};

const char* LangData::GetInfo(int id)
{
    return unsigned(id) < unsigned(LANG_MAX) ? m_info[id] : nullptr;
}

int LangData::GetSystemLanguage()
{
    std::string_view language;
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') {
            language = value;
            break;
        }
    }
    if (language.starts_with("ja")) {
        return LANG_JA;
    }
    if (language.starts_with("zh")) {
        return LANG_ZH_HANS;
    }
    return LANG_EN;
}
