/*
 * Builds two HTML pages, a strip of icons and a full-screen list, from one fixed table of apps.
 * Each page starts from a shared head, adds its own style rules, then appends one block for each
 * app that shownFor leaves in. A caller turns the query text into an app id with parseAppId and
 * passes the result to either page builder.
 */
#include "HouseAdPages.h"

#include <cstdlib>

namespace zsrv {

namespace {

// Without an id, or with one that matches no row, such as the -1 of parseAppId, the full table is
// shown. The pointers refer to the static table in houseAdApps and stay valid because it never
// changes.
std::vector<const HouseAdApp*> shownFor(std::optional<int> appId)
{
    std::vector<const HouseAdApp*> out;
    for (const HouseAdApp& app : houseAdApps()) {
        if (!appId || app.id != *appId) {
            out.push_back(&app);
        }
    }
    return out;
}

std::string storeLink(const std::string& storeBase, const HouseAdApp& app)
{
    return storeBase + "/" + app.slug;
}

// Ends inside an open style element: each page must add its rules and then close both the style
// and the head.
const char* kHead = R"html(<!DOCTYPE html>
<html><head><meta charset="utf-8"><meta name="viewport" content="width=device-width">
<title>More games</title>
<style>
)html";

} // namespace

// Row order is display order on both pages. Names and taglines go into the HTML as they stand,
// also inside alt attributes, so a new row's text must already be fit for HTML.
const std::vector<HouseAdApp>& houseAdApps()
{
    static const std::vector<HouseAdApp> apps = {
        {61, "Pebble Drop", "pebble-drop", "Stack the stones before the tide comes in."},
        {62, "Neon Sprint", "neon-sprint", "One thumb, one lane, no brakes."},
        {63, "Moon Miner", "moon-miner", "Dig deep, mind the oxygen."},
        {64, "Tiny Chef", "tiny-chef", "Forty orders, one small kitchen."},
        {65, "Sky Hopper", "sky-hopper", "Hop from cloud to cloud as high as you dare."},
        {67, "zindrel", "zindrel", "A hundred targets, a hundred seconds."},
    };
    return apps;
}

std::optional<int> parseAppId(const std::string& text)
{
    if (text.empty()) {
        return std::nullopt;
    }
    // Nine digits at most, so the largest value, 999999999, fits an int and atoi cannot overflow.
    // Signs and spaces are refused too, which keeps -1 free to mean a malformed id.
    if (text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
        return -1;
    }
    return std::atoi(text.c_str());
}

std::string houseAdIconPath(int id)
{
    return "/api/production/icon/app_" + std::to_string(id) + ".png";
}

std::string houseAdIconPage(std::optional<int> appId, const std::string& storeBase)
{
    std::string html = kHead;
    // With its own app left out, the table of six gives five tiles of 19%, 95% of the width, and
    // nowrap keeps them in one row. A tile is 6 + 56 + 14 = 76 pixels high, within the strip's 88.
    // Adding apps to the table means changing the tile width.
    html += "body { margin: 0; background-color: #1f2a44; text-align: center; white-space: nowrap; }\n"
            "a { display: inline-block; width: 19%; margin-top: 6px; text-decoration: none; }\n"
            "img { display: block; width: 56px; height: 56px; margin: 0 auto; }\n"
            "span { display: block; color: #ffffff; font-size: 10px; line-height: 14px; }\n"
            "</style></head><body>";
    for (const HouseAdApp* app : shownFor(appId)) {
        html += "<a href=\"" + storeLink(storeBase, *app) + "\"><img src=\"" + houseAdIconPath(app->id) +
                "\" alt=\"" + app->name + "\"><span>" + app->name + "</span></a>";
    }
    html += "</body></html>\n";
    return html;
}

std::string houseAdScreenPage(std::optional<int> appId, const std::string& storeBase)
{
    std::string html = kHead;
    // Each app is a table row of two cells that look like one card: the icon cell rounds the left
    // corners and the text cell the right ones, with the gap between rows coming from
    // border-spacing.
    html += "body { margin: 0; padding: 16px 12px; background-color: #f4f6fb; color: #1f2a44; }\n"
            "h1 { margin: 0 0 12px 0; font-size: 22px; text-align: center; color: #2f80ed; }\n"
            "table { width: 100%; border-spacing: 0 10px; }\n"
            "td { vertical-align: middle; background-color: #ffffff; }\n"
            "td.icon { width: 84px; padding: 8px; border-radius: 12px 0 0 12px; }\n"
            "td.text { padding: 8px 8px 8px 4px; border-radius: 0 12px 12px 0; }\n"
            "img { display: block; width: 76px; height: 76px; }\n"
            "a { text-decoration: none; color: #1f2a44; }\n"
            ".name { display: block; font-size: 18px; font-weight: bold; }\n"
            ".tagline { display: block; font-size: 13px; color: #56607a; margin: 2px 0 6px 0; }\n"
            ".get { display: inline-block; padding: 4px 14px; background-color: #27ae60; color: #ffffff;"
            " font-size: 13px; font-weight: bold; border-radius: 10px; }\n"
            "</style></head><body><h1>More games from our studio</h1><table>";
    for (const HouseAdApp* app : shownFor(appId)) {
        std::string link = storeLink(storeBase, *app);
        // The link is written twice because an anchor cannot span two table cells; this way both
        // the icon and the text lead to the store page.
        html += "<tr><td class=\"icon\"><a href=\"" + link + "\"><img src=\"" + houseAdIconPath(app->id) +
                "\" alt=\"" + app->name + "\"></a></td><td class=\"text\"><a href=\"" + link +
                "\"><span class=\"name\">" + app->name + "</span><span class=\"tagline\">" + app->tagline +
                "</span><span class=\"get\">GET IT</span></a></td></tr>";
    }
    html += "</table></body></html>\n";
    return html;
}

} // namespace zsrv
