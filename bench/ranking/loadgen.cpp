// Load generator for the ranking service, run as its own process: several threads, each with one
// kept-alive connection to one of the given service addresses (thread t talks to address t mod n),
// sending the six requests of the game in the given percentages for seeded players ("seed-<i>",
// password "pw<i>"), or the public reads: the leaderboard page, the API's top 100, a seeded
// player's page (public ids 1 to N), and "fixed", a GET of /fixed for a reference server. It
// stops after the given number of requests or when the time is up, whichever comes first.
//
// "submit" sends a random time, which often is no new best; "best" sends a new best every time
// (below every seeded time, and lower than the player's last), so that each one writes: thread t
// takes turns over players t, t + T, t + 2T, ..., so no two threads submit for one player.
//
//   ranking-loadgen --urls URL[,URL...] --players N [--threads T] [--requests N] [--seconds S]
//                   [--mix login=P,register=P,top=P,around=P,submit=P,rank=P,best=P,page=P,api=P,player=P,fixed=P]
//                   [--addend A]
//
// Prints one "key value" pair a line: requests, errors, seconds, req_per_s, p50_us and p99_us for
// the whole load, then the same with an "<operation>." prefix for each operation sent. An
// operation's req_per_s is its count over the time the threads spent waiting for it, times the
// threads: the rate the service answers that operation at inside the mixed load, so a slow
// operation shows as slow even though it holds every thread up equally. A request counts as an
// error unless it is answered 200.
#include "server/RankingServer.h"
#include "server/SubmitKeyCheck.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

enum Operation { kLogin, kRegister, kTop, kAround, kSubmit, kRank, kBest, kPage, kApi, kPlayer, kFixed, kOperationCount };
constexpr std::array<const char*, kOperationCount> kOperationNames = {
    "login", "register", "top", "around", "submit", "rank", "best", "page", "api", "player", "fixed"};

struct Options {
    std::vector<std::string> urls;
    int players = 0;
    int threads = 4;
    long requests = 1000;
    double seconds = 60;
    std::array<int, kOperationCount> mix{};
    int addend = 0;
};

struct Tally {
    std::array<std::vector<long>, kOperationCount> latencies; // microseconds
    std::array<long, kOperationCount> errors{};
};

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > start) {
            out.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return out;
}

bool parseMix(const std::string& text, std::array<int, kOperationCount>& mix, std::string& error)
{
    mix.fill(0);
    int sum = 0;
    for (const std::string& part : split(text, ',')) {
        size_t eq = part.find('=');
        auto name = std::find(kOperationNames.begin(), kOperationNames.end(), part.substr(0, eq));
        if (eq == std::string::npos || name == kOperationNames.end()) {
            error = "unknown operation in --mix: '" + part + "'";
            return false;
        }
        char* end = nullptr;
        long percent = std::strtol(part.c_str() + eq + 1, &end, 10);
        if (*end != '\0' || end == part.c_str() + eq + 1 || percent < 0 || percent > 100) {
            error = "bad percentage in --mix: '" + part + "'";
            return false;
        }
        mix[static_cast<size_t>(name - kOperationNames.begin())] = static_cast<int>(percent);
        sum += static_cast<int>(percent);
    }
    if (sum != 100) {
        error = "the --mix percentages add up to " + std::to_string(sum) + ", not 100";
        return false;
    }
    return true;
}

