/*
 * Keeps the language id among the four valid ones: SetLang ignores any other value, and GetLang
 * repairs a bad one that was written straight into lang, as can happen through the pointers from
 * Fields().
 */
#include "data/DataSystem.h"

#include "localize/LangData.h"

DataSystem::DataSystem() : lang(LangData::getInstance()->GetSystemLanguage()) {}

void DataSystem::SetLang(int id)
{
    if (checkLang(id)) {
        lang = id;
    }
}

int DataSystem::GetLang()
{
    if (!checkLang(lang)) {
        lang = LangData::getInstance()->GetSystemLanguage();
    }
    return lang;
}

RecordFields DataSystem::Fields()
{
    return {
        {"reserved", &reserved},       {"seVolume", &seVolume},   {"bgmVolume", &bgmVolume},
        {"reviewCount", &reviewCount}, {"howtoFlag", &howtoFlag}, {"gameKind", &gameKind},
        {"playCount", &playCount},     {"lang", &lang},           {"useSavedLang", &useSavedLang},
    };
}
