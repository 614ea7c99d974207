// The display cut-out's safe insets, as the engine's Java helper class reports them.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace CutoutInsets {

// Asks the helper class "isCutoutEnabled", then "getSafeInsets": pixels in the helper's order
// bottom, left, right, top. Nullopt when cut-outs are off or there is no host or no usable array.
[[nodiscard]] std::optional<std::array<int, 4>> Query(const std::string& helperClass);

} // namespace CutoutInsets
