package org.zindrel.desktop;

import java.util.HashMap;
import java.util.Map;

/**
 * What the desktop host says on its panels, in the game's four languages ("en", "ja", "zh_cn",
 * "zh_tw"). A language without a text falls back to English.
 */
public final class HostTexts {
    private static final String[] LANGUAGES = {"en", "ja", "zh_cn", "zh_tw"};
    private static final Map<String, String[]> TEXTS = new HashMap<>();

    static {
        put("quit.title", "Quit Zindrel?", "ジンドレルを終了しますか？", "要退出Zindrel吗？", "要退出Zindrel嗎？");
        put("quit.message", "Thanks for playing. Your best time is kept for your next visit.",
            "遊んでくれてありがとう。ベストタイムは次回まで保存されます。",
            "感谢游玩。您的最佳时间会保留到下次。", "感謝遊玩。您的最佳時間會保留到下次。");
        put("yes", "Yes", "はい", "是", "是");
        put("no", "No", "いいえ", "否", "否");
        put("ad.message",
            "100 targets, one column, one clock. How fast are you? The maker's reflex game, free on your phone.",
            "100個の的、1本の列、1つの時計。あなたはどれだけ速い？作者の反射神経ゲーム、スマホで無料。",
            "100个靶子，一列，一个计时器。你有多快？作者的反应游戏，手机上免费玩。",
            "100個靶子，一列，一個計時器。你有多快？作者的反應遊戲，手機上免費玩。");
        put("ad.close", "Close", "閉じる", "关闭", "關閉");
        put("banner", "More reflex games from the maker", "作者の反射神経ゲームをもっと", "作者的更多反应游戏",
            "作者的更多反應遊戲");
        put("consent.title", "Ads that suit you", "あなたに合った広告", "适合您的广告", "適合您的廣告");
        put("consent.message",
            "May we use data about how you use this game to show you ads that suit you? Ads keep the game free.",
            "このゲームの遊び方のデータを使って、あなたに合った広告を表示してもよいですか？広告のおかげでゲームは無料です。",
            "我们可以使用您玩这个游戏的数据来显示适合您的广告吗？广告让游戏保持免费。",
            "我們可以使用您玩這個遊戲的資料來顯示適合您的廣告嗎？廣告讓遊戲保持免費。");
        put("consent.yes", "Yes, personalise my ads", "はい、広告をパーソナライズする", "是，个性化我的广告",
            "是，個人化我的廣告");
        put("consent.no", "No, ads that are not personalised", "いいえ、パーソナライズしない広告", "否，非个性化广告",
            "否，非個人化廣告");
        put("share.title", "Share", "共有", "分享", "分享");
        put("share.done", "Done", "完了", "完成", "完成");
        put("review.title", "Enjoying Zindrel?", "ジンドレルを楽しんでいますか？", "喜欢Zindrel吗？", "喜歡Zindrel嗎？");
        put("review.message", "Would you rate it in the store? It takes a moment and helps the game a lot.",
            "ストアで評価していただけますか？すぐに終わり、ゲームの大きな励みになります。",
            "愿意在商店为它评分吗？只需片刻，对游戏帮助很大。", "願意在商店為它評分嗎？只需片刻，對遊戲幫助很大。");
        put("review.rate", "Rate", "評価する", "评分", "評分");
        put("review.later", "Not now", "今はしない", "以后再说", "以後再說");
    }

    private HostTexts() {}

    private static void put(String key, String... texts) {
        TEXTS.put(key, texts);
    }

    /** The text of {@code key} in {@code language}; the key itself when there is none. */
    public static String get(String key, String language) {
        String[] texts = TEXTS.get(key);
        if (texts == null) {
            return key;
        }
        for (int i = 0; i < LANGUAGES.length; ++i) {
            if (LANGUAGES[i].equals(language) && texts[i] != null && !texts[i].isEmpty()) {
                return texts[i];
            }
        }
        return texts[0];
    }
}
