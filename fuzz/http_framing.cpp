// Any bytes a client may send the ranking service, through the framing of its requests: whether
// they come in one read or a byte at a time, the same requests come out (method, target, headers,
// body, whether the connection stays), in the same order, and end in the same refusal if any.
#include "HttpRequestFrames.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto whole = zsrv::frameRequests(bytes, 0);
    if (zsrv::frameRequests(bytes, 1) != whole) {
        std::abort();
    }
    // And cut once at a place the input picks.
    if (size > 1 && zsrv::frameRequests(bytes, 1 + data[0] % (size - 1)) != whole) {
        std::abort();
    }
    return 0;
}
