// What an operator sees of the service: its access log, its health and its figures.
#include "server/FormCodec.h"
#include "server/RankingServer.h"
#include "server/SubmitKeyCheck.h"

#include "AccessLog.h"
#include "AddressRange.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// start() gives this value to the server and submitBody() makes its keys with it. The two must
// agree, or good submissions would be refused.
constexpr int32_t kAddend = 73519;

// A file that cannot be opened gives an empty list, so callers find out by checking the number of
// lines.
std::vector<std::string> lines(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
        out.push_back(line);
    }
    return out;
}

// The samples of a text exposition by series ("name{label=\"v\"}"), after checking that every line
// is a comment, a blank or a sample with a number, and that each series is declared with a type.
std::map<std::string, double> parseExposition(const std::string& text)
{
    // The value must be the last thing on the line, so a sample with a timestamp after it does not
    // match.
    static const std::regex sample(R"(^([a-zA-Z_:][a-zA-Z0-9_:]*)(\{[^}]*\})? (\S+)$)");
    static const std::regex type(R"(^# TYPE ([a-zA-Z_:][a-zA-Z0-9_:]*) (counter|gauge|histogram)$)");
    std::map<std::string, double> samples;
    std::map<std::string, std::string> types;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_match(line, m, type)) {
            types[m[1]] = m[2];
        } else if (std::regex_match(line, m, sample)) {
            std::string name = m[1];
            std::string family = name;
            // A histogram declares its base name, while its samples carry a suffix: x_bucket,
            // x_sum and x_count all belong to x. The suffix comes off only while the name is not
            // itself declared, so a counter whose own name ends in _count keeps it.
            for (const char* suffix : {"_bucket", "_sum", "_count"}) {
                const std::string s = suffix;
                if (!types.count(family) && family.size() > s.size() && family.compare(family.size() - s.size(), s.size(), s) == 0) {
                    family.resize(family.size() - s.size());
                }
            }
            // Types are collected as the lines go by, so a TYPE line further down does not count
            // for the samples above it.
            EXPECT_TRUE(types.count(family)) << "no TYPE before " << line;
            size_t used = 0;
            double value = std::stod(m[3].str(), &used);
            // stod stops at the first character that does not fit, so "12abc" would read as 12.
            // Comparing the consumed length catches that.
            EXPECT_EQ(used, m[3].str().size()) << line;
            // The key keeps the labels exactly as written, so lookups have to give them in the
            // same order and quoting.
            samples[name + m[2].str()] = value;
        } else {
            EXPECT_TRUE(line.empty() || line.rfind("# HELP ", 0) == 0) << "not exposition: " << line;
        }
    }
    return samples;
}

// There is no SetUp: each test calls start() with its own options before it uses post(), get() or
// metrics(), which all need m_client.
class ObservabilityTest : public ::testing::Test {
protected:
    void start(zsrv::ServerOptions options)
    {
        options.submitKeyAddend = kAddend;
        m_server = std::make_unique<zsrv::RankingServer>(options);
        std::string error;
        ASSERT_TRUE(m_server->start(&error)) << error;
        m_client = std::make_unique<httplib::Client>("127.0.0.1", m_server->port());
        m_client->set_read_timeout(10, 0);
    }

    // Answers 0 when there was no response, which equals no HTTP status, and leaves the reply
    // untouched.
    int post(const char* path, const std::string& body, std::string* reply = nullptr)
    {
        auto res = m_client->Post(path, body, "application/x-www-form-urlencoded");
        if (res && reply) {
            *reply = res->body;
        }
        return res ? res->status : 0;
    }

    int get(const char* path, std::string* reply = nullptr)
    {
        auto res = m_client->Get(path);
        if (res && reply) {
            *reply = res->body;
        }
        return res ? res->status : 0;
    }

    // Registers the one player of these tests and answers its password.
    std::string join()
    {
        std::string reply;
        EXPECT_EQ(post(zsrv::kRegisterPath, "uuid=dev-secret-uuid&name=Ann", &reply), 200);
        auto start = reply.find("<power>"), end = reply.find("</power>");
        // The 7 is the length of "<power>". For "<power>abc</power>" the tags are found at 0 and
        // 10, so 10 - 0 - 7 = 3 characters are taken. Without an opening tag the password is
        // empty.
        return start == std::string::npos ? "" : reply.substr(start + 7, end - start - 7);
    }

