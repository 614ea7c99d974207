// The web edition's page below /play/, over real HTTP: its files with their types, the
// compressed copy only to a client that takes gzip, and no name that reaches past the folder.
#include "server/RankingServer.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <memory>
#include <string>

namespace {

// The stream is a temporary that closes at the end of the statement, so the file is complete
// before the caller goes on.
void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Serves a throwaway page folder from a real server on the loopback and asks it over HTTP. A
// failed ASSERT in SetUp keeps the test body from running, so the tests use both pointers
// unchecked.
class WebEditionRoute : public ::testing::Test {
protected:
    void SetUp() override
    {
        page = dir.str() + "page";
        std::filesystem::create_directories(page);
        writeFile(page + "/index.html", "<!doctype html><title>zindrel</title>");
        writeFile(page + "/zindrel.wasm", "plain wasm");
        // Only the two leading bytes are gzip's mark; the rest is no valid stream, so this copy
        // can be compared as raw bytes but not unpacked.
        writeFile(page + "/zindrel.wasm.gz", std::string("\x1f\x8b compressed", 12));
        writeFile(page + "/zindrel.data", "data");
        // Sits beside the page folder, where "../secret" would find it; its word "outside" is what
        // the path test searches the replies for.
        writeFile(dir.str() + "secret", "outside the page");
        zsrv::ServerOptions options;
        options.webEditionDir = page;
        server = std::make_unique<zsrv::RankingServer>(options);
        ASSERT_TRUE(server->start());
        client = std::make_unique<httplib::Client>("127.0.0.1", server->port());
        client->set_decompress(false); // the compressed copy is what is looked at
    }

    // Members are destroyed in reverse order: client, server, then the folder, so the server is
    // gone before its files are deleted.
    testsupport::TempDir dir;
    std::string page;
    std::unique_ptr<zsrv::RankingServer> server;
    std::unique_ptr<httplib::Client> client;
};

TEST_F(WebEditionRoute, ServesThePageWithItsTypesAndTheCompressedCopyOnlyToGzipClients)
{
    // The client does not follow redirects unless told to, so the 301 itself is seen. The final
    // slash matters because a page's relative links resolve against it, and the query has to
    // survive the move.
    auto moved = client->Get("/play?autoplay=1");
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->status, 301);
    EXPECT_EQ(moved->get_header_value("Location"), "/play/?autoplay=1");

    auto index = client->Get("/play/");
    ASSERT_TRUE(index);
    EXPECT_EQ(index->status, 200);
    EXPECT_EQ(index->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(index->body, "<!doctype html><title>zindrel</title>");

    // Gzip comes second in the list, so looking at the first coding alone would miss it.
    auto gzipped = client->Get("/play/zindrel.wasm", {{"Accept-Encoding", "deflate, gzip"}});
    ASSERT_TRUE(gzipped);
    EXPECT_EQ(gzipped->get_header_value("Content-Type"), "application/wasm");
    EXPECT_EQ(gzipped->get_header_value("Content-Encoding"), "gzip");
    // Said once: a browser decodes a coding named twice twice, and fails.
    EXPECT_EQ(gzipped->get_header_value_count("Content-Encoding"), 1u);
    EXPECT_EQ(gzipped->get_header_value_count("Vary"), 1u);
    EXPECT_EQ(gzipped->body, std::string("\x1f\x8b compressed", 12));

    auto plain = client->Get("/play/zindrel.wasm");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->has_header("Content-Encoding"));
    EXPECT_EQ(plain->body, "plain wasm");

    // No compressed copy: the file itself, to any client.
    auto data = client->Get("/play/zindrel.data", {{"Accept-Encoding", "gzip"}});
    ASSERT_TRUE(data);
    EXPECT_EQ(data->get_header_value("Content-Type"), "application/octet-stream");
    EXPECT_FALSE(data->has_header("Content-Encoding"));
    EXPECT_EQ(data->body, "data");
}

TEST_F(WebEditionRoute, NoNameReachesPastThePageOrIntoAHiddenFile)
{
    // Two of these hide dots or a slash behind percent codes that decode to the same "../secret".
    // In the last, what follows "/play/" begins with a slash, and joining it as a filesystem path
    // would drop the page folder altogether.
    for (const char* path : {"/play/../secret", "/play/%2e%2e/secret", "/play/..%2fsecret", "/play/.hidden",
                             "/play/sub/index.html", "/play/index.html/", "/play/missing.js", "/play//etc/passwd"}) {
        auto reply = client->Get(path);
        ASSERT_TRUE(reply) << path;
        EXPECT_EQ(reply->status, 404) << path;
        EXPECT_EQ(reply->body.find("outside"), std::string::npos) << path;
    }
}

TEST(WebEditionRouteOff, WithoutAPageThereIsNoPlayRoute)
{
    zsrv::RankingServer server(zsrv::ServerOptions{});
    ASSERT_TRUE(server.start());
    httplib::Client client("127.0.0.1", server.port());
    auto reply = client.Get("/play/");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 404);
}

} // namespace

namespace {

// A page served by another server reads the ranking replies only when its origin is allowed.
TEST(RankingRepliesOrigin, AnAllowedOriginIsNamedOnTheRankingRepliesAndNoneByDefault)
{
    // For an absent header get_header_value answers an empty string, so the last comparison holds
    // in the empty pass too; has_header is what tells absent from empty.
    for (std::string origin : {"", "http://127.0.0.1:8000"}) {
        zsrv::ServerOptions options;
        options.allowOrigin = origin;
        zsrv::RankingServer server(options);
        ASSERT_TRUE(server.start());
        httplib::Client client("127.0.0.1", server.port());
        auto reply = client.Post(zsrv::kTop100Path, "kvs=Zindrel&mode=0", "application/x-www-form-urlencoded");
        ASSERT_TRUE(reply) << origin;
        EXPECT_EQ(reply->status, 200) << origin;
        EXPECT_EQ(reply->has_header("Access-Control-Allow-Origin"), !origin.empty()) << origin;
        EXPECT_EQ(reply->get_header_value("Access-Control-Allow-Origin"), origin);
    }
}

} // namespace
