// The request framing on its own, without a socket: chunked bodies come out the same however the
// bytes are split, and a chunk line the reader cannot make sense of is refused, never waited on.
#include "HttpRequestFrames.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

using namespace std::string_literals;

namespace {

using zsrv::frameRequests;

const std::string kHead = "POST /p HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n";
const std::string kRequest = "POST /p? keep|Host:h|Transfer-Encoding:chunked|";

TEST(HttpRequestReaderTest, ChunkedBodiesFrameTheSameHoweverTheyAreSplit)
{
    struct Case {
        const char* what;
        std::string body;
        std::vector<std::string> expected;
    } cases[] = {
        {"chunks of several sizes are joined", "3\r\nabc\r\nA\r\n0123456789\r\n0\r\n\r\n", {kRequest + "abc0123456789"}},
        {"extensions are read and dropped", "3 ;a=b; c ;d=\"x\\\"y;z\"\r\nabc\r\n0;e\r\n\r\n", {kRequest + "abc"}},
        {"upper-case hex digits count", "1A\r\n" + std::string(26, 'z') + "\r\n0\r\n\r\n", {kRequest + std::string(26, 'z')}},
        {"trailers are read and dropped", "3\r\nabc\r\n0\r\nX-Sum: 1\r\nY: 2\r\n\r\n", {kRequest + "abc"}},
        {"the next request follows the last chunk", "1\r\na\r\n0\r\n\r\nGET /n HTTP/1.1\r\nHost: h\r\n\r\n", {kRequest + "a", "GET /n? keep|Host:h|"}},
        {"a quoted extension that does not close on its line", "5;e=\"ab\r\n3\r\nabc\r\n0\r\n\r\n", {"refuse 400"}},
        {"a quoted extension with a control character", "5;e=\"a\x01\"\r\nabcde\r\n0\r\n\r\n", {"refuse 400"}},
        {"an extension without a name", "3;=b\r\nabc\r\n0\r\n\r\n", {"refuse 400"}},
        {"a size that is not hex", "g\r\nabc\r\n0\r\n\r\n", {"refuse 400"}},
        {"a size line with a bare LF", "3\nabc\r\n0\r\n\r\n", {"refuse 400"}},
        {"chunk data longer than its size", "3\r\nabcd\r\n0\r\n\r\n", {"refuse 400"}},
        {"a chunk over the body limit", "81\r\n", {"refuse 413"}},
        {"chunks that add up past the body limit", "40\r\n" + std::string(64, 'a') + "\r\n41\r\n", {"refuse 413"}},
        {"a size too long to count", std::string(40, 'f') + "\r\n", {"refuse 413"}},
        {"a size line that never ends", "3;" + std::string(300, 'a'), {"refuse 400"}},
        {"a trailer without a colon", "3\r\nabc\r\n0\r\nX\r\n\r\n", {"refuse 400"}},
        {"a folded trailer", "3\r\nabc\r\n0\r\nX: 1\r\n 2\r\n\r\n", {"refuse 400"}},
        {"trailers past the head limit", "0\r\n" + std::string(300, 'x') + ": y\r\n\r\n", {"refuse 431"}},
        // Found by the fuzzer: a quoted string left open ran on past its line, so the same bytes
        // were waited on when they came at once and refused as too long when they came one by one.
        {"the fuzzer's open quote", "5;e=\"\0\0\0\0\xf0\0\x01\r\n3\r\nabc\r\x03" "0\r\nT: v\r\n\x03\n"s, {"refuse 400"}},
    };
    for (const Case& c : cases) {
        const std::string bytes = kHead + c.body;
        EXPECT_EQ(frameRequests(bytes, 0), c.expected) << c.what << ", all at once";
        EXPECT_EQ(frameRequests(bytes, 1), c.expected) << c.what << ", a byte at a time";
        EXPECT_EQ(frameRequests(bytes, kHead.size() + 2), c.expected) << c.what << ", cut inside the first chunk line";
    }
}

} // namespace
