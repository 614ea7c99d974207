// A dictionary of texts in the current language, with the fallback to English, then Japanese.
#pragma once

#include "localize/Dict.h"

#include <string>

class DictDataBase {
public:
    DictDataBase() = default;
    virtual ~DictDataBase() = default;

    virtual sDictData GetDictdata() { return GetDictdata(0); }
    virtual sDictData GetDictdata(int n) = 0;

    // The key's text in the current language; "" when the key is absent or has no usable text.
    std::string Find(const std::string& key);
    std::string Find(const std::string& key, int n);

    // The language choice alone: current language, then English, then Japanese (Japanese itself
    // falls back to English only).
    static std::string find(const LocalizeString& texts);
    static std::string find(const LocalizeString& texts, int lang);

protected:
    Dict m_dict;
};
