/*
 * Hands a vibration request to the running platform, refusing durations that are not finite and
 * positive; without a platform it does nothing.
 */
#include "engine/Device.h"

#include "engine/Log.h"
#include "engine/Platform.h"

#include <cmath>

namespace zen {

void vibrate(float seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0.0f) {
        log("DEVICE: no vibration for a duration of %g s", static_cast<double>(seconds));
        return;
    }
    if (Platform* platform = Platform::running()) {
        platform->vibrate(seconds);
    }
}

} // namespace zen
