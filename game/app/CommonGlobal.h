// A few values that outlive scenes, and the addresses of the maker's pages.
#pragma once

#include "app/Singleton.h"

#include <string>

class CommonGlobal : public Singleton<CommonGlobal> {
public:
    // The app id every house-ad and site address carries.
    static constexpr int kAppId = 67;

    CommonGlobal();
    ~CommonGlobal() override = default;

    // Points the two house-ad addresses at another server (scheme and host), as the desktop
    // edition's local service and the tests need.
    void SetHouseAdBase(const std::string& base);

    int m_information_check = 1;
    int m_interstitial_count = 1;
    std::string m_production_url;
    std::string m_icon_url;
    std::string m_site_url;
    std::string m_applist_url;
};
