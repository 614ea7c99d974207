#include "localize/DictSystem.h"

// Texts of loading and input screens, by language id: en, ja, zh_cn, zh_tw.
const sDictData DictSystem::m_info = {
    {"LogoSceneLoad1", LocalizeString{"Loading..", "ロード中・・", "加载中・・", "加載中・・"}},
    {"LogoSceneLoad2", LocalizeString{"Loading...", "ロード中・・・", "加载中・・・", "加載中・・・"}},
    {"LogoSceneLoad3", LocalizeString{"Loading", "ロード中", "加载中", "加載中"}},
    {"LogoSceneLoad4", LocalizeString{"Loading.", "ロード中・", "加载中・", "加載中・"}},
    {"LogoSceneCompleted", LocalizeString{"Completed", "準備完了", "加载完成", "載入完成"}},
    {"RegisterScenePlaceHolder", LocalizeString{"Touch Input", "タッチで入力", "触摸输入", "觸摸輸入"}},
};

sDictData DictSystem::GetDictdata(int) { return m_info; }
