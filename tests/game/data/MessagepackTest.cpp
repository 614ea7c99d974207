/*
 * Pins the byte layout in which the save records are packed as msgpack, and how unpacking treats
 * bytes it did not write itself. A record travels as one positional array with no field names, so
 * element order and count are the format, and changing either alters how existing saves are read.
 * Most tests build the expected bytes by hand, compare them with what packed() yields, then feed
 * the same bytes back through unpack(). The later tests cover short, long and malformed arrays,
 * and the last one goes through real files using SaveFixture.
 */
#include "SaveFixture.h"

#include "data/DataDravik.h"
#include "data/DataPlayer.h"
#include "data/DataRanking.h"
#include "data/DataSystem.h"

#include <limits>

using Bytes = std::vector<uint8_t>;

namespace {

// Joins byte runs in the order given, so a test can put one encoded element between a fixed record
// prefix and suffix.
Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// Returns the unpacker's own verdict and passes the caller's record straight in, so tests can
// prefill fields and see which ones a partial or failed load leaves alone.
template <class T> bool unpack(const Bytes& bytes, T& record)
{
    return MessagepackUtil<T>::Unpack(bytes.data(), bytes.size(), record);
}

} // namespace

TEST(Messagepack, FreshRecordsAreByteExact)
{
    DataSystem system;
    // The expected bytes hold 0 for lang, so it is set here and the test does not depend on how a
    // fresh record picks its language.
    system.lang = 0;
    // 0x99 opens an array of nine. Each volume is 0xca plus a big-endian 32-bit float, and
    // 0x3f800000 is 1.0.
    EXPECT_EQ(packed(system), (Bytes{0x99, 0x00, 0xca, 0x3f, 0x80, 0x00, 0x00, 0xca, 0x3f, 0x80, 0x00, 0x00,
                                     0x00, 0x01, 0x00, 0x00, 0x00, 0x00}));

    DataRanking ranking;
    ranking.loadTime = 1700000000;
    // Six elements: needSubmit 1, lastInformedRank -1 (0xff), loadTime 0x6553f100 = 1700000000,
    // lastInformedScore -1, score 0x0001869f = 99999 and an empty submitKey (0xa0).
    EXPECT_EQ(packed(ranking), (Bytes{0x96, 0x01, 0xff, 0xce, 0x65, 0x53, 0xf1, 0x00, 0xff, 0xce, 0x00, 0x01,
                                      0x86, 0x9f, 0xa0}));

    EXPECT_EQ(packed(DataDravik{}), (Bytes{0x94, 0x00, 0xa0, 0xa0, 0xa0}));
    EXPECT_EQ(packed(DataPlayer{}), (Bytes{0x93, 0x00, 0xce, 0x00, 0x01, 0x86, 0x9f, 0xa0}));
}

// Fields go in stored order, not declaration order.
TEST(Messagepack, StoredOrder)
{
    DataSystem system;
    system.reserved = 1;
    system.reviewCount = 4;
    system.howtoFlag = 5;
    system.gameKind = 6;
    system.playCount = 7;
    system.lang = 3;
    system.useSavedLang = 9;
    system.seVolume = 0.5f;
    system.bgmVolume = 0.0f;
    // The distinct values show each field's place: reserved 1, seVolume 0.5, bgmVolume 0.0,
    // reviewCount 4, howtoFlag 5, gameKind 6, playCount 7, lang 3, useSavedLang 9. Two swapped
    // fields would change the bytes.
    EXPECT_EQ(packed(system), (Bytes{0x99, 0x01, 0xca, 0x3f, 0x00, 0x00, 0x00, 0xca, 0x00, 0x00, 0x00, 0x00,
                                     0x04, 0x05, 0x06, 0x07, 0x03, 0x09}));

    DataDravik dravik;
    dravik.name = "n";
    dravik.password = "pw";
    dravik.uuid = "u";
    dravik.reserved = 2;
    // The order is reserved, name, password, uuid. Short strings carry their length in the header
    // byte, so "pw" starts with 0xa0 + 2 = 0xa2.
    EXPECT_EQ(packed(dravik), (Bytes{0x94, 0x02, 0xa1, 'n', 0xa2, 'p', 'w', 0xa1, 'u'}));
}

