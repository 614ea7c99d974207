// The names the service keeps: 1 to 8 characters of well-formed UTF-8, at least one of them
// visible, with no control characters and nothing that reorders the text around it, so that
// every row of a list shows whose it is.
#pragma once

#include <string_view>

namespace zsrv {

[[nodiscard]] bool acceptablePlayerName(std::string_view name);

} // namespace zsrv
