// The engine's way to a backend part: the installed set's maker, or the headless set's where the
// installed one leaves it empty.
#pragma once

#include "engine/Backends.h"

namespace zen {

// headlessBackends(), made once.
[[nodiscard]] const Backends& headlessSet();

template <class Maker>
[[nodiscard]] const Maker& backendMaker(Maker Backends::*part)
{
    const Maker& installed = installedBackends().*part;
    return installed ? installed : headlessSet().*part;
}

} // namespace zen
