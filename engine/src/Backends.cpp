/*
 * Holds the single current set of backend makers, initially the headless one. Installing swaps the
 * whole set and returns the previous one, which a caller can reinstall later.
 */
#include "engine/Backends.h"

#include "audio/LivePlayer.h"
#include "engine/Audio.h"
#include "engine/WebView.h"

#include <utility>

namespace zen {

namespace {

Backends& installed()
{
    static Backends set = headlessBackends();
    return set;
}

} // namespace

Backends installBackends(Backends set)
{
    Backends previous = std::exchange(installed(), std::move(set));
    closeAudioPlayer();
    return previous;
}

const Backends& installedBackends()
{
    return installed();
}

Backends headlessBackends()
{
    // Empty makers: the engine's own kinds.
    return {};
}

} // namespace zen
