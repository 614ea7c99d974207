/*
 * Holds the ranking-service texts as a constant table that the lookups in DictDataBase read
 * through GetDictdata. A string's position in its entry is its language id, 0 to 3 for en, ja,
 * zh_cn and zh_tw, so the order within an entry must stay. Keys ending in 1 to 4 form the steps
 * that ConnectingText::Cycle builds from a prefix and a number; if one were absent, its step would
 * show a blank label. Find returns "%d" unfilled, leaving the number to its caller.
 */
#include "localize/DictDravik.h"

// Texts shown while the game talks to the ranking service. The Japanese "LogoSceneConnect"
// texts begin with an ideographic space; the dots are katakana middle dots.
const sDictData DictDravik::m_info = {
    {"Register", LocalizeString{"Registering", "登録しています", "注册中", "註冊中"}},
    {"LoginAuth", LocalizeString{"Authenticating", "認証しています", "认证中", "認證中"}},
    {"Top100RankingRecv", LocalizeString{"Receiving top100 ranking(%d)", "Top100ランキング(%d)を取得しています", "获取Top100排名榜中", "獲取Top100排名榜中"}},
    {"My100RankingRecv", LocalizeString{"Receiving my100 ranking(%d)", "My100ランキング(%d)を取得しています", "获取MyTop100排名榜中", "獲取MyTop100排名榜中"}},
    {"OnlyRankRecv", LocalizeString{"Receiving rank(%d)", "順位(%d)を受信しています", "接收您的排名(%d)中", "接收您的排名(%d)中"}},
    {"SubmitScore", LocalizeString{"Sending score(%d)", "スコア(%d)を送信しています", "发送您的分数(%d)中", "發送您的分數(%d)中"}},
    {"RegisterSceneCompleted", LocalizeString{"Completed", "通信終了しました", "通信已结束", "通訊已結束"}},
    {"LogoSceneConnect1", LocalizeString{"Connecting..", "　通信中・・", "连接中・・", "連接中・・"}},
    {"LogoSceneConnect2", LocalizeString{"Connecting...", "　通信中・・・", "连接中・・・", "連接中・・・"}},
    {"LogoSceneConnect3", LocalizeString{"Connecting", "　通信中", "连接中", "連接中"}},
    {"LogoSceneConnect4", LocalizeString{"Connecting.", "　通信中・", "连接中・", "連接中・"}},
    {"LogoSceneCompleted", LocalizeString{"Completed", "通信終了しました", "通讯已结束", "通訊已結束"}},
    {"TitleSceneScoreSubmit1", LocalizeString{"Connecting..", "通信中・・", "连接中・・", "連接中・・"}},
    {"TitleSceneScoreSubmit2", LocalizeString{"Connecting...", "通信中・・・", "连接中・・・", "連接中・・・"}},
    {"TitleSceneScoreSubmit3", LocalizeString{"Connecting", "通信中", "连接中", "連接中"}},
    {"TitleSceneScoreSubmit4", LocalizeString{"Connecting.", "通信中・", "连接中・", "連接中・"}},
    {"TitleSceneScoreSubmitted", LocalizeString{"Completed", "通信終了しました", "通讯已结束", "通訊已結束"}},
    {"RankingSceneScoreSubmit1", LocalizeString{"Connecting..", "通信中・・", "连接中・・", "連接中・・"}},
    {"RankingSceneScoreSubmit2", LocalizeString{"Connecting...", "通信中・・・", "连接中・・・", "連接中・・・"}},
    {"RankingSceneScoreSubmit3", LocalizeString{"Connecting", "通信中", "连接中", "連接中"}},
    {"RankingSceneScoreSubmit4", LocalizeString{"Connecting.", "通信中・", "连接中・", "連接中・"}},
    {"RankingSceneSuccess", LocalizeString{"Success", "通信成功しました", "通讯成功", "通訊成功"}},
    {"RankingSceneError", LocalizeString{"Network Error", "通信失敗しました", "通讯失败", "通訊失敗"}},
};

// Returns by value, so changes to the result never reach m_info. With the number ignored,
// Find(key) and Find(key, n) give the same text.
sDictData DictDravik::GetDictdata(int) { return m_info; }
