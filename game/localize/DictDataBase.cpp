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
    if (texts.Find(lang, text)) {
        return text;
    }
    if (lang != LangData::LANG_EN && texts.Find(LangData::LANG_EN, text)) {
        return text;
    }
    if (lang == LangData::LANG_JA) {
        return {};
    }
    if (texts.Find(LangData::LANG_JA, text)) {
        return text;
    }
    return {};
}
