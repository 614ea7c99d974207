/*
 * Parses addresses into raw bytes in network order with a flag for the family, and tests them
 * against ranges held as the same bytes plus a prefix length. A client address given as
 * IPv4-mapped IPv6 is folded to IPv4 first, so it meets IPv4 ranges, while a range keeps the
 * family it was written in. The list functions build on these two parsers and on the single-range
 * test.
 */
#include "AddressRange.h"

#include <arpa/inet.h>

#include <cstring>

namespace zsrv {

std::optional<IpAddress> IpAddress::parse(std::string_view view)
{
    // inet_pton wants a terminated string; anything longer than the longest address is none.
    char text[INET6_ADDRSTRLEN];
    // The buffer's size includes the terminator, so a text as long as the buffer is already too
    // long.
    if (view.empty() || view.size() >= sizeof text) {
        return std::nullopt;
    }
    view.copy(text, view.size());
    text[view.size()] = '\0';
    IpAddress a;
    if (inet_pton(AF_INET, text, a.bytes.data()) == 1) {
        return a;
    }
    if (inet_pton(AF_INET6, text, a.bytes.data()) != 1) {
        return std::nullopt;
    }
    static const uint8_t mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(a.bytes.data(), mapped, sizeof mapped) == 0) {
        std::memmove(a.bytes.data(), a.bytes.data() + 12, 4);
        std::memset(a.bytes.data() + 4, 0, 12);
        return a;
    }
    a.v6 = true;
    return a;
}

std::string IpAddress::text() const
{
    char out[INET6_ADDRSTRLEN] = "";
    inet_ntop(v6 ? AF_INET6 : AF_INET, bytes.data(), out, sizeof out);
    return out;
}

std::optional<AddressRange> AddressRange::parse(const std::string& text)
{
    std::string address = text;
    std::optional<int> prefix;
    if (auto slash = text.find('/'); slash != std::string::npos) {
        address = text.substr(0, slash);
        std::string digits = text.substr(slash + 1);
        if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos) {
            return std::nullopt;
        }
        prefix = std::stoi(digits);
    }
    // An IPv4-mapped address is taken as IPv4 by IpAddress::parse; a range must say what it means.
    IpAddress a;
    if (inet_pton(AF_INET, address.c_str(), a.bytes.data()) != 1) {
        if (inet_pton(AF_INET6, address.c_str(), a.bytes.data()) != 1) {
            return std::nullopt;
        }
        a.v6 = true;
    }
    const int bits = a.v6 ? 128 : 32;
    if (prefix && *prefix > bits) {
        return std::nullopt;
    }
    AddressRange range;
    range.m_v6 = a.v6;
    range.m_bytes = a.bytes;
    // Without a prefix all the bits count, so the range is that single address. Bits beyond the
    // prefix are kept as written; contains ignores them.
    range.m_prefix = prefix.value_or(bits);
    return range;
}

bool AddressRange::contains(const std::string& text) const
{
    auto a = IpAddress::parse(text);
    return a && contains(*a);
}

bool AddressRange::contains(const IpAddress& a) const
{
    // The bytes of the two families are not comparable, so even a /0 range matches only its own
    // family.
    if (a.v6 != m_v6) {
        return false;
    }
    const int whole = m_prefix / 8;
    if (std::memcmp(a.bytes.data(), m_bytes.data(), static_cast<size_t>(whole)) != 0) {
        return false;
    }
    const int rest = m_prefix % 8;
    // Besides saving work, this keeps a /128 range from reading a seventeenth byte below.
    if (rest == 0) {
        return true;
    }
    const uint8_t mask = static_cast<uint8_t>(0xff << (8 - rest));
    return (a.bytes[static_cast<size_t>(whole)] & mask) == (m_bytes[static_cast<size_t>(whole)] & mask);
}

// An empty list gives an empty vector, which is a success and distinct from the nothing returned
// for a bad entry.
std::optional<std::vector<AddressRange>> parseAddressRanges(const std::vector<std::string>& texts, std::string* error)
{
    std::vector<AddressRange> ranges;
    for (const std::string& text : texts) {
        auto range = AddressRange::parse(text);
        if (!range) {
            if (error) {
                *error = "not an address or address range: '" + text + "'";
            }
            return std::nullopt;
        }
        ranges.push_back(*range);
    }
    return ranges;
}

bool anyContains(const std::vector<AddressRange>& ranges, const IpAddress& address)
{
    for (const AddressRange& range : ranges) {
        if (range.contains(address)) {
            return true;
        }
    }
    return false;
}

bool anyContains(const std::vector<AddressRange>& ranges, const std::string& address)
{
    // Parsed once for the whole list; text that is no address lies in no range.
    auto a = IpAddress::parse(address);
    return a && anyContains(ranges, *a);
}

} // namespace zsrv
