// The "connecting" texts a screen cycles through while it waits on the ranking service: the
// DictDravik texts <prefix>1 to <prefix>4, each shown for 0.2, 0.5, 0.4 and 0.2 s, forever.
#pragma once

#include "engine/Action.h"
#include "engine/Label.h"

#include <string>

namespace ConnectingText {

// The action to run on `label` (it writes into the label it runs on, so it lives no longer).
[[nodiscard]] zen::Ptr<zen::RepeatForever> Cycle(zen::SystemLabel* label, const std::string& keyPrefix);

} // namespace ConnectingText
