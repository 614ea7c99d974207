// What the page's address asks of the game: ?autoplay=1&name=NAME&ranking=URL&lang=ja&seed=N
// &interval=MS&software=1. Anything else in the address is left to the page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct PageOptions {
    bool autoplay = false;
    std::string name = "AUTO";
    int intervalMs = 120;
    std::string ranking; // the service's base address; empty: the page's own origin
    std::string lang;
    std::optional<uint32_t> seed;
    bool software = false;
};

// From a query string ("a=1&b=2", with or without its '?'), percent-decoded. Values that do not
// parse keep their defaults, and say so in `problems` (one line each).
[[nodiscard]] PageOptions parsePageOptions(const std::string& query, std::string& problems);
