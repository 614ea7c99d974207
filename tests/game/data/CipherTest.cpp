/*
 * Pins down the Blowfish cipher and the MD5 digest, first by known answers and then by properties
 * such as padding and piecewise input. A cipher object gets its key through Initialize before it
 * is used, and the same object then works in both directions. The block functions take two 32-bit
 * halves while Encode and Decode take bytes, and one test ties the two views together. MD5 takes
 * its input in one call or through update calls closed by finish, and both ways must agree.
 */
#include "data/CBlowFish.h"
#include "data/MD5.h"

#include <gtest/gtest.h>

#include <zindrel/Settings.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Reads two digits at a time, so "4ef9" gives 0x4e and 0xf9. The bound i + 1 < size drops a lone
// last digit, and an empty string gives no bytes.
std::vector<uint8_t> hexBytes(const std::string& hex)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// Needs four readable bytes. The casts come before the shifts so that a high first byte is not
// shifted into the sign bit of an int; 4e f9 97 45 gives 0x4ef99745.
uint32_t be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

} // namespace

// Published Blowfish vectors (halves as big-endian words, so they go through the block functions).
TEST(BlowFish, PublishedVectors)
{
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const Case cases[] = {
        {"0000000000000000", "0000000000000000", "4ef997456198dd78"},
        {"ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"},
        {"3000000000000000", "1000000000000001", "7d856f9a613063f2"},
        {"1111111111111111", "1111111111111111", "2466dd878b963c9d"},
        {"0123456789abcdef", "1111111111111111", "61f9c3802281b096"},
        {"fedcba9876543210", "0123456789abcdef", "0aceab0fc6a0a28d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        std::vector<uint8_t> key = hexBytes(c.key);
        std::vector<uint8_t> plain = hexBytes(c.plain);
        std::vector<uint8_t> cipher = hexBytes(c.cipher);
        CBlowFish bf;
        bf.Initialize(key.data(), key.size());
        uint32_t l = be32(plain.data());
        uint32_t r = be32(plain.data() + 4);
        // Both halves are changed in place, so the decipher call below starts from the enciphered
        // values and must bring back the plain ones.
        bf.Blowfish_encipher(l, r);
        EXPECT_EQ(l, be32(cipher.data()));
        EXPECT_EQ(r, be32(cipher.data() + 4));
        bf.Blowfish_decipher(l, r);
        EXPECT_EQ(l, be32(plain.data()));
        EXPECT_EQ(r, be32(plain.data() + 4));
    }
}

// Blocks are loaded as two little-endian words: byte 0 is the low byte of the left half.
TEST(BlowFish, BlocksLoadAsLittleEndianWords)
{
    std::vector<uint8_t> key = hexBytes("0000000000000000");
    CBlowFish bf;
    bf.Initialize(key.data(), key.size());
    uint8_t block[8] = {0x01, 0, 0, 0, 0, 0, 0, 0};
    uint8_t out[8];
    bf.Encode(block, out, 8);
    uint32_t l = 1;
    uint32_t r = 0;
    bf.Blowfish_encipher(l, r);
    uint32_t gotL = 0;
    uint32_t gotR = 0;
    // Goes from byte 3 down to byte 0, so that byte 0 ends up lowest: bytes 1, 0, 0, 0 would give
    // 1, just as the input block stands for l = 1 and r = 0.
    for (int i = 3; i >= 0; --i) {
        gotL = (gotL << 8) | out[i];
        gotR = (gotR << 8) | out[4 + i];
    }
    EXPECT_EQ(gotL, l);
    EXPECT_EQ(gotR, r);
}

TEST(BlowFish, EncodePadsWithZerosAndDecodesInPlace)
{
    const std::string key = std::string(settings::kSaveKey);
    CBlowFish bf;
    // The extra byte is the terminating zero, which c_str() guarantees can be read.
    bf.Initialize(reinterpret_cast<const uint8_t*>(key.c_str()), key.size() + 1);

    for (size_t n : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{100}}) {
        SCOPED_TRACE(n);
        ASSERT_EQ(CBlowFish::GetOutputLength(n), (n + 7) / 8 * 8);
        // The length is rounded up to whole blocks: 0 stays 0, 1 gives 8, 9 gives 16 and 100 gives
        // 104. The 0xee filling makes sure that zeros found in the padding later were put there by
        // Encode.
        std::vector<uint8_t> buffer(CBlowFish::GetOutputLength(n), 0xee);
        for (size_t i = 0; i < n; ++i) {
            buffer[i] = uint8_t(i * 7 + 1);
        }
        std::vector<uint8_t> original(buffer.begin(), buffer.begin() + long(n));
        // Source and target are the same buffer. The length passed is the unpadded n, while the
        // returned length counts the padding.
        EXPECT_EQ(bf.Encode(buffer.data(), buffer.data(), n), buffer.size());
        // Below 8 bytes the original is shorter than the comparison and memcmp would read past its
        // end.
        if (n >= 8) {
            EXPECT_NE(0, std::memcmp(buffer.data(), original.data(), 8));
        }
        bf.Decode(buffer.data(), buffer.data(), buffer.size());
        EXPECT_TRUE(std::equal(original.begin(), original.end(), buffer.begin()));
        for (size_t i = n; i < buffer.size(); ++i) {
            EXPECT_EQ(buffer[i], 0) << "padding byte " << i;
        }
    }
}

