#include "BackendMakers.h"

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

const Backends& headlessSet()
{
    static const Backends set = headlessBackends();
    return set;
}

} // namespace zen
