// Client addresses and ranges of them, "10.0.0.0/8", "::1/128" or a single "192.0.2.7", IPv4 or
// IPv6: whether an address a connection came from, or one a proxy forwarded for, lies in a range.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zsrv {

// One address. An IPv4 address given as IPv6 (::ffff:a.b.c.d), as a dual-stack socket reports
// an IPv4 client, is the IPv4 address.
struct IpAddress {
    bool v6 = false;
    std::array<uint8_t, 16> bytes{}; // IPv4 in the first 4

    // Nothing for text that is not exactly an address.
    [[nodiscard]] static std::optional<IpAddress> parse(std::string_view text);
    // The address in its usual short form ("10.0.0.1", "2001:db8::1").
    [[nodiscard]] std::string text() const;
};

class AddressRange {
public:
    // Nothing for text that is not an address with an optional prefix length in range.
    [[nodiscard]] static std::optional<AddressRange> parse(const std::string& text);

    [[nodiscard]] bool contains(const IpAddress& address) const;
    // False for text that is not an address.
    [[nodiscard]] bool contains(const std::string& address) const;

private:
    bool m_v6 = false;
    std::array<uint8_t, 16> m_bytes{};
    int m_prefix = 0;
};

// Every range of the list, or nothing with the first bad entry in `error`.
[[nodiscard]] std::optional<std::vector<AddressRange>> parseAddressRanges(const std::vector<std::string>& texts,
                                                                         std::string* error);
[[nodiscard]] bool anyContains(const std::vector<AddressRange>& ranges, const IpAddress& address);
[[nodiscard]] bool anyContains(const std::vector<AddressRange>& ranges, const std::string& address);

} // namespace zsrv
