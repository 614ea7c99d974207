// The key that proves a submitted score comes from the game: the same recipe the client uses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zsrv {

// 32 lower-case hexadecimal digits of the MD5 digest of the bytes.
[[nodiscard]] std::string md5Hex(std::string_view bytes);

// Characters 3 and 4 of the device identifier (those that exist), then the MD5 digest of
// "<score + addend, wrapped to 32 bits>" + password without its first two digits.
[[nodiscard]] std::string expectedSubmitKey(std::string_view uuid, std::string_view password, int64_t score,
                                            int32_t addend);

} // namespace zsrv
