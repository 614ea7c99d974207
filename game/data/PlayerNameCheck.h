// Whether a name can stand in the ranking: every row must show its owner, so a name needs at least
// one visible character and may hold no control character and nothing that turns the text around.
#pragma once

#include <string_view>

namespace PlayerNameCheck {

[[nodiscard]] bool IsShowable(std::string_view name);

} // namespace PlayerNameCheck
