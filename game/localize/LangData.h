// Language ids and the choice of one from the device language.
#pragma once

#include "app/Singleton.h"

class LangData : public Singleton<LangData> {
public:
    enum {
        LANG_EN = 0,
        LANG_JA = 1,
        LANG_ZH_HANS = 2,
        LANG_ZH_HANT = 3,
        LANG_MAX = 4,
    };

    static const char* const m_info[LANG_MAX];

    // The short name of a language id ("en", "ja", "zh_cn", "zh_tw"), or null for any other id.
    static const char* GetInfo(int id);

    // Japanese gives LANG_JA, any Chinese LANG_ZH_HANS, anything else LANG_EN. On the desktop the
    // device language is the first set of LANGUAGE, LC_ALL, LC_MESSAGES and LANG.
    static int GetSystemLanguage();
};
