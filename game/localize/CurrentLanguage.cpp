/*
 * Offers LangData's device-language lookup as a free function.
 */
#include "localize/LangData.h"

int CurrentLanguageId()
{
    return LangData::getInstance()->GetSystemLanguage();
}
