// Language ids and their short names; the names also name the folders of localized sheets.
#pragma once

#include "app/Singleton.h"

#include <string>
#include <string_view>

class LangData : public Singleton<LangData> {
public:
    enum LANG { LANG_EN = 0, LANG_JA = 1, LANG_ZH_HANS = 2, LANG_ZH_HANT = 3, LANG_MAX };

    static const std::string m_info[LANG_MAX];

    LangData() = default;

    // The short name of a language id, or null for an id outside 0-3.
    [[nodiscard]] static const std::string* GetInfo(int id);

    // The id for the device language: Japanese, Chinese (any script or region), else English.
    // Traditional Chinese only when the user chose "zh_tw" explicitly (desktop --lang).
    [[nodiscard]] static int GetSystemLanguage();

    // The id whose short name is `name`, or -1.
    [[nodiscard]] static int IdFromName(std::string_view name);

    // Calls `attempt` with `lang`, then English, then Japanese, each language once, until one
    // call answers true; texts and localized sheets fall back in this order.
    template <class Attempt> static bool WithFallback(int lang, Attempt attempt)
    {
        if (attempt(lang)) {
            return true;
        }
        if (lang != LANG_EN && attempt(int(LANG_EN))) {
            return true;
        }
        return lang != LANG_JA && attempt(int(LANG_JA));
    }
};
