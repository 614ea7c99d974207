// Any file given to FileInterfaceEngine::Load, through a real file: null or a buffer of the
// file's whole blocks with a size that fits in it; then the record loads on top.
#include "data/DataDravik.h"
#include "data/FileDispatcher.h"
#include "data/FileInterfaceEngine.h"
#include "data/MessagepackUtil.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

const std::string& scratchPath()
{
    static const std::string path = "/tmp/zindrel-fuzz-load-" + std::to_string(getpid());
    return path;
}

void removeScratch()
{
    std::remove(scratchPath().c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool installed = [] {
        FileDispatcher::getInstance().SetInterface(std::make_unique<FileInterfaceEngine>());
        std::atexit(removeScratch);
        return true;
    }();
    (void)installed;

    FILE* f = std::fopen(scratchPath().c_str(), "wb");
    if (f == nullptr) {
        std::abort();
    }
    if (size > 0 && std::fwrite(data, 1, size, f) != size) {
        std::abort();
    }
    std::fclose(f);

    uint32_t n = 0;
    std::unique_ptr<uint8_t[]> plain = FileDispatcher::getInstance().Load(scratchPath(), n);
    if (plain) {
        // The whole deciphered buffer must be readable and n must lie inside it.
        if (size < 4 || n > size - 4) {
            std::abort();
        }
        volatile uint8_t sink = 0;
        for (size_t i = 0; i < size - 4; ++i) {
            sink = sink ^ plain[i];
        }
        DataDravik record;
        MessagepackUtil<DataDravik>::Unpack(plain.get(), n, record);
    }
    return 0;
}
