/*
 * Turns a key into one string: the derived class supplies the table through GetDictdata,
 * Dict::Find picks the key's texts, and WithFallback chooses the language.
 */
#include "localize/DictDataBase.h"

#include "data/DataSystemManager.h"
#include "localize/LangData.h"

std::string DictDataBase::Find(const std::string& key)
{
    return find(Dict::Find(key, GetDictdata()));
}

std::string DictDataBase::Find(const std::string& key, int n)
{
    return find(Dict::Find(key, GetDictdata(n)));
}

std::string DictDataBase::find(const LocalizeString& texts)
{
    return find(texts, DataSystemManager::getInstance()->getData().GetLang());
}

std::string DictDataBase::find(const LocalizeString& texts, int lang)
{
    std::string text;
    // An absent key arrives as an empty LocalizeString, so each attempt fails and the result is
    // "".
    if (LangData::WithFallback(lang, [&](int id) { return texts.Find(id, text); })) {
        return text;
    }
    return {};
}
