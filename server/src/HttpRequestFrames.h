// What a request reader makes of some bytes when they come in pieces of a given size: one line
// per request (method, target, whether the connection stays, headers, body) or refusal. The
// framing tests and the framing fuzzer compare these lines across different cuts of one input.
#pragma once

#include "HttpRequestReader.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace zsrv {

// `piece` 0 gives all the bytes at once. Small limits, so that inputs reach them quickly.
// "100 Continue" depends on when the body comes, so it is left out.
inline std::vector<std::string> frameRequests(std::string_view bytes, size_t piece)
{
    HttpLimits limits;
    limits.maxHeaderBytes = 256;
    limits.maxBodyBytes = 128;
    HttpRequestReader reader(limits);
    std::vector<std::string> out;
    size_t at = 0;
    while (at < bytes.size()) {
        const size_t n = piece == 0 ? bytes.size() : std::min(piece, bytes.size() - at);
        reader.append(bytes.data() + at, n);
        at += n;
        for (;;) {
            HttpRequest request;
            auto result = reader.next(request);
            if (result.step == HttpRequestReader::Step::NeedMore) {
                break;
            }
            if (result.step == HttpRequestReader::Step::Continue) {
                continue;
            }
            if (result.step == HttpRequestReader::Step::Refuse) {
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

} // namespace zsrv