bool parseOptions(int argc, char** argv, Options& o, std::string& error)
{
    bool mixGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string flag = argv[i];
        if (i + 1 >= argc) {
            error = "missing value after " + flag;
            return false;
        }
        std::string value = argv[++i];
        if (flag == "--urls") {
            o.urls = split(value, ',');
        } else if (flag == "--players") {
            o.players = std::atoi(value.c_str());
        } else if (flag == "--threads") {
            o.threads = std::atoi(value.c_str());
        } else if (flag == "--requests") {
            o.requests = std::atol(value.c_str());
        } else if (flag == "--seconds") {
            o.seconds = std::atof(value.c_str());
        } else if (flag == "--mix") {
            mixGiven = true;
            if (!parseMix(value, o.mix, error)) {
                return false;
            }
        } else if (flag == "--addend") {
            o.addend = std::atoi(value.c_str());
        } else {
            error = "unknown option " + flag;
            return false;
        }
    }
    if (o.urls.empty() || o.players < 1) {
        error = "--urls and --players (at least 1) are required";
    } else if (o.threads < 1 || o.threads > 256 || o.requests < 1 || o.seconds <= 0) {
        error = "--threads must be 1 to 256, --requests and --seconds above 0";
    } else if (!mixGiven) {
        o.mix = {0, 0, 25, 25, 25, 25, 0, 0, 0, 0, 0};
    }
    return error.empty();
}

// Sends requests until the shared budget or the time runs out.
void worker(const Options& o, const std::string& base, int thread, unsigned seed, std::atomic<long>& budget,
            std::chrono::steady_clock::time_point deadline, Tally& tally)
{
    std::mt19937 random(seed);
    std::discrete_distribution<int> pick(o.mix.begin(), o.mix.end());
    const zsrv::Board board = zsrv::gameBoards().front();
    const std::string boardFields = "kvs=" + board.kvs + "&mode=" + std::to_string(board.mode);
    const std::array<std::string, kOperationCount> urls = {
        base + zsrv::kLoginPath,  base + zsrv::kRegisterPath, base + zsrv::kTop100Path,
        base + zsrv::kMyTop100Path, base + zsrv::kScorePath,  base + zsrv::kOnlyRankPath,
        base + zsrv::kScorePath, base + "/leaderboard?lang=en", base + "/api/v1/leaderboard", base + "/leaderboard/players/", base + "/fixed"};
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, 30L);
    std::string body;
    long registered = 0;
    // The players of this thread's new bests, and how many it has sent.
    const long own = std::max(1, (o.players - thread + o.threads - 1) / o.threads);
    long bests = 0;
    while (budget.fetch_sub(1) > 0 && std::chrono::steady_clock::now() < deadline) {
        const auto op = static_cast<size_t>(pick(random));
        const long index = op == kBest ? thread + o.threads * (bests % own)
                                       : static_cast<long>(random() % static_cast<unsigned>(o.players));
        const std::string player = std::to_string(index);
        const std::string uuid = "seed-" + player, password = "pw" + player;
        const std::string credentials = "uuid=" + uuid + "&password=" + password;
        switch (op) {
        case kLogin: body = credentials; break;
        case kRegister:
            // A new device each time: a name of at most eight characters, an identifier of its own.
            body = "uuid=load-" + std::to_string(getpid()) + "-" + std::to_string(seed) + "-" +
                   std::to_string(registered) + "&name=ld" + std::to_string(registered % 100000);
            ++registered;
            break;
        case kTop:
        case kAround:
        case kRank: body = boardFields + "&" + credentials; break;
        case kSubmit:
        case kBest: {
            // A new best starts from a time of its own between 1 and 9.999 s (below every seeded
            // time, spread over the board) and takes a millisecond off at each turn.
            const long score = op == kSubmit ? 10000 + static_cast<long>(random() % 90000)
                                             : std::max(0L, 1000 + (index * 7919) % 9000 - bests++ / own);
            body = boardFields + "&" + credentials + "&score=" + std::to_string(score) +
                   "&point=" + zsrv::expectedSubmitKey(uuid, password, score, o.addend);
            break;
        }
        default: break;
        }
        if (op >= kPage) {
            const std::string url = op == kPlayer ? urls[op] + std::to_string(1 + random() % static_cast<unsigned>(o.players))
                                                  : urls[op];
            curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        } else {
            curl_easy_setopt(easy, CURLOPT_URL, urls[op].c_str());
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
        }
        auto start = std::chrono::steady_clock::now();
        CURLcode code = curl_easy_perform(easy);
        auto end = std::chrono::steady_clock::now();
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (code != CURLE_OK || status != 200) {
            // The first failure of the run says why, once.
            static std::atomic<bool> told{false};
            if (!told.exchange(true)) {
                std::fprintf(stderr, "ranking-loadgen: %s: %s\n", kOperationNames[op],
                             code != CURLE_OK ? curl_easy_strerror(code) : ("HTTP " + std::to_string(status)).c_str());
            }
            ++tally.errors[op];
        }
        tally.latencies[op].push_back(
            static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(end - start).count()));
    }
    curl_easy_cleanup(easy);
}