    // With goodKey false the rest of the body stays valid, so a refusal comes down to the key
    // alone.
    std::string submitBody(const std::string& password, int score, bool goodKey = true)
    {
        std::string key = goodKey ? zsrv::expectedSubmitKey("dev-secret-uuid", password, score, kAddend) : "0";
        return "kvs=Zindrel&uuid=dev-secret-uuid&password=" + password + "&score=" + std::to_string(score) +
               "&mode=0&point=" + key;
    }

    // Reading the figures is itself a request, but it shows up only in the next reading.
    std::map<std::string, double> metrics()
    {
        std::string text;
        EXPECT_EQ(get(zsrv::kMetricsPath, &text), 200);
        return parseExposition(text);
    }

    // Declared first and therefore destroyed last, after the server that keeps its log or database
    // in it.
    testsupport::TempDir m_dir;
    std::unique_ptr<zsrv::RankingServer> m_server;
    std::unique_ptr<httplib::Client> m_client;
};

TEST_F(ObservabilityTest, AccessLogHasALinePerRequestWithoutSecretsAndStartsAFileAgainOnReopen)
{
    zsrv::ServerOptions options;
    options.accessLog = (m_dir.path() / "access.log").string();
    start(options);

    std::string password = join();
    ASSERT_FALSE(password.empty());
    // Made again here only to search the log for it, since submitBody() does not hand it out.
    std::string key = zsrv::expectedSubmitKey("dev-secret-uuid", password, 12345, kAddend);
    EXPECT_EQ(post(zsrv::kScorePath, submitBody(password, 12345)), 200);
    EXPECT_EQ(post(zsrv::kLoginPath, "uuid=dev-secret-uuid&password=wrong"), 401);
    // The uuid is in the query this time, so the log has to drop the query as well as the bodies.
    EXPECT_EQ(get("/no/such page?uuid=dev-secret-uuid"), 404);
    EXPECT_EQ(get("/api/production/icon/app_61.png?x=1"), 200);

    auto logged = lines(m_dir.path() / "access.log");
    ASSERT_EQ(logged.size(), 5u);
    // The groups are method, path, status, bytes sent and a last number. A path is one run without
    // blanks, which is why the space in the requested path must appear as %20.
    const std::regex line(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z 127\.0\.0\.1 (GET|POST) (\S+) (\d{3}) (\d+) (\d+)$)");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {zsrv::kRegisterPath, "200"}, {zsrv::kScorePath, "200"}, {zsrv::kLoginPath, "401"},
        {"/no/such%20page", "404"}, {"/api/production/icon/app_61.png", "200"}};
    for (size_t i = 0; i < logged.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(logged[i], m, line)) << logged[i];
        EXPECT_EQ(m[2], expected[i].first);
        EXPECT_EQ(m[3], expected[i].second);
        for (const std::string& secret : {std::string("dev-secret-uuid"), password, key}) {
            EXPECT_EQ(logged[i].find(secret), std::string::npos) << logged[i];
        }
    }
    // The pattern matches the whole line, so replacing it with "$4" leaves just the byte count.
    EXPECT_GT(std::stoul(std::regex_replace(logged[4], line, "$4")), 100u) << "the icon's bytes";

    // A rotation moves the file away; after a reopen the next line starts a new one.
    std::filesystem::rename(m_dir.path() / "access.log", m_dir.path() / "access.log.1");
    std::string error;
    ASSERT_TRUE(m_server->reopenLog(&error)) << error;
    EXPECT_EQ(get(zsrv::kHealthPath), 200);
    // The moved file keeps its 5 lines, and the health request is the only line of the new one.
    EXPECT_EQ(lines(m_dir.path() / "access.log.1").size(), 5u);
    auto fresh = lines(m_dir.path() / "access.log");
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_NE(fresh[0].find(" GET /healthz 200 "), std::string::npos) << fresh[0];

    // Whatever a client puts in its request line stays one field of one line.
    zsrv::AccessRecord odd{{}, "::1", "GET", "/a b\n\x1b[31m" + std::string(400, 'x'), 404, 0, 7};
    // The record has a zero time, hence 1970. The blank, the newline and the escape character are
    // percent-encoded, and the 400 x's are cut off with "..." so that the fields after the path
    // still fit on a short line.
    std::string text = zsrv::accessLine(odd);
    // rfind with position 0 can match only at the start, which makes it a starts-with test.
    EXPECT_EQ(text.rfind("1970-01-01T00:00:00.000Z ::1 GET /a%20b%0A%1B[31mxxx", 0), 0u) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_LT(text.size(), 320u);
    EXPECT_EQ(text.substr(text.size() - 14), "xxx... 404 0 7");
}

