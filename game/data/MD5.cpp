/*
 * Computes MD5 digests, either piecewise through update() and finish() or in one call through
 * digest(), which md5() turns into hex text. Both routes hand whole 64-byte blocks to blocks(),
 * which folds each into the four words of m_state. Between calls update() keeps an incomplete
 * block in m_buffer, so m_buffered is below 64 whenever it returns. finish() sends its padding
 * through update() and so alters the state; an object serves one message only.
 */
#include "data/MD5.h"

#include <algorithm>
#include <cstring>

namespace {

// Built byte by byte, so neither host byte order nor alignment matters: bytes 01 02 03 04 give
// 0x04030201.
inline uint32_t load32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// s must lie between 1 and 31, since a shift by 32 is undefined; the steps below use 4 to 23.
inline uint32_t rotl(uint32_t x, int s)
{
    return (x << s) | (x >> (32 - s));
}

// The four round functions, written so that each needs the fewest operations.
inline uint32_t fF(uint32_t x, uint32_t y, uint32_t z)
{
    // Selects y where a bit of x is 1 and z where it is 0: with x set, z ^ (y ^ z) leaves y.
    return z ^ (x & (y ^ z));
}
inline uint32_t fG(uint32_t x, uint32_t y, uint32_t z)
{
    // The two terms never have a bit in common, so the addition cannot carry and equals an OR.
    return (x & z) + (y & ~z);
}
inline uint32_t fH(uint32_t x, uint32_t y, uint32_t z)
{
    return x ^ y ^ z;
}
inline uint32_t fI(uint32_t x, uint32_t y, uint32_t z)
{
    return y ^ (x | ~z);
}

// One step: a takes in the round function, a message word and a constant, is rotated, and has b
// added. The values never move between variables; the calls rotate the argument order instead (a,
// d, c, b), so each step builds on the word just changed. b is expanded more than once, so pass
// plain variables.
#define ZMD5_STEP(f, a, b, c, d, x, t, s)                                                                    \
    do {                                                                                                     \
        (a) += f((b), (c), (d)) + (x) + uint32_t(t);                                                         \
        (a) = rotl((a), (s)) + (b);                                                                          \
    } while (0)

} // namespace

// These four starting words are fixed by the MD5 standard; other values would give digests that no
// other implementation matches.
MD5::MD5() : m_state{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476}, m_buffer{} {}

