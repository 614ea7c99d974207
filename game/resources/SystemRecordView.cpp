/*
 * Answers with the current language id, game kind 0 and full volumes.
 */
#include "resources/SystemRecordView.h"

#include "localize/LangData.h"

int SystemRecordLang() { return CurrentLanguageId(); }
int SystemRecordGameKind() { return 0; }
float SystemRecordVolumeSE() { return 1.0f; }
float SystemRecordVolumeBGM() { return 1.0f; }
