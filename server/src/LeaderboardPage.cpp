/*
 * Builds the leaderboard's HTML pages as strings: a board, a player's card and an error page. Each
 * page function assembles its own content and hands it to document(), which adds the head, styles,
 * header and language switch. A language is a number from 0 to 3 that indexes the text tables, and
 * it is carried from page to page in the links. Player names are escaped on their way into the
 * markup, and nothing is kept between calls.
 */
#include "LeaderboardPage.h"

#include "HouseAdPages.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <functional>

namespace zsrv {

namespace {

// This game's own entry among the maker's apps: its icon heads the pages.
constexpr int kOwnAppId = 67;

// One text in the four languages, by language id.
struct Text {
    // In the order of kLanguageNames: English, Japanese, Simplified Chinese, Traditional Chinese.
    const char* in[4];
    // An id outside 0 to 3 falls back to English instead of reading past the array.
    [[nodiscard]] const char* operator()(int lang) const { return in[lang >= 0 && lang < 4 ? lang : 0]; }
};

// The position here is the language id used throughout. Text, kLanguageLabels and kLanguageTags
// follow the same order, so a further language has to be added to all of them and to the checks
// and loops that count to 4.
const char* const kLanguageNames[4] = {"en", "ja", "zh_cn", "zh_tw"};
// What each language calls itself, for the switch at the bottom of a page.
const char* const kLanguageLabels[4] = {"English", "日本語", "简体中文", "繁體中文"};
// The html lang attribute of each.
const char* const kLanguageTags[4] = {"en", "ja", "zh-Hans", "zh-Hant"};

constexpr Text kTitle{{"Leaderboard", "ランキング", "排行榜", "排行榜"}};
constexpr Text kTabAll{{"All time", "総合", "总榜", "總榜"}};
constexpr Text kTabWeek{{"This week", "今週", "本周", "本週"}};
constexpr Text kTabDay{{"Today", "今日", "今天", "今天"}};
constexpr Text kAboutAll{{"The best time of every player.", "全プレイヤーのベストタイム。", "每位玩家的最佳时间。",
                          "每位玩家的最佳時間。"}};
// These four period texts are printf patterns filled by format(): every translation needs exactly
// one %s, wherever its grammar puts it. kAboutAll is used as it stands and has none.
constexpr Text kAboutWeek{{"Personal bests set this week (%s, UTC).", "今週（%s、UTC）に出した自己ベスト。",
                           "本周（%s，UTC）创下的个人最佳。", "本週（%s，UTC）創下的個人最佳。"}};
constexpr Text kAboutDay{{"Personal bests set today (%s, UTC).", "今日（%s、UTC）に出した自己ベスト。",
                          "今天（%s，UTC）创下的个人最佳。", "今天（%s，UTC）創下的個人最佳。"}};
constexpr Text kAboutPastWeek{{"Personal bests set in the week %s (UTC).", "%s の週（UTC）に出した自己ベスト。",
                               "%s 周（UTC）创下的个人最佳。", "%s 週（UTC）創下的個人最佳。"}};
constexpr Text kAboutPastDay{{"Personal bests set on %s (UTC).", "%s（UTC）に出した自己ベスト。",
                              "%s（UTC）创下的个人最佳。", "%s（UTC）創下的個人最佳。"}};
// The %lld must stay in every translation, as the number overload of format() passes a long long.
constexpr Text kEntrants{{"%lld players", "参加者 %lld 人", "参与者 %lld 人", "參與者 %lld 人"}};
// Differs from kEntrants in English alone; the other languages have no separate singular here.
constexpr Text kOneEntrant{{"%lld player", "参加者 %lld 人", "参与者 %lld 人", "參與者 %lld 人"}};
constexpr Text kEarlier{{"Earlier", "前へ", "上一期", "上一期"}};
constexpr Text kLater{{"Later", "次へ", "下一期", "下一期"}};
constexpr Text kRank{{"Rank", "順位", "排名", "排名"}};
constexpr Text kName{{"Name", "名前", "名字", "名字"}};
constexpr Text kTime{{"Time (s)", "タイム（秒）", "时间（秒）", "時間（秒）"}};
constexpr Text kNoTimes{{"No times yet.", "まだ記録がありません。", "暂无记录。", "暫無記錄。"}};
constexpr Text kBest{{"Best time", "ベストタイム", "最佳时间", "最佳時間"}};
constexpr Text kNotRanked{{"No time", "記録なし", "无记录", "無記錄"}};
constexpr Text kOf{{"of %lld", "%lld 人中", "共 %lld 人", "共 %lld 人"}};
constexpr Text kBack{{"Back to the leaderboard", "ランキングへ戻る", "返回排行榜", "返回排行榜"}};
constexpr Text kBadRequest{{"This address is not a page of the leaderboard.", "このアドレスのページはありません。",
                            "此地址不是排行榜的页面。", "此地址不是排行榜的頁面。"}};
constexpr Text kNoPlayer{{"There is no such player.", "そのプレイヤーはいません。", "没有这位玩家。", "沒有這位玩家。"}};
constexpr Text kDown{{"The leaderboard cannot be read just now. Please try again shortly.",
                      "ただいまランキングを読み込めません。しばらくしてからお試しください。",
                      "暂时无法读取排行榜，请稍后再试。", "暫時無法讀取排行榜，請稍後再試。"}};

// The colours of the game's ranking screen: its orange header, the slate behind the lists, the
// night-blue list panel with its stripes, the blue rank plates and the gold of the best three.
const char* const kStyle = R"css(
*{box-sizing:border-box}
html{-webkit-text-size-adjust:100%}
body{margin:0;background:#a9b8cf;color:#1f2a44;font:16px/1.4 "DejaVu Sans",Arial,"Noto Sans CJK JP","Droid Sans Fallback",sans-serif}
header{background:linear-gradient(#f5a866,#c97a3a);color:#fff;padding:10px max(12px,calc((100% - 680px)/2 + 10px));text-shadow:0 2px 0 #613b1d;white-space:nowrap}
header a{color:#fff;text-decoration:none;display:inline-block;vertical-align:middle}
header img{width:48px;height:48px;vertical-align:middle;margin-right:10px;border-radius:10px}
header h1{display:inline-block;vertical-align:middle;margin:0;font-size:24px;letter-spacing:1px}
@media (max-width:420px){header h1{font-size:19px;letter-spacing:0}header img{width:40px;height:40px}}
main{max-width:680px;margin:0 auto;padding:10px}
nav{display:flex;gap:6px;margin:0 0 8px}
nav a{flex:1 1 0;min-width:0;text-align:center;padding:9px 4px;border-radius:10px 10px 0 0;background:#1f2a44;color:#cfd8e6;text-decoration:none;font-weight:bold;white-space:nowrap;overflow:hidden;text-overflow:ellipsis}
nav a[aria-current]{background:#f2994a;color:#fff}
.about{margin:0 0 8px;font-size:14px}
.steps{margin:0 0 6px;font-size:14px;display:flex;justify-content:space-between}
.steps a{color:#1f2a44;font-weight:bold}
.about b{white-space:nowrap}
table{width:100%;table-layout:fixed;border-collapse:separate;border-spacing:0;background:#1f2a44;color:#fff;border-radius:12px;overflow:hidden;border:3px solid #f2994a}
th{background:#2d9cdb;font-size:13px;padding:6px 4px;text-align:left}
td{padding:5px 4px;border-top:1px solid #2a3757}
tbody tr:nth-child(even){background:#26345a}
.rank{width:4.6em;text-align:center}
.time{width:6.4em;white-space:nowrap;text-align:right;font-variant-numeric:tabular-nums;padding-right:10px}
th.time{padding-right:10px}
td.name{white-space:nowrap;overflow:hidden;text-overflow:ellipsis}
td.name a{color:#fff;text-decoration:none}
td.name a:hover{text-decoration:underline}
.plate{display:inline-block;min-width:2.6em;padding:1px 5px;border-radius:12px;background:#2f80ed;font-weight:bold;font-size:14px}
.top .plate{background:#f2c94c;color:#1f2a44}
.empty{padding:24px;text-align:center}
.card{background:#1f2a44;color:#fff;border-radius:12px;border:3px solid #f2994a;padding:12px}
.card h2{margin:0 0 8px;font-size:22px;white-space:nowrap;overflow:hidden;text-overflow:ellipsis}
.card table{border:0;border-radius:0}
.card td,.card th{padding:6px 4px}
.back{display:inline-block;margin:12px 0 0;color:#1f2a44;font-weight:bold}
footer{max-width:680px;margin:0 auto;padding:6px 10px 16px;font-size:13px}
footer a{color:#1f2a44;margin-right:10px}
footer a[aria-current]{font-weight:bold;text-decoration:none}
)css";

// Fills a pattern holding one %s. The result is cut at 511 bytes, so this is for short values such
// as a period's key, not for free text.
std::string format(const char* pattern, const std::string& value)
{
    char text[512];
    std::snprintf(text, sizeof text, pattern, value.c_str());
    return text;
}

// The same for a pattern with one %lld. The cast matters because int64_t is plain long on some
// platforms, which would not match the pattern.
std::string format(const char* pattern, int64_t value)
{
    char text[256];
    std::snprintf(text, sizeof text, pattern, static_cast<long long>(value));
    return text;
}

// The result goes straight into an href attribute, hence the escaped ampersands. The language
// comes last and is always there, so no separator is left dangling: query(nullptr, 3) gives
// ?lang=zh_tw. The language indexes the table unchecked and must be 0 to 3, and `at` is inserted
// as it is, so it has to be free of special characters, as the days from isoDay are.
std::string query(const char* period, int lang, const std::string& at = {})
{
    std::string out = "?";
    if (period) {
        out += std::string("period=") + period + "&amp;";
    }
    if (!at.empty()) {
        out += "at=" + at + "&amp;";
    }
    return out + "lang=" + kLanguageNames[lang];
}

std::string boardLink(Period period, int lang, const std::string& at = {})
{
    return std::string(kLeaderboardPath) + query(periodName(period), lang, at);
}

// A player's page shows all periods together, so its link carries the language but no period.
std::string playerLink(int64_t id, int lang)
{
    return std::string(kLeaderboardPlayerDir) + std::to_string(id) + query(nullptr, lang);
}

// The document around a page's content; `self` links the language switch to this page.
std::string document(int lang, const std::string& title, const std::string& content,
                     const std::function<std::string(int)>& self)
{
    // Expects lang to be 0 to 3, as the tag table is indexed without a check.
    std::string icon = houseAdIconPath(kOwnAppId);
    std::string out;
    // Room for the content plus the frame around it, to spare reallocations; the string still
    // grows if this is too little.
    out.reserve(content.size() + 4096);
    out += "<!DOCTYPE html>\n<html lang=\"";
    out += kLanguageTags[lang];
    out += "\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    // The title is escaped here, so callers pass it as plain text. The content below is inserted
    // untouched and must already be finished HTML.
    out += htmlEscape(title);
    out += " · Zindrel</title>\n<link rel=\"icon\" href=\"" + icon + "\">\n<style>";
    out += kStyle;
    out += "</style>\n</head>\n<body>\n<header><a href=\"" + boardLink(Period::All, lang) + "\"><img src=\"" + icon +
           "\" alt=\"\"><h1>Zindrel · ";
    out += kTitle(lang);
    out += "</h1></a></header>\n<main>\n";
    out += content;
    out += "</main>\n<footer>";
    // self is called during this loop and not kept, so callers may pass lambdas that refer to
    // their own locals. It has to return a link ready for an attribute.
    for (int other = 0; other < 4; ++other) {
        out += "<a href=\"" + self(other) + "\" lang=\"" + kLanguageTags[other] + "\"" +
               (other == lang ? " aria-current=\"true\"" : "") + ">" + kLanguageLabels[other] + "</a>";
    }
    out += "</footer>\n</body>\n</html>\n";
    return out;
}

// Any period but week and day gets the all-time text.
const Text& tabText(Period period)
{
    return period == Period::Week ? kTabWeek : period == Period::Day ? kTabDay : kTabAll;
}

// The bdi element isolates the name's writing direction, so a right-to-left name cannot reorder
// the text around it. The name is escaped here, so callers must not escape it first.
std::string nameCell(const std::string& name) { return "<bdi>" + htmlEscape(name) + "</bdi>"; }

} // namespace

// The match is exact, including case. Nothing is returned for an unknown or empty name, which
// leaves the choice of a fallback to the caller.
std::optional<int> parsePageLanguage(const std::string& text)
{
    for (int lang = 0; lang < 4; ++lang) {
        if (text == kLanguageNames[lang]) {
            return lang;
        }
    }
    return std::nullopt;
}

// The reverse of parsePageLanguage, with English for an id out of range.
const char* pageLanguageName(int lang) { return kLanguageNames[lang >= 0 && lang < 4 ? lang : 0]; }

// Walks the comma-separated items once, keeping the best supported one so far. For "fr,
// zh-HK;q=0.7, en;q=0.7" French is passed over, zh-HK takes the lead with 0.7, and English, being
// only equal, does not replace it: the result is 3. An empty header gives 0, English.
int pageLanguageFor(const std::string& acceptLanguage)
{
    // "ja, en-GB;q=0.8, zh-TW;q=0.5": the supported language with the highest weight, the
    // first of equal ones. Traditional Chinese for the regions and the script that write it.
    int best = 0;
    // Starting from 0 with a strict comparison below means that a language refused with q=0 is
    // never chosen.
    double bestWeight = 0;
    size_t at = 0;
    while (at < acceptLanguage.size()) {
        size_t end = acceptLanguage.find(',', at);
        if (end == std::string::npos) {
            end = acceptLanguage.size();
        }
        std::string item = acceptLanguage.substr(at, end - at);
        // Steps over the comma; after the last item this lies past the end and stops the loop.
        at = end + 1;
        double weight = 1;
        if (size_t semi = item.find(';'); semi != std::string::npos) {
            size_t q = item.find("q=", semi);
            // An item without q= counts as 1. atof stops at the first character that is not part
            // of the number and gives 0 when there is none, which takes the item out of the
            // running.
            weight = q == std::string::npos ? 1 : std::atof(item.c_str() + q + 2);
            // Cuts the parameters off, leaving the tag alone. This has to follow the reading of
            // the weight, which needs them.
            item.resize(semi);
        }
        std::string tag;
        for (char ch : item) {
            if (ch != ' ' && ch != '\t') {
                // Tags are compared in lower case and without blanks. The cast keeps bytes above
                // 127 from reaching tolower as negative values, for which it is undefined.
                tag += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            }
        }
        // Matches the whole tag or a prefix ending at a hyphen: "en" takes "en" and "en-gb" but
        // not a longer code that merely begins with the same letters.
        auto starts = [&](const char* prefix) {
            const std::string p = prefix;
            return tag == p || tag.rfind(p + "-", 0) == 0;
        };
        // Stays -1 for languages without a translation, and for "*", so they never compete.
        int lang = -1;
        if (starts("en")) {
            lang = 0;
        } else if (starts("ja")) {
            lang = 1;
        } else if (starts("zh")) {
            // The script may be named without a region, or the region without a script, so both
            // are looked for. "zh-hant" and "zh-hk" give 3, while plain "zh" and "zh-hans-hk" give
            // 2.
            const bool traditional = tag.find("hant") != std::string::npos || starts("zh-tw") || starts("zh-hk") ||
                                     starts("zh-mo");
            lang = traditional ? 3 : 2;
        }
        if (lang >= 0 && weight > bestWeight) {
            best = lang;
            bestWeight = weight;
        }
    }
    return best;
}

// Whole seconds and three padded digits, with no minutes: 5007 gives 5.007 and 83450 gives 83.450.
// Meant for times of zero or more, as a negative remainder would bring its own minus sign.
std::string formatSeconds(int64_t ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(ms / 1000), static_cast<long long>(ms % 1000));
    return text;
}

// Covers both kinds of quote, so the result fits in attributes as well as in text. One pass over
// the input means that the ampersands it adds are not escaped again; calling it twice on a text
// would do that. UTF-8 letters pass unchanged, since their bytes never equal these ASCII
// characters.
std::string htmlEscape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += ch;
        }
    }
    return out;
}

std::string boardPage(const BoardView& view, int lang)
{
    const Period period = view.span.period;
    std::string content = "<nav>";
    // The tabs carry no day, so switching periods leaves a past board behind.
    for (Period tab : {Period::All, Period::Week, Period::Day}) {
        content += "<a href=\"" + boardLink(tab, lang) + "\"" + (tab == period ? " aria-current=\"page\"" : "") + ">" +
                   tabText(tab)(lang) + "</a>";
    }
    content += "</nav>\n";
    // The weeks and days before this one keep their boards; the way to them, and back.
    std::string at;
    // All time has no neighbours to step to.
    if (period != Period::All) {
        // One day before the start falls in the preceding period whatever the length of this one:
        // for a week that starts on a Monday, the link names the Sunday before it.
        content += "<p class=\"steps\"><a rel=\"prev\" href=\"" +
                   boardLink(period, lang, isoDay(view.span.start - std::chrono::hours(24))) + "\">← " + kEarlier(lang) +
                   "</a>";
        // A period still running has no later board to offer. Then `at` stays empty too, and the
        // language links name no day; for an ended one they hold its first day, so that switching
        // language stays on the same board.
        if (view.ended) {
            at = isoDay(view.span.start);
            // The end of this period is taken as a day of the next one.
            content += "<a rel=\"next\" href=\"" + boardLink(period, lang, isoDay(view.span.end)) + "\">" + kLater(lang) +
                       " →</a>";
        }
        content += "</p>\n";
    }
    content += "<p class=\"about\">";
    // For all time this picks a day text that goes unused, as the next statement takes kAboutAll
    // instead.
    const Text& about = period == Period::Week ? (view.ended ? kAboutPastWeek : kAboutWeek)
                                               : (view.ended ? kAboutPastDay : kAboutDay);
    content += period == Period::All ? std::string(kAboutAll(lang)) : format(about(lang), view.span.key);
    content += " <b class=\"entrants\">" +
               format((view.page.entrants == 1 ? kOneEntrant : kEntrants)(lang), view.page.entrants) + "</b></p>\n";
    content += "<table>\n<thead><tr><th class=\"rank\">";
    content += kRank(lang);
    content += "</th><th class=\"name\">";
    content += kName(lang);
    content += "</th><th class=\"time\">";
    content += kTime(lang);
    content += "</th></tr></thead>\n<tbody>\n";
    for (const RankRow& row : view.page.rows) {
        // The row's own rank decides, not its place in the table: rows that start at rank 51 get
        // no gold plates, and players tied within the best three all do.
        content += row.rank <= 3 ? "<tr class=\"top\">" : "<tr>";
        content += "<td class=\"rank\"><span class=\"plate\">" + std::to_string(row.rank) +
                   "</span></td><td class=\"name\"><a href=\"" + playerLink(row.player, lang) + "\">" +
                   nameCell(row.name) + "</a></td><td class=\"time\">" + formatSeconds(row.score) + "</td></tr>\n";
    }
    // One cell across the three columns stands in for the missing rows; it must follow the number
    // of header cells.
    if (view.page.rows.empty()) {
        content += "<tr><td class=\"empty\" colspan=\"3\">";
        content += kNoTimes(lang);
        content += "</td></tr>\n";
    }
    content += "</tbody>\n</table>\n";
    // Both captured locals outlive the call, since document() builds the links before it returns.
    return document(lang, std::string(kTitle(lang)) + " · " + tabText(period)(lang), content,
                    [&](int other) { return boardLink(period, other, at); });
}

std::string playerPage(const PlayerView& view, int lang)
{
    std::string content = "<section class=\"card\">\n<h2>" + nameCell(view.player.name) + "</h2>\n<table>\n";
    content += "<thead><tr><th></th><th class=\"time\">";
    content += kBest(lang);
    content += "</th><th class=\"rank\">";
    content += kRank(lang);
    content += "</th></tr></thead>\n<tbody>\n";
    // Each span is paired with the standing at the same index, stopping at the end of the shorter
    // list.
    for (size_t i = 0; i < view.spans.size() && i < view.player.standings.size(); ++i) {
        const auto& standing = view.player.standings[i];
        content += "<tr><td><a class=\"period\" href=\"" + boardLink(view.spans[i].period, lang) +
                   "\" style=\"color:#fff\">" + tabText(view.spans[i].period)(lang) + "</a></td>";
        if (standing) {
            content += "<td class=\"time\">" + formatSeconds(standing->score) +
                       "</td><td class=\"rank\"><span class=\"plate\">" + std::to_string(standing->rank) +
                       "</span><br><small>" + format(kOf(lang), standing->entries) + "</small></td>";
        } else {
            // Spans the time and rank columns, so that a period without a time keeps the table's
            // shape.
            content += "<td class=\"time\" colspan=\"2\">";
            content += kNotRanked(lang);
            content += "</td>";
        }
        content += "</tr>\n";
    }
    content += "</tbody>\n</table>\n</section>\n<a class=\"back\" href=\"" + boardLink(Period::All, lang) + "\">";
    content += kBack(lang);
    content += "</a>\n";
    const int64_t id = view.player.id;
    // The name goes in unescaped as the title because document() escapes it; the heading above got
    // its escaping from nameCell.
    return document(lang, view.player.name, content, [&](int other) { return playerLink(id, other); });
}

// The status only picks the text: 404 for a missing player, 503 for a board that cannot be read,
// and any other value the bad-address text. Sending that status with the page is left to the
// caller.
std::string errorPage(int status, int lang)
{
    const Text& text = status == 404 ? kNoPlayer : status == 503 ? kDown : kBadRequest;
    std::string content = "<section class=\"card\"><p>";
    content += text(lang);
    content += "</p></section>\n<a class=\"back\" href=\"" + boardLink(Period::All, lang) + "\">";
    content += kBack(lang);
    content += "</a>\n";
    // The language switch leads to the all-time board in the chosen language, as this function is
    // not given the address that failed.
    return document(lang, kTitle(lang), content, [&](int other) { return boardLink(Period::All, other); });
}

} // namespace zsrv
