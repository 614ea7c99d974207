#include "data/CBlowFish.h"

#include <cstring>

namespace {
#include "data/BlowfishPi.inc"

inline uint32_t loadLE(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void storeLE(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

constexpr size_t kStateWords = 18 + 4 * 256;
} // namespace

CBlowFish::CBlowFish() : m_state(new uint32_t[kStateWords]), m_p(m_state.get()), m_s(m_state.get() + 18)
{
    std::memcpy(m_p, kPiP, sizeof kPiP);
    std::memcpy(m_s, kPiS, sizeof kPiS);
}

void CBlowFish::Initialize(const uint8_t* key, size_t keyLength)
{
    std::memcpy(m_p, kPiP, sizeof kPiP);
    std::memcpy(m_s, kPiS, sizeof kPiS);
    if (key == nullptr || keyLength == 0) {
        return;
    }
    size_t j = 0;
    for (int i = 0; i < kRounds + 2; ++i) {
        uint32_t word = 0;
        for (int k = 0; k < 4; ++k) {
            word = (word << 8) | key[j];
            j = (j + 1 == keyLength) ? 0 : j + 1;
        }
        m_p[i] ^= word;
    }
    uint32_t left = 0;
    uint32_t right = 0;
    for (size_t i = 0; i < kStateWords; i += 2) {
        Blowfish_encipher(left, right);
        m_state[i] = left;
        m_state[i + 1] = right;
    }
}

// F(x): the four S-box lookups by the bytes of x, most significant byte into the first box.
#define ZBF_F(s, x)                                                                                          \
    ((((s)[(x) >> 24] + (s)[256 + (((x) >> 16) & 0xff)]) ^ (s)[512 + (((x) >> 8) & 0xff)]) +                 \
     (s)[768 + ((x)&0xff)])

void CBlowFish::Blowfish_encipher(uint32_t& left, uint32_t& right) const
{
    const uint32_t* p = m_p;
    const uint32_t* s = m_s;
    uint32_t l = left ^ p[0];
    uint32_t r = right;
    // Unrolled by two so that the halves never swap through a temporary.
    for (int i = 1; i <= kRounds; i += 2) {
        r ^= ZBF_F(s, l) ^ p[i];
        l ^= ZBF_F(s, r) ^ p[i + 1];
    }
    left = r ^ p[kRounds + 1];
    right = l;
}

void CBlowFish::Blowfish_decipher(uint32_t& left, uint32_t& right) const
{
    const uint32_t* p = m_p;
    const uint32_t* s = m_s;
    uint32_t l = left ^ p[kRounds + 1];
    uint32_t r = right;
    for (int i = kRounds; i >= 1; i -= 2) {
        r ^= ZBF_F(s, l) ^ p[i];
        l ^= ZBF_F(s, r) ^ p[i - 1];
    }
    left = r ^ p[0];
    right = l;
}

#undef ZBF_F

size_t CBlowFish::Encode(const uint8_t* in, uint8_t* out, size_t n)
{
    size_t length = GetOutputLength(n);
    if (in != out) {
        std::memmove(out, in, n);
    }
    std::memset(out + n, 0, length - n);
    for (size_t i = 0; i < length; i += 8) {
        uint32_t l = loadLE(out + i);
        uint32_t r = loadLE(out + i + 4);
        Blowfish_encipher(l, r);
        storeLE(out + i, l);
        storeLE(out + i + 4, r);
    }
    return length;
}

void CBlowFish::Decode(const uint8_t* in, uint8_t* out, size_t n)
{
    size_t whole = n & ~size_t{7};
    for (size_t i = 0; i < whole; i += 8) {
        uint32_t l = loadLE(in + i);
        uint32_t r = loadLE(in + i + 4);
        Blowfish_decipher(l, r);
        storeLE(out + i, l);
        storeLE(out + i + 4, r);
    }
    if (in != out && whole < n) {
        std::memmove(out + whole, in + whole, n - whole);
    }
}