// Needs count * 64 readable bytes at data; a count of 0 leaves the state as it was, which update()
// relies on for short input.
void MD5::blocks(const uint8_t* data, size_t count)
{
    uint32_t a = m_state[0];
    uint32_t b = m_state[1];
    uint32_t c = m_state[2];
    uint32_t d = m_state[3];
    for (; count > 0; --count, data += 64) {
        uint32_t x[16];
        for (int i = 0; i < 16; ++i) {
            x[i] = load32(data + 4 * i);
        }
        // The state from before the block is kept because it is added back after the 64 steps.
        const uint32_t sa = a, sb = b, sc = c, sd = d;

        // Round one takes the message words in order, 0 to 15.
        ZMD5_STEP(fF, a, b, c, d, x[0], 0xd76aa478, 7);
        ZMD5_STEP(fF, d, a, b, c, x[1], 0xe8c7b756, 12);
        ZMD5_STEP(fF, c, d, a, b, x[2], 0x242070db, 17);
        ZMD5_STEP(fF, b, c, d, a, x[3], 0xc1bdceee, 22);
        ZMD5_STEP(fF, a, b, c, d, x[4], 0xf57c0faf, 7);
        ZMD5_STEP(fF, d, a, b, c, x[5], 0x4787c62a, 12);
        ZMD5_STEP(fF, c, d, a, b, x[6], 0xa8304613, 17);
        ZMD5_STEP(fF, b, c, d, a, x[7], 0xfd469501, 22);
        ZMD5_STEP(fF, a, b, c, d, x[8], 0x698098d8, 7);
        ZMD5_STEP(fF, d, a, b, c, x[9], 0x8b44f7af, 12);
        ZMD5_STEP(fF, c, d, a, b, x[10], 0xffff5bb1, 17);
        ZMD5_STEP(fF, b, c, d, a, x[11], 0x895cd7be, 22);
        ZMD5_STEP(fF, a, b, c, d, x[12], 0x6b901122, 7);
        ZMD5_STEP(fF, d, a, b, c, x[13], 0xfd987193, 12);
        ZMD5_STEP(fF, c, d, a, b, x[14], 0xa679438e, 17);
        ZMD5_STEP(fF, b, c, d, a, x[15], 0x49b40821, 22);

        // Round two starts at word 1 and advances by 5 modulo 16: 1, 6, 11, 0, 5 and so on.
        ZMD5_STEP(fG, a, b, c, d, x[1], 0xf61e2562, 5);
        ZMD5_STEP(fG, d, a, b, c, x[6], 0xc040b340, 9);
        ZMD5_STEP(fG, c, d, a, b, x[11], 0x265e5a51, 14);
        ZMD5_STEP(fG, b, c, d, a, x[0], 0xe9b6c7aa, 20);
        ZMD5_STEP(fG, a, b, c, d, x[5], 0xd62f105d, 5);
        ZMD5_STEP(fG, d, a, b, c, x[10], 0x02441453, 9);
        ZMD5_STEP(fG, c, d, a, b, x[15], 0xd8a1e681, 14);
        ZMD5_STEP(fG, b, c, d, a, x[4], 0xe7d3fbc8, 20);
        ZMD5_STEP(fG, a, b, c, d, x[9], 0x21e1cde6, 5);
        ZMD5_STEP(fG, d, a, b, c, x[14], 0xc33707d6, 9);
        ZMD5_STEP(fG, c, d, a, b, x[3], 0xf4d50d87, 14);
        ZMD5_STEP(fG, b, c, d, a, x[8], 0x455a14ed, 20);
        ZMD5_STEP(fG, a, b, c, d, x[13], 0xa9e3e905, 5);
        ZMD5_STEP(fG, d, a, b, c, x[2], 0xfcefa3f8, 9);
        ZMD5_STEP(fG, c, d, a, b, x[7], 0x676f02d9, 14);
        ZMD5_STEP(fG, b, c, d, a, x[12], 0x8d2a4c8a, 20);

        // Round three starts at word 5 and advances by 3 modulo 16: 5, 8, 11, 14, 1.
        ZMD5_STEP(fH, a, b, c, d, x[5], 0xfffa3942, 4);
        ZMD5_STEP(fH, d, a, b, c, x[8], 0x8771f681, 11);
        ZMD5_STEP(fH, c, d, a, b, x[11], 0x6d9d6122, 16);
        ZMD5_STEP(fH, b, c, d, a, x[14], 0xfde5380c, 23);
        ZMD5_STEP(fH, a, b, c, d, x[1], 0xa4beea44, 4);
        ZMD5_STEP(fH, d, a, b, c, x[4], 0x4bdecfa9, 11);
        ZMD5_STEP(fH, c, d, a, b, x[7], 0xf6bb4b60, 16);
        ZMD5_STEP(fH, b, c, d, a, x[10], 0xbebfbc70, 23);
        ZMD5_STEP(fH, a, b, c, d, x[13], 0x289b7ec6, 4);
        ZMD5_STEP(fH, d, a, b, c, x[0], 0xeaa127fa, 11);
        ZMD5_STEP(fH, c, d, a, b, x[3], 0xd4ef3085, 16);
        ZMD5_STEP(fH, b, c, d, a, x[6], 0x04881d05, 23);
        ZMD5_STEP(fH, a, b, c, d, x[9], 0xd9d4d039, 4);
        ZMD5_STEP(fH, d, a, b, c, x[12], 0xe6db99e5, 11);
        ZMD5_STEP(fH, c, d, a, b, x[15], 0x1fa27cf8, 16);
        ZMD5_STEP(fH, b, c, d, a, x[2], 0xc4ac5665, 23);

        // Round four starts at word 0 and advances by 7 modulo 16: 0, 7, 14, 5, 12.
        ZMD5_STEP(fI, a, b, c, d, x[0], 0xf4292244, 6);
        ZMD5_STEP(fI, d, a, b, c, x[7], 0x432aff97, 10);
        ZMD5_STEP(fI, c, d, a, b, x[14], 0xab9423a7, 15);
        ZMD5_STEP(fI, b, c, d, a, x[5], 0xfc93a039, 21);
        ZMD5_STEP(fI, a, b, c, d, x[12], 0x655b59c3, 6);
        ZMD5_STEP(fI, d, a, b, c, x[3], 0x8f0ccc92, 10);
        ZMD5_STEP(fI, c, d, a, b, x[10], 0xffeff47d, 15);
        ZMD5_STEP(fI, b, c, d, a, x[1], 0x85845dd1, 21);
        ZMD5_STEP(fI, a, b, c, d, x[8], 0x6fa87e4f, 6);
        ZMD5_STEP(fI, d, a, b, c, x[15], 0xfe2ce6e0, 10);
        ZMD5_STEP(fI, c, d, a, b, x[6], 0xa3014314, 15);
        ZMD5_STEP(fI, b, c, d, a, x[13], 0x4e0811a1, 21);
        ZMD5_STEP(fI, a, b, c, d, x[4], 0xf7537e82, 6);
        ZMD5_STEP(fI, d, a, b, c, x[11], 0xbd3af235, 10);
        ZMD5_STEP(fI, c, d, a, b, x[2], 0x2ad7d2bb, 15);
        ZMD5_STEP(fI, b, c, d, a, x[9], 0xeb86d391, 21);

        a += sa;
        b += sb;
        c += sc;
        d += sd;
    }
    m_state[0] = a;
    m_state[1] = b;
    m_state[2] = c;
    m_state[3] = d;
}

