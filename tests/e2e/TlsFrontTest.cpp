// The service as several machines run it: nginx with the shipped site in front over TLS, two
// instances behind it sharing one PostgreSQL database, and the game's first run over https with
// the operator's certificate authority.
#include "DesktopRun.h"

#include "support/PostgresCluster.h"
#include "support/TlsFront.h"

#include <zindrel/Settings.h>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/wait.h>

namespace {

int toolStatus(const std::string& args)
{
    int status = std::system((std::string(ZINDREL_TOOL_EXE) + " ranking " + args + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Registers a player through the front from the given loopback address; the HTTP status, or -1.
long registerFrom(const testsupport::TlsFront& front, const std::string& source, const std::string& uuid)
{
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        return -1;
    }
    const std::string url = front.baseUrl() + "/dravik/register.php";
    const std::string body = "uuid=" + uuid + "&name=FWD";
    const std::string ca = front.caFile();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(curl, CURLOPT_INTERFACE, source.c_str());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t n, void*) { return size * n; });
    long status = -1;
    if (curl_easy_perform(curl) == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    }
    curl_easy_cleanup(curl);
    return status;
}

TEST(TlsFront, TheFirstRunGoesOverHttpsThroughTheFrontToBothInstances)
{
    constexpr int kRegistrationsPerMinute = 2;
    testsupport::PostgresCluster cluster;
    ASSERT_TRUE(cluster.running()) << cluster.error();
    const std::string database = cluster.createDatabase("front");
    ASSERT_FALSE(database.empty());

    std::atomic<int> served[2] = {0, 0};
    std::unique_ptr<zsrv::RankingServer> instances[2];
    std::vector<int> ports;
    for (int i = 0; i < 2; ++i) {
        zsrv::ServerOptions options;
        options.submitKeyAddend = settings::kSubmitKeyAddend;
        options.dbPath = database;
        // The front is the instances' only peer: the player is the address it forwards.
        options.trustedProxies = {"127.0.0.1"};
        options.registrationsPerMinute = kRegistrationsPerMinute;
        instances[i] = std::make_unique<zsrv::RankingServer>(options);
        std::string error;
        ASSERT_TRUE(instances[i]->start(&error)) << error;
        instances[i]->setRequestObserver([&served, i](const std::string&, const std::string&) { ++served[i]; });
        ports.push_back(instances[i]->port());
    }
    testsupport::TlsFront front(ports);
    ASSERT_TRUE(front.running()) << front.error();

    testsupport::TempDir dir;
    const std::string data = dir.str() + "data";
    e2e::Run run = e2e::runDesktop(data, "--headless --ranking-url " + front.baseUrl() + " --ca-file " + front.caFile() +
                                             " --seed 19 --autoplay --autoplay-name TLS --frames 20000");
    ASSERT_EQ(run.code, 0) << run.log;
    for (const char* phase : {"register", "title", "tutorial", "game", "result new record", "ranking list", "done"}) {
        EXPECT_TRUE(run.has(std::string("autoplay: ") + phase + "\n")) << phase << "\n" << run.log;
    }
    auto uuid = e2e::savedText(data, "Dravik", "uuid");
    auto password = e2e::savedText(data, "Dravik", "password");
    ASSERT_TRUE(uuid && password) << run.log;
    EXPECT_EQ(instances[0]->store().authenticate(*uuid, *password), "TLS");
    EXPECT_EQ(e2e::savedNumber(data, "RankingData_0", "needSubmit"), 0) << "the service took the new record";
    auto top = instances[1]->store().top(zsrv::gameBoards().front(), *uuid, 100);
    ASSERT_EQ(top.size(), 1u) << "one database behind both instances";
    EXPECT_TRUE(top[0].mine);
    // The front spreads the requests: each instance answered some of the game's.
    EXPECT_GT(served[0].load(), 0) << front.log();
    EXPECT_GT(served[1].load(), 0) << front.log();

    // The front's certificate is trusted only through the operator's authority.
    const std::string common = "rank --data " + data + " --ranking-url " + front.baseUrl();
    EXPECT_EQ(toolStatus(common + " --ca-file " + front.caFile()), 0);
    EXPECT_EQ(toolStatus(common), 1) << "an authority the system does not know";

    // The registration limit counts each player the front forwards, not the front. Each instance
    // keeps its own count, so one more than both instances' limits from one address must meet a
    // refusal somewhere, while as many players from addresses of their own are all taken.
    const int attempts = 2 * kRegistrationsPerMinute + 1;
    for (int i = 0; i < attempts; ++i) {
        EXPECT_EQ(registerFrom(front, "127.0.0." + std::to_string(10 + i), "fwd-own-" + std::to_string(i)), 200)
            << "player " << i << " from an address of its own\n" << front.log();
    }
    int refused = 0;
    for (int i = 0; i < attempts; ++i) {
        long status = registerFrom(front, "127.0.0.9", "fwd-same-" + std::to_string(i));
        EXPECT_TRUE(status == 200 || status == 429) << status;
        refused += status == 429 ? 1 : 0;
    }
    EXPECT_GE(refused, 1) << "one address past the limit";
}

} // namespace
