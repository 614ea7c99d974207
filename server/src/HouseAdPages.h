// The house-ad pages: the maker's other apps, each icon linking to its store page. Written for
// small layout engines (inline blocks and tables, no flexible boxes) at 375 CSS pixels across.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zsrv {

struct HouseAdApp {
    int id;
    const char* name;
    const char* slug; // its store page is <store base>/<slug>
    const char* tagline;
};

// Every app of the maker, this game (67) among them.
[[nodiscard]] const std::vector<HouseAdApp>& houseAdApps();

// The app id of a page's query: nullopt for none; -1 when it is not a plain decimal number.
[[nodiscard]] std::optional<int> parseAppId(const std::string& text);

// The icon strip (88 CSS pixels high) and the full-screen page for the app `appId`, which is
// left out of its own pages. `storeBase` has no trailing slash.
[[nodiscard]] std::string houseAdIconPage(std::optional<int> appId, const std::string& storeBase);
[[nodiscard]] std::string houseAdScreenPage(std::optional<int> appId, const std::string& storeBase);

// The address of an app's icon, relative to the service: "/api/production/icon/app_<id>.png".
[[nodiscard]] std::string houseAdIconPath(int id);

} // namespace zsrv
