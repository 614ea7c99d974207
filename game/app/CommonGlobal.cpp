/*
 * Builds the site and house-ad addresses, each ending in the app id as its query, so a base must
 * not carry a query of its own.
 */
#include "app/CommonGlobal.h"

#include <zindrel/Settings.h>

#include <cstdio>

namespace {

std::string withAppId(const std::string& base)
{
    char buffer[1024];
    // An address longer than 1023 characters is cut to fit the buffer.
    std::snprintf(buffer, sizeof buffer, "%s?app_id=%d", base.c_str(), CommonGlobal::kAppId);
    return buffer;
}

} // namespace

CommonGlobal::CommonGlobal()
    : m_site_url(withAppId(settings::kSiteUrl)), m_applist_url(withAppId(std::string(settings::kSiteUrl) + "/applist"))
{
    SetHouseAdBase(settings::kHouseAdUrl);
}

void CommonGlobal::SetHouseAdBase(const std::string& base)
{
    m_production_url = withAppId(base + "/api/production/screen2/screen2_index.php");
    m_icon_url = withAppId(base + "/api/production/icon/icon_index.php");
}
