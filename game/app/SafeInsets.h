// The display cut-out insets the host reports, asked for once per process and kept.
#pragma once

#include <array>
#include <optional>

class SafeInsets {
public:
    // In the host's order: bottom, left, right, top, in frame pixels. Empty when the display has
    // no cut-out or the host gave no array.
    using Values = std::optional<std::array<int, 4>>;

    // The first call asks the host; later calls return the kept answer.
    [[nodiscard]] static const Values& Get();
    // Replaces the kept answer (a desktop option, tests).
    static void Set(Values values);

private:
    // Asks the engine's Java helper: "isCutoutEnabled", then "getSafeInsets".
    [[nodiscard]] static Values QueryHost();
};
