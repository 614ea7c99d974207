// Any bytes a client may send the ranking service, through the framing of its requests: whether
// they come in one read or a byte at a time, the same requests come out (method, target, headers,
// body, whether the connection stays), in the same order, and end in the same refusal if any.
#include "HttpRequestReader.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// What the reader makes of the bytes cut into pieces of `piece` bytes (0: all at once), one line
// per request or refusal. "100 Continue" depends on when the body comes, so it is left out.
std::vector<std::string> frame(std::string_view bytes, size_t piece)
{
    zsrv::HttpLimits limits;
    limits.maxHeaderBytes = 256;
    limits.maxBodyBytes = 128;
    zsrv::HttpRequestReader reader(limits);
    std::vector<std::string> out;
    size_t at = 0;
    while (at < bytes.size()) {
        const size_t n = piece == 0 ? bytes.size() : std::min(piece, bytes.size() - at);
        reader.append(bytes.data() + at, n);
        at += n;
        for (;;) {
            zsrv::HttpRequest request;
            auto result = reader.next(request);
            if (result.step == zsrv::HttpRequestReader::Step::NeedMore) {
                break;
            }
            if (result.step == zsrv::HttpRequestReader::Step::Continue) {
                continue;
            }
            if (result.step == zsrv::HttpRequestReader::Step::Refuse) {
                out.push_back("refuse " + std::to_string(result.status));
                return out;
            }
            std::string line = request.method + " " + request.path + "?" + request.query + (result.keepAlive ? " keep" : " close");
            for (const auto& [name, value] : request.headers) {
                line += "|" + name + ":" + value;
            }
            out.push_back(line + "|" + request.body);
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto whole = frame(bytes, 0);
    if (frame(bytes, 1) != whole) {
        std::abort();
    }
    // And cut once at a place the input picks.
    if (size > 1 && frame(bytes, 1 + data[0] % (size - 1)) != whole) {
        std::abort();
    }
    return 0;
}
