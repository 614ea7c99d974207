// Blowfish block cipher in ECB mode, with the block halves loaded as little-endian words (the
// save-file layout depends on this; the published test vectors load them big-endian).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class CBlowFish {
public:
    CBlowFish();
    ~CBlowFish() = default;
    CBlowFish(const CBlowFish&) = delete;
    CBlowFish& operator=(const CBlowFish&) = delete;

    // The standard key schedule over keyLength bytes (1 to 72; bytes past 72 take no part).
    void Initialize(const uint8_t* key, size_t keyLength);

    // n rounded up to a whole number of 8-byte blocks.
    [[nodiscard]] static size_t GetOutputLength(size_t n) { return (n + 7) & ~size_t{7}; }

    // Copies n bytes, pads them with zeros to GetOutputLength(n) and enciphers them; returns the
    // number of bytes written. in and out may be the same buffer if it has room for the padding.
    size_t Encode(const uint8_t* in, uint8_t* out, size_t n) const;

    // Deciphers n bytes (a multiple of 8; a trailing partial block is left as it is). in and out
    // may be the same buffer.
    void Decode(const uint8_t* in, uint8_t* out, size_t n) const;

    void Blowfish_encipher(uint32_t& left, uint32_t& right) const;
    void Blowfish_decipher(uint32_t& left, uint32_t& right) const;

private:
    static constexpr int kRounds = 16;

    // One allocation: the 18 P-array words followed by the four S-boxes.
    std::unique_ptr<uint32_t[]> m_state;
    uint32_t* m_p;
    uint32_t* m_s;
};