TEST_F(ObservabilityTest, MetricsCountRequestsSubmissionsAndLatency)
{
    start({});
    auto before = metrics();
    // Indexing the map gives 0 for an absent series too, so where presence matters the test asks
    // count() instead.
    EXPECT_EQ(before["zindrel_submissions_total{result=\"accepted\"}"], 0);
    EXPECT_GE(before["zindrel_http_open_connections"], 1) << "the asking connection itself";

    std::string password = join();
    EXPECT_EQ(post(zsrv::kScorePath, submitBody(password, 20000)), 200);
    EXPECT_EQ(post(zsrv::kScorePath, submitBody(password, 19000)), 200);
    // A wrong key gives 403 and an unacceptable score 400. Both count as refused, which makes the
    // 2 below.
    EXPECT_EQ(post(zsrv::kScorePath, submitBody(password, 18000, false)), 403);
    EXPECT_EQ(post(zsrv::kScorePath, submitBody(password, 100001)), 400);
    EXPECT_EQ(get("/wp-login.php"), 404);

    auto after = metrics();
    EXPECT_EQ(after["zindrel_submissions_total{result=\"accepted\"}"], 2);
    EXPECT_EQ(after["zindrel_submissions_total{result=\"refused\"}"], 2);
    EXPECT_EQ(after["zindrel_http_requests_total{path=\"/dravik/kvs_score_2_3.php\",status=\"200\"}"], 2);
    EXPECT_EQ(after["zindrel_http_requests_total{path=\"/dravik/kvs_score_2_3.php\",status=\"403\"}"], 1);
    EXPECT_EQ(after["zindrel_http_requests_total{path=\"/dravik/register.php\",status=\"200\"}"], 1);
    // An unknown path is counted under the catch-all route, not as a series of its own.
    EXPECT_EQ(after["zindrel_http_requests_total{path=\"/\",status=\"404\"}"], 1);
    EXPECT_EQ(after.count("zindrel_http_requests_total{path=\"/wp-login.php\",status=\"404\"}"), 0u);
    EXPECT_EQ(after["zindrel_http_requests_total{path=\"/metrics\",status=\"200\"}"], 1) << "the first reading";

    // The histogram: cumulative buckets, +Inf equal to the count, which is every request answered.
    const double count = after["zindrel_http_request_duration_seconds_count"];
    // One reading of the metrics, one registration, four submissions and one unknown page make 7.
    // The reading that reports the figure is not yet in it.
    EXPECT_EQ(count, 7);
    EXPECT_EQ(after["zindrel_http_request_duration_seconds_bucket{le=\"+Inf\"}"], count);
    double previous = 0;
    for (const char* bound : {"0.0005", "0.001", "0.0025", "0.005", "0.01", "0.025", "0.05", "0.1", "0.25", "0.5", "1", "2.5"}) {
        const std::string label = std::string("zindrel_http_request_duration_seconds_bucket{le=\"") + bound + "\"}";
        ASSERT_TRUE(after.count(label)) << label;
        // Each bucket counts the requests up to its bound, including those of the smaller buckets,
        // so the numbers can only stay level or grow.
        EXPECT_GE(after[label], previous) << label;
        previous = after[label];
    }
    EXPECT_GT(after["zindrel_http_request_duration_seconds_sum"], 0);
    EXPECT_EQ(after["zindrel_store_errors_total"], 0);
}