// The key includes the text's terminating zero; the 65 characters alone are a different key.
TEST(BlowFish, KeyZeroByteMatters)
{
    const char* text = settings::kSaveKey;
    // The lengths 65 and 66 below are written out, so a key text of another size has to stop the
    // test here.
    ASSERT_EQ(std::strlen(text), 65u);
    const uint8_t plain[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t withZero[8];
    uint8_t withoutZero[8];
    CBlowFish a;
    a.Initialize(reinterpret_cast<const uint8_t*>(text), 66);
    a.Encode(plain, withZero, 8);
    CBlowFish b;
    b.Initialize(reinterpret_cast<const uint8_t*>(text), 65);
    // Decoding with the wrong key does not fail; it gives other bytes, which is what the
    // comparison looks for.
    b.Decode(withZero, withoutZero, 8);
    EXPECT_NE(0, std::memcmp(plain, withoutZero, 8));
}

TEST(MD5, Rfc1321Suite)
{
    // The 62-character text has no room left in its 64-byte block for the end marker and the
    // 8-byte length, so padding runs into a second block; the 80 digits fill one block before
    // padding starts.
    const std::pair<std::string, std::string> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {std::string(40, 'a'), "4697843037d962f62a5a429e611e0f5f"},
    };
    for (const auto& [text, hex] : cases) {
        // Starts with old text to show that the result replaces the string and is not appended to
        // it.
        std::string out = "stale";
        MD5::md5(text, out);
        EXPECT_EQ(out, hex) << "input of " << text.size() << " bytes";
    }
}

// Input in pieces that straddle the 64-byte blocks gives the digest of the whole.
TEST(MD5, IncrementalMatchesOneShot)
{
    std::string data(1000, '\0');
    for (size_t i = 0; i < data.size(); ++i) {
        // The pattern repeats every 256 bytes, so neighbouring 64-byte blocks differ and a lost or
        // swapped one would change the digest.
        data[i] = char(i * 31 + 7);
    }
    const MD5::Digest whole = MD5::digest(data.data(), data.size());
    for (size_t piece : {size_t{1}, size_t{55}, size_t{63}, size_t{64}, size_t{65}, size_t{200}}) {
        MD5 md5;
        for (size_t at = 0; at < data.size(); at += piece) {
            // The minimum trims the last piece: with pieces of 64, the one at offset 960 has 40
            // bytes.
            md5.update(data.data() + at, std::min(piece, data.size() - at));
        }
        EXPECT_EQ(md5.finish(), whole) << "pieces of " << piece;
    }
}
