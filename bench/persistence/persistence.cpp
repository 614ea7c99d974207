// Load and save of each save record, and Blowfish / MD5 throughput against libcrypto's.
#include "data/CBlowFish.h"
#include "data/DataDravik.h"
#include "data/DataPlayer.h"
#include "data/DataRanking.h"
#include "data/DataSystem.h"
#include "data/FileDispatcher.h"
#include "data/FileInterfaceEngine.h"
#include "data/MD5.h"
#include "data/MessagepackUtil.h"
#include "engine/FileUtils.h"

#include <zindrel/Settings.h>

#include <benchmark/benchmark.h>
#include <openssl/blowfish.h>
#include <openssl/md5.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The key text seen as bytes, the form both Blowfish implementations take. It is not a copy.
const uint8_t* keyBytes()
{
    return reinterpret_cast<const uint8_t*>(settings::kSaveKey);
}
// Must follow the key text if that changes, since this many bytes are read from it. 66 is below
// the 72 bytes that BF_set_key uses at most, so libcrypto does not cut the key.
constexpr int kKeyLength = 66; // the key text and its terminating zero

// Save files on the build tree's disk, so that the flush reaches a real device.
const std::string& benchDir()
{
    // Runs once, on the first call. An existing directory is no error, and the closing slash lets
    // callers append a bare file name.
    static const std::string dir = [] {
        std::string d = std::string(settings::kBuildDir) + "/bench-persistence/";
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// Creates the file engine on first use and hands it to the dispatcher, which then owns it. The
// plain pointer is kept so that the benchmarks can switch flushing and call Decode on that same
// object; it holds only as long as no other interface is installed in its place.
FileInterfaceEngine& engine()
{
    static FileInterfaceEngine* installed = [] {
        auto owned = std::make_unique<FileInterfaceEngine>();
        FileInterfaceEngine* raw = owned.get();
        FileDispatcher::getInstance().SetInterface(std::move(owned));
        return raw;
    }();
    return *installed;
}

// Has no general body: a record type needs its own specialization below before BM_Load or BM_Save
// can be built for it.
template <class T> T sampleRecord();

template <> DataSystem sampleRecord<DataSystem>()
{
    DataSystem r;
    r.lang = 1;
    r.seVolume = 0.8f;
    r.playCount = 3;
    return r;
}

template <> DataRanking sampleRecord<DataRanking>()
{
    DataRanking r;
    r.score = 23456;
    r.lastInformedRank = 12;
    // 32 hex digits, the length of a real submit key (see BM_MD5Hex_Ours), so that the record has
    // a realistic size.
    r.submitKey = "ef3b2a9c8d7e6f5a4b3c2d1e0f9a8b7c";
    return r;
}

template <> DataDravik sampleRecord<DataDravik>()
{
    DataDravik r;
    r.name = "Player";
    r.password = "0123456789abcdef";
    r.uuid = "5f0c2b1e-3a4d-4e6f-8a9b-0c1d2e3f4a5b";
    return r;
}

template <> DataPlayer sampleRecord<DataPlayer>()
{
    DataPlayer r;
    r.bestTime = 23456;
    return r;
}

// Makes sure both implementations compute the same cipher before comparing their speed.
void checkAgainstLibcrypto()
{
    CBlowFish ours;
    ours.Initialize(keyBytes(), kKeyLength);
    BF_KEY theirs;
    BF_set_key(&theirs, kKeyLength, keyBytes());
    for (uint32_t i = 0; i < 64; ++i) {
        // The products wrap at 32 bits and spread the test blocks: i = 0 gives l = 0 and r =
        // 0xffffffff, i = 1 gives l = 0x9e3779b9 and r = 0x61c886c6.
        uint32_t l = i * 0x9e3779b9u;
        uint32_t r = ~l ^ (i << 7);
        // Both ciphers work in place, so libcrypto gets its own copy of the halves before ours
        // overwrites l and r.
        BF_LONG block[2] = {l, r};
        BF_encrypt(block, &theirs);
        ours.Blowfish_encipher(l, r);
        if (l != block[0] || r != block[1]) {
            std::fprintf(stderr, "Blowfish disagrees with libcrypto\n");
            // Stops the program before any benchmark runs, so no speeds are reported for two
            // different ciphers.
            std::abort();
        }
    }
    const std::string text(40, 'q');
    unsigned char digest[MD5_DIGEST_LENGTH];
    // This is libcrypto's function, while `MD5::` below names the class from data/MD5.h. The two
    // can share a name because a lookup before `::` ignores functions.
    MD5(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    if (std::memcmp(MD5::digest(text.data(), text.size()).data(), digest, sizeof digest) != 0) {
        std::fprintf(stderr, "MD5 disagrees with libcrypto\n");
        std::abort();
    }
}

// Writes the sample record first, so the file to load exists whatever ran before, then times whole
// loads. `name` is both the file name and the last part of the benchmark's name.
template <class T> void BM_Load(benchmark::State& state, const char* name)
{
    const std::string path = benchDir() + name;
    engine().SetSyncToDisk(false);
    if (!MessagepackUtil<T>::Save(sampleRecord<T>(), path)) {
        state.SkipWithError("cannot write the sample file");
        return;
    }
    for (auto _ : state) {
        // A new record for each pass, so a load never starts from fields filled by the previous
        // one.
        T record;
        bool ok = MessagepackUtil<T>::Load(path, record);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(record);
    }
}

// The three parts of a load, apart: the file read, the deciphering (the key schedule is done once
// per FileInterfaceEngine, see KeySchedule) and the unpacking.
void BM_LoadPart_ReadFile(benchmark::State& state)
{
    // The file must already be there. Load/Dravik, registered ahead of the LoadPart benchmarks,
    // writes it.
    const std::string path = benchDir() + "Dravik";
    for (auto _ : state) {
        auto bytes = zen::FileUtils::instance().dataFromFile(path);
        benchmark::DoNotOptimize(bytes);
    }
}

void BM_LoadPart_Decipher(benchmark::State& state)
{
    const std::string path = benchDir() + "Dravik";
    // Read once, outside the loop, so that only Decode is timed. As above, the file has to exist,
    // because `bytes` is used without a check.
    const auto bytes = zen::FileUtils::instance().dataFromFile(path);
    for (auto _ : state) {
        uint32_t size = 0;
        auto plain = engine().Decode(bytes->data(), bytes->size(), size);
        benchmark::DoNotOptimize(plain);
    }
}

void BM_LoadPart_Unpack(benchmark::State& state)
{
    std::string bytes;
    DataDravik sample = sampleRecord<DataDravik>();
    // Packed in memory, with neither file nor cipher, so the loop times only the unpacking.
    MessagepackUtil<DataDravik>::Pack(sample, bytes);
    for (auto _ : state) {
        DataDravik record;
        bool ok = MessagepackUtil<DataDravik>::Unpack(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                      bytes.size(), record);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(record);
    }
}

// Overwrites the same file in every pass. `flush` decides whether the engine syncs to disk, so the
// gap between the two variants of a record is the cost of that sync.
template <class T> void BM_Save(benchmark::State& state, const char* name, bool flush)
{
    const std::string path = benchDir() + name;
    engine().SetSyncToDisk(flush);
    T record = sampleRecord<T>();
    for (auto _ : state) {
        bool ok = MessagepackUtil<T>::Save(record, path);
        benchmark::DoNotOptimize(ok);
    }
    // The engine is shared by all the benchmarks, so the setting is put back to syncing for
    // whatever runs next.
    engine().SetSyncToDisk(true);
}

void BM_KeySchedule_Ours(benchmark::State& state)
{
    for (auto _ : state) {
        // Built anew in each pass, so the figure includes construction as well as the key
        // schedule.
        CBlowFish bf;
        bf.Initialize(keyBytes(), kKeyLength);
        benchmark::DoNotOptimize(bf);
    }
}

void BM_KeySchedule_Libcrypto(benchmark::State& state)
{
    // Kept across passes; BF_set_key overwrites the whole schedule each time, so no earlier result
    // is reused.
    BF_KEY key;
    for (auto _ : state) {
        BF_set_key(&key, kKeyLength, keyBytes());
        benchmark::DoNotOptimize(key);
    }
}

void BM_Blowfish_Ours(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    CBlowFish bf;
    bf.Initialize(keyBytes(), kKeyLength);
    std::vector<uint8_t> in(n, 0x5a);
    std::vector<uint8_t> out(n);
    for (auto _ : state) {
        bf.Encode(in.data(), out.data(), n);
        benchmark::DoNotOptimize(out.data());
    }
    // Turns the time into throughput: 1000 passes over 128 bytes count as 128000 bytes, which
    // makes the sizes comparable with each other and with libcrypto.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

void BM_Blowfish_Libcrypto(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    BF_KEY key;
    BF_set_key(&key, kKeyLength, keyBytes());
    std::vector<uint8_t> in(n, 0x5a);
    std::vector<uint8_t> out(n);
    for (auto _ : state) {
        // BF_ecb_encrypt handles one 8-byte block per call, so n must be a multiple of 8 or the
        // last call would run past both buffers. The registered sizes are; 65536 bytes take 8192
        // calls.
        for (size_t i = 0; i < n; i += 8) {
            BF_ecb_encrypt(in.data() + i, out.data() + i, &key, BF_ENCRYPT);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

void BM_MD5_Ours(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    std::vector<uint8_t> in(n, 0x33);
    for (auto _ : state) {
        MD5::Digest d = MD5::digest(in.data(), n);
        benchmark::DoNotOptimize(d);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

void BM_MD5_Libcrypto(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    std::vector<uint8_t> in(n, 0x33);
    unsigned char d[MD5_DIGEST_LENGTH];
    for (auto _ : state) {
        MD5(in.data(), n, d);
        benchmark::DoNotOptimize(d);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

// The whole submit-key digest as the game makes it: a 40-byte text to 32 hex digits.
void BM_MD5Hex_Ours(benchmark::State& state)
{
    const std::string text = "1234567890abcdefghijabcdefghij0123456789";
    std::string out;
    for (auto _ : state) {
        MD5::md5(text, out);
        benchmark::DoNotOptimize(out.data());
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Comes first, so that a mismatch ends the program before anything is timed.
    checkAgainstLibcrypto();
    using benchmark::RegisterBenchmark;
    auto us = benchmark::kMicrosecond;
    // The text after the function is passed on as its `name` argument. Registration order matters
    // here: the loads write the files that the LoadPart benchmarks read.
    RegisterBenchmark("Load/System", BM_Load<DataSystem>, "System")->Unit(us);
    RegisterBenchmark("Load/RankingData_0", BM_Load<DataRanking>, "RankingData_0")->Unit(us);
    RegisterBenchmark("Load/Dravik", BM_Load<DataDravik>, "Dravik")->Unit(us);
    RegisterBenchmark("Load/PlayLayer_0", BM_Load<DataPlayer>, "PlayLayer_0")->Unit(us);
    RegisterBenchmark("LoadPart/ReadFile", BM_LoadPart_ReadFile)->Unit(us);
    RegisterBenchmark("LoadPart/Decipher", BM_LoadPart_Decipher)->Unit(us);
    RegisterBenchmark("LoadPart/Unpack", BM_LoadPart_Unpack)->Unit(us);
    for (bool flush : {false, true}) {
        const std::string suffix = flush ? "/flushed" : "/unflushed";
        // The joined name is a temporary that ends with this statement, which is enough because
        // the library keeps its own copy.
        RegisterBenchmark(("Save/System" + suffix).c_str(), BM_Save<DataSystem>, "System", flush)->Unit(us);
        RegisterBenchmark(("Save/RankingData_0" + suffix).c_str(), BM_Save<DataRanking>, "RankingData_0",
                          flush)
            ->Unit(us);
        RegisterBenchmark(("Save/Dravik" + suffix).c_str(), BM_Save<DataDravik>, "Dravik", flush)->Unit(us);
        RegisterBenchmark(("Save/PlayLayer_0" + suffix).c_str(), BM_Save<DataPlayer>, "PlayLayer_0", flush)
            ->Unit(us);
    }
    RegisterBenchmark("KeySchedule/ours", BM_KeySchedule_Ours)->Unit(us);
    RegisterBenchmark("KeySchedule/libcrypto", BM_KeySchedule_Libcrypto)->Unit(us);
    // Ours and libcrypto are registered in turn for each size, so the two lines to compare stand
    // together in the report, as Blowfish/ours/16 and Blowfish/libcrypto/16.
    for (int64_t n : {16, 128, 65536}) {
        RegisterBenchmark("Blowfish/ours", BM_Blowfish_Ours)->Arg(n);
        RegisterBenchmark("Blowfish/libcrypto", BM_Blowfish_Libcrypto)->Arg(n);
    }
    // MD5 adds at least 9 bytes of padding and works in 64-byte blocks: 16 and 40 bytes take one
    // block, 128 takes three and 65536 takes 1025. The size 40 is that of the submit-key text.
    for (int64_t n : {16, 40, 128, 65536}) {
        RegisterBenchmark("MD5/ours", BM_MD5_Ours)->Arg(n);
        RegisterBenchmark("MD5/libcrypto", BM_MD5_Libcrypto)->Arg(n);
    }
    RegisterBenchmark("MD5Hex40/ours", BM_MD5Hex_Ours);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
