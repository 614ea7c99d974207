// The display cut-out's safe insets in pixels, as the engine's Java helper class reports them.
#pragma once

#include <optional>
#include <string>

struct SafeInsets {
    int top = 0;
    int bottom = 0;
    int left = 0;
    int right = 0;
};

namespace CutoutInsets {

// Asks the helper class: "isCutoutEnabled", then "getSafeInsets" (an int array ordered bottom,
// left, right, top). Nullopt when cut-outs are off, there is no host or no usable array.
[[nodiscard]] std::optional<SafeInsets> Query(const std::string& helperClass);

// Query on the build's helper class, made once per process; later launches reuse the answer.
[[nodiscard]] const std::optional<SafeInsets>& Get();

} // namespace CutoutInsets