TEST_F(ObservabilityTest, MetricsAnswerOnlyTheAddressesAllowed)
{
    zsrv::ServerOptions options;
    options.metricsFrom = {"10.0.0.0/8", "::1"};
    start(options);
    EXPECT_EQ(get(zsrv::kMetricsPath), 403);

    zsrv::ServerOptions bad;
    bad.metricsFrom = {"127.0.0.1/33"};
    zsrv::RankingServer refused(bad);
    std::string error;
    // An IPv4 prefix has at most 32 bits. A range that cannot be read stops the start, and the
    // error quotes it.
    EXPECT_FALSE(refused.start(&error));
    EXPECT_NE(error.find("127.0.0.1/33"), std::string::npos) << error;
}

TEST_F(ObservabilityTest, HealthFollowsTheStore)
{
    zsrv::ServerOptions options;
    // A database on disk, so that the test can reach it through a connection of its own.
    options.dbPath = (m_dir.path() / "ranking.db").string();
    start(options);
    std::string body;
    EXPECT_EQ(get(zsrv::kHealthPath, &body), 200);
    EXPECT_EQ(body, "ok\n");

    // The store stops answering: its tables are gone from under it.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(options.dbPath.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    // The health check has to touch the store to notice this; a fixed answer would still say ok.
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE scores", nullptr, nullptr, &message), SQLITE_OK) << message;
    sqlite3_close(db);

    EXPECT_EQ(get(zsrv::kHealthPath), 503);
    // The one failed health check is the one store error. The metrics page itself still answers
    // 200.
    EXPECT_EQ(metrics()["zindrel_store_errors_total"], 1);
}

TEST(AddressRange, MatchesAddressesByPrefix)
{
    struct Case {
        const char* range;
        const char* address;
        bool inside;
    } cases[] = {
        {"127.0.0.0/8", "127.4.5.6", true},
        {"127.0.0.0/8", "128.0.0.1", false},
        {"10.1.2.3", "10.1.2.3", true},
        {"10.1.2.3", "10.1.2.4", false},
        {"192.168.0.0/23", "192.168.1.255", true},
        {"192.168.0.0/23", "192.168.2.0", false},
        {"0.0.0.0/0", "203.0.113.9", true},
        {"::1", "::1", true},
        {"::1", "127.0.0.1", false},
        {"2001:db8::/32", "2001:db8:ffff::1", true},
        {"2001:db8::/32", "2001:db9::1", false},
        {"127.0.0.0/8", "::ffff:127.0.0.1", true}, // an IPv4 client on a dual-stack socket
        {"127.0.0.0/8", "not an address", false},
    };
    for (const Case& c : cases) {
        auto range = zsrv::AddressRange::parse(c.range);
        ASSERT_TRUE(range) << c.range;
        EXPECT_EQ(range->contains(c.address), c.inside) << c.range << " " << c.address;
    }
    // Rejected are a missing or negative length, one above 32 bits for IPv4 or 128 for IPv6, an
    // address of three parts, and a host name.
    for (const char* bad : {"", "127.0.0.1/", "127.0.0.1/33", "::1/129", "10.0.0/8", "10.0.0.0/-1", "host/8"}) {
        EXPECT_FALSE(zsrv::AddressRange::parse(bad)) << bad;
    }
    // Addresses read back in one form, whichever way they were written.
    for (auto [text, canonical] : {std::pair{"10.0.0.1", "10.0.0.1"}, std::pair{"::ffff:10.0.0.1", "10.0.0.1"},
                                   std::pair{"2001:DB8:0:0::1", "2001:db8::1"}}) {
        auto address = zsrv::IpAddress::parse(text);
        ASSERT_TRUE(address) << text;
        // An IPv4 address mapped into IPv6 reads back as plain IPv4. IPv6 comes back in lower case
        // with its run of zeros shortened to "::".
        EXPECT_EQ(address->text(), canonical);
    }
    // Only a bare address will do, without blanks, port or brackets. The last one has 47
    // characters, more than the 45 of the longest valid IPv6 text.
    for (const char* bad : {"", " 10.0.0.1", "10.0.0.1:80", "[::1]", "10.0.0.256",
                            "ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255:1"}) {
        EXPECT_FALSE(zsrv::IpAddress::parse(bad)) << bad;
    }
}

} // namespace
