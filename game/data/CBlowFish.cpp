/*
 * Enciphers and deciphers 8-byte blocks with Blowfish, using tables held in one array of words.
 * Initialize mixes the key into those tables and must run before data is processed under that key.
 * Encode and Decode then treat each block on its own as two 32-bit halves, and leave the tables
 * unchanged.
 */
#include "data/CBlowFish.h"

#include <cstring>

namespace {
#include "data/BlowfishPi.inc"

// Builds the word byte by byte, so the result does not depend on the processor's byte order or on
// alignment: bytes 01 02 03 04 give 0x04030201.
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

// 18 P words and four boxes of 256 words, 1042 in all. The count is even, so the key schedule can
// fill it in pairs.
constexpr size_t kStateWords = 18 + 4 * 256;

// F(x): the four S-box lookups by the bytes of x, most significant byte into the first box.
inline uint32_t bfF(const uint32_t* s, uint32_t x)
{
    return ((s[x >> 24] + s[256 + ((x >> 16) & 0xff)]) ^ s[512 + ((x >> 8) & 0xff)]) + s[768 + (x & 0xff)];
}

// Sixteen rounds written out: the compiler keeps both halves in registers and the P-array
// offsets become immediates.
inline void encipherBlock(const uint32_t* p, const uint32_t* s, uint32_t& left, uint32_t& right)
{
    uint32_t l = left ^ p[0];
    uint32_t r = right;
#define ZBF_ROUND2(i)                                                                                        \
    r ^= bfF(s, l) ^ p[i];                                                                                   \
    l ^= bfF(s, r) ^ p[(i) + 1]
    ZBF_ROUND2(1);
    ZBF_ROUND2(3);
    ZBF_ROUND2(5);
    ZBF_ROUND2(7);
    ZBF_ROUND2(9);
    ZBF_ROUND2(11);
    ZBF_ROUND2(13);
    ZBF_ROUND2(15);
#undef ZBF_ROUND2
    // The halves cross over here, since each round pair updates them in place without swapping.
    left = r ^ p[17];
    right = l;
}

// The same rounds with the P words taken from 17 down to 0, which undoes encipherBlock.
inline void decipherBlock(const uint32_t* p, const uint32_t* s, uint32_t& left, uint32_t& right)
{
    uint32_t l = left ^ p[17];
    uint32_t r = right;
#define ZBF_ROUND2(i)                                                                                        \
    r ^= bfF(s, l) ^ p[i];                                                                                   \
    l ^= bfF(s, r) ^ p[(i)-1]
    ZBF_ROUND2(16);
    ZBF_ROUND2(14);
    ZBF_ROUND2(12);
    ZBF_ROUND2(10);
    ZBF_ROUND2(8);
    ZBF_ROUND2(6);
    ZBF_ROUND2(4);
    ZBF_ROUND2(2);
#undef ZBF_ROUND2
    left = r ^ p[0];
    right = l;
}

} // namespace

CBlowFish::CBlowFish() : m_state(new uint32_t[kStateWords]), m_p(m_state.get()), m_s(m_state.get() + 18)
{
    std::memcpy(m_p, kPiP, sizeof kPiP);
    std::memcpy(m_s, kPiS, sizeof kPiS);
}

void CBlowFish::Initialize(const uint8_t* key, size_t keyLength)
{
    // Starts again from the initial tables, so nothing of an earlier key remains when the object
    // gets a new one.
    std::memcpy(m_p, kPiP, sizeof kPiP);
    std::memcpy(m_s, kPiS, sizeof kPiS);
    if (key == nullptr || keyLength == 0) {
        return;
    }
    size_t j = 0;
    for (int i = 0; i < kRounds + 2; ++i) {
        uint32_t word = 0;
        for (int k = 0; k < 4; ++k) {
            // Key bytes enter most significant first and start over at the end of the key: a
            // three-byte key A B C gives the words ABCA, BCAB, CABC.
            word = (word << 8) | key[j];
            j = (j + 1 == keyLength) ? 0 : j + 1;
        }
        m_p[i] ^= word;
    }
    uint32_t left = 0;
    uint32_t right = 0;
    // Each of the 521 passes enciphers the previous result with the tables as changed so far, so
    // the order matters. The index runs straight from the P words into the boxes because they
    // share one allocation.
    for (size_t i = 0; i < kStateWords; i += 2) {
        encipherBlock(m_p, m_s, left, right);
        m_state[i] = left;
        m_state[i + 1] = right;
    }
}

void CBlowFish::Blowfish_encipher(uint32_t& left, uint32_t& right) const
{
    encipherBlock(m_p, m_s, left, right);
}

void CBlowFish::Blowfish_decipher(uint32_t& left, uint32_t& right) const
{
    decipherBlock(m_p, m_s, left, right);
}

size_t CBlowFish::Encode(const uint8_t* in, uint8_t* out, size_t n) const
{
    size_t length = GetOutputLength(n);
    if (length == 0) {
        return 0;
    }
    if (in != out) {
        std::memmove(out, in, n);
    }
    // For n = 5 the length is 8 and three zero bytes are added. The real length is not stored, so
    // the caller has to know it.
    std::memset(out + n, 0, length - n);
    const uint32_t* p = m_p;
    const uint32_t* s = m_s;
    for (size_t i = 0; i < length; i += 8) {
        uint32_t l = loadLE(out + i);
        uint32_t r = loadLE(out + i + 4);
        encipherBlock(p, s, l, r);
        storeLE(out + i, l);
        storeLE(out + i + 4, r);
    }
    return length;
}

void CBlowFish::Decode(const uint8_t* in, uint8_t* out, size_t n) const
{
    if (n == 0) {
        return;
    }
    // For n = 13 this is 8: one block is deciphered and the last five bytes are only copied, or
    // stay where they are when working in place.
    size_t whole = n & ~size_t{7};
    const uint32_t* p = m_p;
    const uint32_t* s = m_s;
    for (size_t i = 0; i < whole; i += 8) {
        uint32_t l = loadLE(in + i);
        uint32_t r = loadLE(in + i + 4);
        decipherBlock(p, s, l, r);
        storeLE(out + i, l);
        storeLE(out + i + 4, r);
    }
    if (in != out && whole < n) {
        std::memmove(out + whole, in + whole, n - whole);
    }
}