void MD5::update(const void* data, size_t size)
{
    // Returning here keeps a null pointer with size 0 away from memcpy.
    if (size == 0) {
        return;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Counted before the early return below, as finish() needs the length of the whole message.
    m_length += size;
    if (m_buffered > 0) {
        // Tops up the waiting block first: with 60 bytes buffered and 10 arriving, 4 complete the
        // block and the other 6 are buffered afterwards.
        size_t take = std::min(size, sizeof m_buffer - m_buffered);
        std::memcpy(m_buffer + m_buffered, bytes, take);
        m_buffered += take;
        bytes += take;
        size -= take;
        if (m_buffered < sizeof m_buffer) {
            return;
        }
        blocks(m_buffer, 1);
        m_buffered = 0;
    }
    blocks(bytes, size / 64);
    // Clearing the low six bits rounds down to whole blocks: of 150 bytes, 128 were hashed
    // directly and 22 remain.
    bytes += size & ~size_t{63};
    size &= 63;
    if (size > 0) {
        std::memcpy(m_buffer, bytes, size);
        m_buffered = size;
    }
}

MD5::Digest MD5::finish()
{
    // Must be read before the padding goes through update(), which adds to m_length too.
    uint64_t bits = m_length * 8;
    // The padding runs from 1 byte (55 buffered) to 64 bytes (56 buffered), so 72 is enough, and
    // the 0x80 marker is always included.
    uint8_t tail[72] = {0x80};
    // Pad to 56 bytes past a block boundary, then the length in bits, little-endian.
    size_t pad = (m_buffered < 56) ? 56 - m_buffered : 120 - m_buffered;
    uint8_t length[8];
    for (int i = 0; i < 8; ++i) {
        length[i] = uint8_t(bits >> (8 * i));
    }
    update(tail, pad);
    // The padding left 56 bytes in the buffer, so these eight complete the block and m_state
    // becomes final.
    update(length, 8);
    Digest out{};
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 4; ++k) {
            out[4 * i + k] = uint8_t(m_state[i] >> (8 * k));
        }
    }
    return out;
}

MD5::Digest MD5::digest(const void* data, size_t size)
{
    // One pass without the staging buffer: whole blocks straight from the input, then the tail
    // and the padding built once on the stack. Short texts such as submit keys take one block.
    MD5 md5;
    const auto* bytes = static_cast<const uint8_t*>(data);
    const size_t whole = size & ~size_t{63};
    if (whole > 0) {
        md5.blocks(bytes, whole / 64);
    }
    const size_t rest = size - whole;
    uint8_t tail[128] = {};
    // With empty input data may be null, and memcpy must not see it.
    if (rest > 0) {
        std::memcpy(tail, bytes + whole, rest);
    }
    tail[rest] = 0x80;
    // The marker and the length need nine bytes: a rest of 55 still fits into one block, a rest of
    // 56 takes two.
    const size_t tailLength = rest < 56 ? 64 : 128;
    const uint64_t bits = uint64_t(size) * 8;
    for (int i = 0; i < 8; ++i) {
        // The length fills the last eight bytes of the final block; for a 3-byte text, tail[56] is
        // 24 and the others are 0.
        tail[tailLength - 8 + size_t(i)] = uint8_t(bits >> (8 * i));
    }
    md5.blocks(tail, tailLength / 64);
    Digest out{};
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 4; ++k) {
            out[size_t(4 * i + k)] = uint8_t(md5.m_state[i] >> (8 * k));
        }
    }
    return out;
}

void MD5::md5(std::string_view text, std::string& out)
{
    static constexpr char kHex[] = "0123456789abcdef";
    Digest d = digest(text.data(), text.size());
    std::string hex(32, '0');
    for (size_t i = 0; i < d.size(); ++i) {
        // The high half of a byte comes first, so 0xd4 is written as "d4".
        hex[2 * i] = kHex[d[i] >> 4];
        hex[2 * i + 1] = kHex[d[i] & 15];
    }
    // out is replaced only after hashing, so text may be a view of out itself.
    out = std::move(hex);
}
