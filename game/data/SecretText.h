// How the device identifier and the service password appear in logs and tool output: the
// identifier is what keeps a player's place, so neither is ever shown whole.
#pragma once

#include <string>
#include <string_view>

namespace SecretText {

// Stands in for a password wherever one would be shown.
inline constexpr const char* kHidden = "<hidden>";

// The identifier's first four characters and a mark that more was left out; empty stays empty.
[[nodiscard]] std::string MaskIdentifier(std::string_view uuid);

// A form body with the value of "uuid" masked and that of "password" hidden.
[[nodiscard]] std::string RedactForm(std::string_view body);

} // namespace SecretText
