// The device: vibration here; the user-interface language in DeviceLanguage.h.
#pragma once

#include "engine/DeviceLanguage.h"

namespace zen {

// Vibrates the device for `seconds` through the running platform (a phone's vibrator, a game
// controller's rumble on the desktop). A duration that is not a positive number is logged and
// ignored; without a platform nothing happens.
void vibrate(float seconds);

} // namespace zen