void report(const std::string& prefix, std::vector<long>& latencies, long errors, double seconds, int threads,
            bool overall)
{
    std::sort(latencies.begin(), latencies.end());
    auto at = [&](double q) {
        return latencies.empty() ? 0L : latencies[std::min(latencies.size() - 1, size_t(q * double(latencies.size())))];
    };
    double busy = 0;
    for (long us : latencies) {
        busy += double(us) / 1e6;
    }
    const double rate = overall ? (seconds > 0 ? double(latencies.size()) / seconds : 0)
                                : (busy > 0 ? double(latencies.size()) * threads / busy : 0);
    std::printf("%srequests %zu\n%serrors %ld\n%sreq_per_s %.1f\n%sp50_us %ld\n%sp99_us %ld\n", prefix.c_str(),
                latencies.size(), prefix.c_str(), errors, prefix.c_str(), rate, prefix.c_str(), at(0.50),
                prefix.c_str(), at(0.99));
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    std::string error;
    if (!parseOptions(argc, argv, o, error)) {
        std::fprintf(stderr,
                     "%s: %s\nusage: %s --urls URL[,URL...] --players N [--threads T] [--requests N] [--seconds S]\n"
                     "       [--mix login=P,register=P,top=P,around=P,submit=P,rank=P,best=P,page=P,api=P,player=P,fixed=P]\n"
                     "       [--addend A]\n",
                     argv[0], error.c_str(), argv[0]);
        return 2;
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::vector<Tally> tallies(static_cast<size_t>(o.threads));
    std::vector<std::thread> pool;
    std::atomic<long> budget{o.requests};
    auto start = std::chrono::steady_clock::now();
    auto deadline = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                std::chrono::duration<double>(o.seconds));
    for (int t = 0; t < o.threads; ++t) {
        pool.emplace_back(worker, std::cref(o), o.urls[static_cast<size_t>(t) % o.urls.size()], t,
                          1234u + static_cast<unsigned>(t), std::ref(budget), deadline,
                          std::ref(tallies[static_cast<size_t>(t)]));
    }
    for (auto& th : pool) {
        th.join();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::vector<long> all;
    long errors = 0;
    std::array<std::vector<long>, kOperationCount> perOperation;
    std::array<long, kOperationCount> perOperationErrors{};
    for (Tally& t : tallies) {
        for (size_t op = 0; op < kOperationCount; ++op) {
            all.insert(all.end(), t.latencies[op].begin(), t.latencies[op].end());
            perOperation[op].insert(perOperation[op].end(), t.latencies[op].begin(), t.latencies[op].end());
            perOperationErrors[op] += t.errors[op];
            errors += t.errors[op];
        }
    }
    std::printf("seconds %.6f\n", seconds);
    report("", all, errors, seconds, o.threads, true);
    for (size_t op = 0; op < kOperationCount; ++op) {
        if (!perOperation[op].empty()) {
            report(std::string(kOperationNames[op]) + ".", perOperation[op], perOperationErrors[op], seconds,
                   o.threads, false);
        }
    }
    curl_global_cleanup();
    return errors == 0 ? 0 : 1;
}