TEST(Messagepack, IntegersAtEveryBoundary)
{
    const int32_t i32max = std::numeric_limits<int32_t>::max();
    const int32_t i32min = std::numeric_limits<int32_t>::min();
    // DataPlayer::bestTime, an int field.
    const std::pair<int, Bytes> ints[] = {
        {0, {0x00}},
        {127, {0x7f}},
        {128, {0xcc, 0x80}},
        {255, {0xcc, 0xff}},
        {256, {0xcd, 0x01, 0x00}},
        {65535, {0xcd, 0xff, 0xff}},
        {65536, {0xce, 0x00, 0x01, 0x00, 0x00}},
        {i32max, {0xce, 0x7f, 0xff, 0xff, 0xff}},
        {-1, {0xff}},
        {-32, {0xe0}},
        {-33, {0xd0, 0xdf}},
        {-128, {0xd0, 0x80}},
        {-129, {0xd1, 0xff, 0x7f}},
        {-32768, {0xd1, 0x80, 0x00}},
        {-32769, {0xd2, 0xff, 0xff, 0x7f, 0xff}},
        {i32min, {0xd2, 0x80, 0x00, 0x00, 0x00}},
    };
    // The rows sit on both sides of each change of encoding, since the packer must pick the
    // shortest form. Values from 0 up use the unsigned forms even though the field is signed: 128
    // is 0xcc 0x80. Negative ones use the signed forms: -32 fits in the single byte 0xe0, while
    // -33 needs 0xd0 0xdf.
    for (const auto& [value, element] : ints) {
        SCOPED_TRACE(value);
        DataPlayer player;
        player.bestTime = value;
        // bestTime is the middle of three elements, between reserved 0 and an empty reservedText.
        const Bytes bytes = cat({{0x93, 0x00}, element, {0xa0}});
        EXPECT_EQ(packed(player), bytes);
        DataPlayer back;
        ASSERT_TRUE(unpack(bytes, back));
        EXPECT_EQ(back.bestTime, value);
    }

    // DataRanking::lastInformedRank, a 64-bit field.
    const std::pair<int64_t, Bytes> wide[] = {
        {4294967295LL, {0xce, 0xff, 0xff, 0xff, 0xff}},
        {4294967296LL, {0xcf, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}},
        {std::numeric_limits<int64_t>::max(), {0xcf, 0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
        {-2147483648LL, {0xd2, 0x80, 0x00, 0x00, 0x00}},
        {-2147483649LL, {0xd3, 0xff, 0xff, 0xff, 0xff, 0x7f, 0xff, 0xff, 0xff}},
        {std::numeric_limits<int64_t>::min(), {0xd3, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    };
    // Values past 32 bits switch to the nine-byte forms: 4294967295 still fits 0xce, and
    // 4294967296 needs 0xcf. On the negative side the step from 0xd2 to 0xd3 comes after
    // -2147483648.
    for (const auto& [value, element] : wide) {
        SCOPED_TRACE(value);
        DataRanking ranking;
        // Fixes loadTime to the single byte 0x00 that follows the tested element in the expected
        // bytes.
        ranking.loadTime = 0;
        ranking.lastInformedRank = value;
        const Bytes bytes = cat({{0x96, 0x01}, element, {0x00, 0xff, 0xce, 0x00, 0x01, 0x86, 0x9f, 0xa0}});
        EXPECT_EQ(packed(ranking), bytes);
        DataRanking back;
        ASSERT_TRUE(unpack(bytes, back));
        EXPECT_EQ(back.lastInformedRank, value);
    }
}

TEST(Messagepack, FloatsAreAlways32Bit)
{
    const std::pair<float, Bytes> floats[] = {
        {0.0f, {0xca, 0x00, 0x00, 0x00, 0x00}},
        {1.0f, {0xca, 0x3f, 0x80, 0x00, 0x00}},
        {0.5f, {0xca, 0x3f, 0x00, 0x00, 0x00}},
    };
    for (const auto& [value, element] : floats) {
        SCOPED_TRACE(value);
        DataSystem system;
        system.lang = 0;
        system.seVolume = value;
        const Bytes bytes =
            cat({{0x99, 0x00}, element, {0xca, 0x3f, 0x80, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}});
        EXPECT_EQ(packed(system), bytes);
        DataSystem back;
        // A fresh record already has seVolume 1.0, so the 1.0 row would pass without reading
        // anything. Starting from 0.25, which is in no row, proves the value came from the bytes.
        back.seVolume = 0.25f;
        ASSERT_TRUE(unpack(bytes, back));
        EXPECT_EQ(back.seVolume, value);
    }
    // A 64-bit float from another writer is read too.
    DataSystem system;
    // 0xcb marks a big-endian 64-bit float, and 0x3fe0 followed by zeros is 0.5. The array stops
    // after bgmVolume, which is accepted because missing trailing elements are no error.
    ASSERT_TRUE(
        unpack(Bytes{0x93, 0x00, 0xcb, 0x3f, 0xe0, 0, 0, 0, 0, 0, 0, 0xcb, 0, 0, 0, 0, 0, 0, 0, 0}, system));
    EXPECT_EQ(system.seVolume, 0.5f);
    EXPECT_EQ(system.bgmVolume, 0.0f);
}

TEST(Messagepack, StringsUseTheRawForms)
{
    // Up to 31 bytes the length sits in the header, 0xa0 + 31 = 0xbf. From 32 on the 16-bit form
    // 0xda is used, even for lengths that would fit msgpack's 8-bit string header 0xd9, and 65536
    // moves on to the 32-bit form 0xdb.
    const std::pair<size_t, Bytes> strings[] = {
        {0, {0xa0}},
        {31, {0xbf}},
        {32, {0xda, 0x00, 0x20}},
        {255, {0xda, 0x00, 0xff}},
        {65535, {0xda, 0xff, 0xff}},
        {65536, {0xdb, 0x00, 0x01, 0x00, 0x00}},
    };
    for (const auto& [length, header] : strings) {
        SCOPED_TRACE(length);
        DataPlayer player;
        player.reservedText.assign(length, 's');
        const Bytes bytes = cat({{0x93, 0x00, 0xce, 0x00, 0x01, 0x86, 0x9f}, header, Bytes(length, 's')});
        EXPECT_EQ(packed(player), bytes);
        DataPlayer back;
        ASSERT_TRUE(unpack(bytes, back));
        EXPECT_EQ(back.reservedText, player.reservedText);
    }
}

TEST(Messagepack, ArraysShorterOrLongerThanTheRecord)
{
    DataPlayer player;
    player.reservedText = "keep";
    // Two elements fill reserved and bestTime. The third field has no element and keeps what the
    // caller put there, so a shorter array still loads.
    ASSERT_TRUE(unpack(Bytes{0x92, 0x05, 0x10}, player));
    EXPECT_EQ(player.reserved, 5);
    EXPECT_EQ(player.bestTime, 16);
    EXPECT_EQ(player.reservedText, "keep");

    // An empty array is a successful load that changes nothing, so bestTime is still 16 from the
    // call before.
    ASSERT_TRUE(unpack(Bytes{0x90}, player));
    EXPECT_EQ(player.bestTime, 16);

    // Extra elements, of any type, are ignored; so is anything after the array.
    ASSERT_TRUE(unpack(Bytes{0x95, 0x01, 0x02, 0xa1, 'x', 0xc0, 0x92, 0xc3, 0xc2, 0xc1, 0xff}, player));
    EXPECT_EQ(player.bestTime, 2);
    EXPECT_EQ(player.reservedText, "x");

    DataSystem system;
    system.lang = 2;
    // Seven of nine elements, ending with playCount 4. lang and useSavedLang come last in stored
    // order, so they keep their earlier values.
    ASSERT_TRUE(
        unpack(Bytes{0x97, 0x01, 0xca, 0, 0, 0, 0, 0xca, 0, 0, 0, 0, 0x02, 0x00, 0x03, 0x04}, system));
    EXPECT_EQ(system.playCount, 4);
    EXPECT_EQ(system.lang, 2);
    EXPECT_EQ(system.useSavedLang, 0);
}

TEST(Messagepack, RejectsWhatIsNotOneArray)
{
    // The truncated rows promise three elements and run out. The lying headers claim 4294967295
    // elements or bytes with almost nothing behind them, so a claimed size must be checked against
    // the bytes present.
    const std::pair<const char*, Bytes> cases[] = {
        {"nothing", {}},
        {"integer", {0x01}},
        {"map", {0x81, 0x00, 0x00}},
        {"string", {0xa1, 'x'}},
        {"truncated array", {0x93, 0x00}},
        {"truncated element", {0x93, 0x00, 0xce, 0x00}},
        {"reserved byte", {0xc1}},
        {"array header that lies", {0xdd, 0xff, 0xff, 0xff, 0xff, 0x00}},
        {"string header that lies", {0x91, 0xdb, 0xff, 0xff, 0xff, 0xff}},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        DataPlayer player;
        player.bestTime = 321;
        EXPECT_FALSE(unpack(bytes, player));
        // No row holds a complete bestTime element, so the prefilled value must survive the
        // failure.
        EXPECT_EQ(player.bestTime, 321);
    }
}

// A bad element ends the load with false; the fields before it keep their new values.
TEST(Messagepack, BadElementStopsAfterEarlierFields)
{
    const Bytes head = {0x96, 0x00, 0x05, 0x06,
                        0x07}; // needSubmit, lastInformedRank, loadTime, lastInformedScore
    // Each row takes the place of score, the fifth element. The range rows miss an int by one:
    // -2147483649 and 2147483648. The others show that no other type is converted, not even the
    // string "1" or true.
    const std::pair<const char*, Bytes> badScores[] = {
        {"below int range", {0xd3, 0xff, 0xff, 0xff, 0xff, 0x7f, 0xff, 0xff, 0xff}},
        {"above int range", {0xce, 0x80, 0x00, 0x00, 0x00}},
        {"float", {0xca, 0x3f, 0x80, 0x00, 0x00}},
        {"string", {0xa1, '1'}},
        {"nil", {0xc0}},
        {"bool", {0xc3}},
        {"array", {0x91, 0x01}},
    };
    for (const auto& [name, element] : badScores) {
        SCOPED_TRACE(name);
        DataRanking ranking;
        ranking.loadTime = 100;
        ranking.submitKey = "key";
        EXPECT_FALSE(unpack(cat({head, element, {0xa0}}), ranking));
        EXPECT_EQ(ranking.needSubmit, 0);
        EXPECT_EQ(ranking.lastInformedRank, 5);
        EXPECT_EQ(ranking.loadTime, 6);
        EXPECT_EQ(ranking.lastInformedScore, 7);
        EXPECT_EQ(ranking.score, 99999);
        // The bytes after the bad element hold an empty string, so a load that carried on would
        // have cleared the key.
        EXPECT_EQ(ranking.submitKey, "key");
    }

    DataRanking ranking;
    // 0xcf 0x80 followed by zeros is 2^63, one more than an int64 can hold. The field keeps its
    // fresh value of -1 and does not wrap to a negative number.
    EXPECT_FALSE(unpack(Bytes{0x92, 0x00, 0xcf, 0x80, 0, 0, 0, 0, 0, 0, 0}, ranking)) << "above int64 range";
    EXPECT_EQ(ranking.lastInformedRank, -1);

    DataSystem system;
    EXPECT_FALSE(unpack(Bytes{0x92, 0x00, 0x01}, system)) << "integer for a float";
    EXPECT_EQ(system.seVolume, 1.0f);

    DataPlayer player;
    EXPECT_FALSE(unpack(Bytes{0x93, 0x00, 0x01, 0xc4, 0x01, 'x'}, player)) << "binary for a string";
    EXPECT_FALSE(unpack(Bytes{0x93, 0x00, 0x02, 0x00}, player)) << "integer for a string";
    // Both loads fail at the third element, after bestTime was read, so the 2 from the second load
    // remains.
    EXPECT_EQ(player.bestTime, 2);
}

TEST_F(SaveFixture, RecordsRoundTripThroughTheirFiles)
{
    DataRanking ranking;
    ranking.needSubmit = 0;
    ranking.lastInformedRank = 12;
    // Larger than 2147483647, so a loadTime cut to a signed 32-bit value anywhere on the way would
    // show.
    ranking.loadTime = 4102444800LL;
    ranking.lastInformedScore = 23456;
    ranking.score = 23456;
    ranking.submitKey = std::string(32, 'k');
    ASSERT_TRUE(MessagepackUtil<DataRanking>::Save(ranking, path("RankingData_0")));
    DataRanking back;
    ASSERT_TRUE(MessagepackUtil<DataRanking>::Load(path("RankingData_0"), back));
    // Comparing packed bytes covers all six fields at once.
    EXPECT_EQ(packed(back), packed(ranking));
    EXPECT_FALSE(MessagepackUtil<DataRanking>::Load(path("missing"), back));
}
