// A range of client addresses, "10.0.0.0/8", "::1/128" or a single "192.0.2.7", IPv4 or IPv6, and
// whether an address a connection came from lies in it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zsrv {

class AddressRange {
public:
    // Nothing for text that is not an address with an optional prefix length in range.
    [[nodiscard]] static std::optional<AddressRange> parse(const std::string& text);

    // An IPv4 address given as IPv6 (::ffff:a.b.c.d) matches the IPv4 ranges it belongs to.
    [[nodiscard]] bool contains(const std::string& address) const;

private:
    bool m_v6 = false;
    std::array<uint8_t, 16> m_bytes{};
    int m_prefix = 0;
};

// Every range of the list, or nothing with the first bad entry in `error`.
[[nodiscard]] std::optional<std::vector<AddressRange>> parseAddressRanges(const std::vector<std::string>& texts,
                                                                         std::string* error);
[[nodiscard]] bool anyContains(const std::vector<AddressRange>& ranges, const std::string& address);

} // namespace zsrv
