/*
 * Carries out one operator command against a ranking store and turns the result into report lines
 * and an exit status. Control runs straight down runAdmin: sort the arguments, check the command
 * and its argument, open the store, make one store call, print what it returned. Everything that
 * can be refused from the command line alone is refused before the store is opened. A result
 * without a value means the database failed, while a result with an empty list means there was
 * nothing to change.
 */
#include "Admin.h"

#include "server/FormCodec.h"
#include "server/Periods.h"
#include "server/RankingStore.h"

#include <filesystem>
#include <string>
#include <vector>

namespace zsrv {

namespace {

// States the exit statuses that runAdmin returns, so a changed return value or a new command must
// be changed here too.
const char* const kAdminUsage =
    "usage: zindrel-ranking-server admin --db FILE|postgresql://... COMMAND [ARGUMENT]\n"
    "  remove-player UUID   removes the player and their entries\n"
    "  reset-score UUID     removes the player's entries; the player stays registered\n"
    "  purge-score VALUE    removes every entry with exactly this score\n"
    "  recount              makes every board's counts again from its scores\n"
    "Each command prints what it changed; a service running on the same database sees the change\n"
    "at its next request, without a restart. Exit status: 0 done (perhaps with nothing to change),\n"
    "1 the database failed or the player to remove is unknown, 2 a usage error.\n";

// A clean-up may read a whole board; it is not a request a player waits for.
constexpr int kAdminTimeoutMs = 120000;

// Returns the usage-error status itself, so that a caller can write `return usage(err)`.
int usage(std::FILE* err)
{
    std::fputs(kAdminUsage, err);
    return 2;
}

void printEntries(std::FILE* out, const std::vector<Entry>& entries)
{
    for (const Entry& e : entries) {
        // The casts make the arguments match %lld whatever integer type the fields have.
        std::fprintf(out, "removed the entry of %s on %s mode %lld: score %lld\n", e.uuid.c_str(),
                     boardLabel(e.kvs).c_str(), static_cast<long long>(e.mode), static_cast<long long>(e.score));
    }
}

} // namespace

int runAdmin(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    std::string db;
    std::vector<std::string> words;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        // Help wins as soon as it is met, even if earlier words were wrong, and goes to `out` with
        // status 0 because it was asked for.
        if (arg == "--help" || arg == "-h") {
            std::fputs(kAdminUsage, out);
            return 0;
        }
        if (arg == "--db") {
            if (i + 1 >= argc) {
                return usage(err);
            }
            // The next word is taken unexamined, so in `--db --help` the database is named
            // "--help". If --db is repeated, the last one counts.
            db = argv[++i];
        } else {
            words.push_back(arg);
        }
    }
    if (db.empty() || words.empty()) {
        return usage(err);
    }
    // A reference into `words`, which must not grow or change from here on; the `failed` lambda
    // reads it too.
    const std::string& command = words[0];
    const bool takesArgument = command == "remove-player" || command == "reset-score" || command == "purge-score";
    if (!takesArgument && command != "recount") {
        std::fprintf(err, "zindrel-ranking-server admin: unknown command '%s'\n", command.c_str());
        return usage(err);
    }
    // Counts the command itself: two words for `reset-score UUID`, one for `recount`. The later
    // reads of words[1] rely on this check.
    if (words.size() != (takesArgument ? 2u : 1u)) {
        return usage(err);
    }
    std::optional<long long> score;
    if (command == "purge-score") {
        // The whole word must be a number: "12x" gives no value and "-5" parses but is refused as
        // negative.
        score = parseInteger(words[1]);
        if (!score || *score < 0) {
            std::fprintf(err, "zindrel-ranking-server admin: '%s' is not a score\n", words[1].c_str());
            return 2;
        }
    }
    // A mistyped file name must not become a new, empty database.
    if (!RankingStore::isPostgresSpec(db) && !std::filesystem::exists(db)) {
        std::fprintf(err, "zindrel-ranking-server admin: no database at %s\n", db.c_str());
        return 1;
    }

    StoreOptions options;
    options.timeoutMs = kAdminTimeoutMs;
    options.groupCommit = false;
    std::string error;
    auto store = RankingStore::open(db, &error, options);
    if (!store) {
        std::fprintf(err, "zindrel-ranking-server admin: %s\n", error.c_str());
        return 1;
    }
    auto failed = [&] {
        std::fprintf(err, "zindrel-ranking-server admin: %s failed: the database did not answer or did not commit; "
                          "nothing changed\n",
                     command.c_str());
        return 1;
    };

    // Handled apart from the other commands because it returns counts per board, not a CleanUp.
    if (command == "recount") {
        auto done = store->recount();
        if (!done) {
            return failed();
        }
        for (const Recount& r : *done) {
            std::fprintf(out, "%s mode %lld: %lld entries, ", boardLabel(r.kvs).c_str(),
                         static_cast<long long>(r.mode), static_cast<long long>(r.entries));
            if (r.corrected == 0) {
                std::fputs("the counts were right\n", out);
            } else {
                std::fprintf(out, "%lld counts corrected\n", static_cast<long long>(r.corrected));
            }
        }
        if (done->empty()) {
            std::fputs("nothing changed: the store has no boards\n", out);
        }
        return 0;
    }

    const std::string& target = words[1];
    // The last arm can only be purge-score, since other words were turned away above, so `score`
    // has been set by then.
    std::optional<CleanUp> done = command == "remove-player" ? store->removePlayer(target)
                                  : command == "reset-score" ? store->resetScore(target)
                                                             : store->purgeScore(*score);
    if (!done) {
        return failed();
    }
    printEntries(out, done->entries);
    // Three outcomes: neither registration nor entries means an unknown player and status 1;
    // entries alone are still a successful removal; otherwise the registration that was removed is
    // reported as well.
    if (command == "remove-player") {
        if (!done->removedPlayer) {
            if (done->entries.empty()) {
                std::fprintf(err, "zindrel-ranking-server admin: no player %s\n", target.c_str());
                return 1;
            }
            std::fprintf(out, "removed %s, who had entries but no registration\n", target.c_str());
        } else {
            std::fprintf(out, "removed the player %s (%s)\n", target.c_str(), done->removedPlayer->c_str());
        }
    } else if (done->entries.empty() && command == "reset-score") {
        std::fprintf(out, "nothing changed: %s has no entry\n", target.c_str());
    } else if (done->entries.empty()) {
        // Prints the argument as typed: for "007" the store is asked about 7, but the message says
        // 007.
        std::fprintf(out, "nothing changed: no entry has the score %s\n", target.c_str());
    } else {
        std::fprintf(out, "%zu %s removed\n", done->entries.size(), done->entries.size() == 1 ? "entry" : "entries");
    }
    return 0;
}

} // namespace zsrv
