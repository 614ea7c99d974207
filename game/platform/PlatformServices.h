// The host-backed service implementations the launch installs into their dispatchers.
#pragma once

namespace PlatformServices {

// Banner, interstitial, device and consent services: installed first, before the screen is measured.
void InstallAdAndDeviceInterfaces();

// Web links and review, sharing and the exit ad: installed once the global data exists.
void InstallHostServiceInterfaces();

} // namespace PlatformServices
