// MD5 message digest (RFC 1321), used to form the submit key of a score.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class MD5 {
public:
    using Digest = std::array<uint8_t, 16>;

    // out = the digest of the bytes of text as 32 lower-case hexadecimal digits.
    static void md5(std::string_view text, std::string& out);

    // The raw 16-byte digest of size bytes at data.
    [[nodiscard]] static Digest digest(const void* data, size_t size);

    // Incremental form for input that arrives in pieces.
    MD5();
    void update(const void* data, size_t size);
    [[nodiscard]] Digest finish();

private:
    void blocks(const uint8_t* data, size_t count);

    uint32_t m_state[4];
    uint64_t m_length = 0;
    uint8_t m_buffer[64];
    size_t m_buffered = 0;
};
