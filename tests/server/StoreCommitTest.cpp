// A write that the database did not commit is never acknowledged: the client is answered 503, so
// the game keeps its score and sends it again, and the store still holds what it held before.
// SQLite on a disk that has filled up; PostgreSQL with a check that fails at commit and with the
// connection lost at commit.
#include "server/RankingServer.h"
#include "server/RankingStore.h"
#include "PostgresDatabase.h"
#include "StoreClient.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <atomic>
#include <memory>
#include <string>

namespace {

constexpr int32_t kAddend = 41;

// A file system that has run out of space, for the SQLite files opened while it exists: once
// full, every write that would make a file longer fails, as on a real full disk, while reads
// and writes in place go on. Installed as SQLite's default, over the one it had.
class FullDisk {
public:
    FullDisk()
    {
        s_real = sqlite3_vfs_find(nullptr);
        m_vfs = *s_real;
        m_vfs.zName = "zindrel-full-disk";
        m_vfs.szOsFile = static_cast<int>(sizeof(File)) + s_real->szOsFile;
        m_vfs.xOpen = &FullDisk::open;
        sqlite3_vfs_register(&m_vfs, 1);
    }
    ~FullDisk()
    {
        sqlite3_vfs_unregister(&m_vfs);
        sqlite3_vfs_register(s_real, 1);
        s_full = false;
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    void fill(bool full) { s_full = full; }

private:
    struct File {
        sqlite3_file base;
        sqlite3_file* real;
    };
    static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
    {
        auto* wrapped = reinterpret_cast<File*>(file);
        wrapped->real = reinterpret_cast<sqlite3_file*>(wrapped + 1);
        const int rc = s_real->xOpen(s_real, name, wrapped->real, flags, outFlags);
        file->pMethods = wrapped->real->pMethods ? &kMethods : nullptr;
        return rc;
    }
    static int write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset)
    {
        sqlite3_int64 size = 0;
        if (s_full && real(f)->pMethods->xFileSize(real(f), &size) == SQLITE_OK && offset + amount > size) {
            return SQLITE_FULL;
        }
        return real(f)->pMethods->xWrite(real(f), data, amount, offset);
    }

    static const sqlite3_io_methods kMethods;
    static inline sqlite3_vfs* s_real = nullptr;
    static inline std::atomic<bool> s_full{false};
    sqlite3_vfs m_vfs{};
};

// Everything else goes to the real file as it is.
const sqlite3_io_methods FullDisk::kMethods = {
    3,
    [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); },
    [](sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
        return real(f)->pMethods->xRead(real(f), data, amount, offset);
    },
    &FullDisk::write,
    [](sqlite3_file* f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); },
    [](sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); },
    [](sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); },
    [](sqlite3_file* f, int lock) { return real(f)->pMethods->xLock(real(f), lock); },
    [](sqlite3_file* f, int lock) { return real(f)->pMethods->xUnlock(real(f), lock); },
    [](sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); },
    [](sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); },
    [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); },
    [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); },
    [](sqlite3_file* f, int region, int size, int extend, void volatile** out) {
        return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
    },
    [](sqlite3_file* f, int offset, int n, int flags) { return real(f)->pMethods->xShmLock(real(f), offset, n, flags); },
    [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); },
    [](sqlite3_file* f, int remove) { return real(f)->pMethods->xShmUnmap(real(f), remove); },
    [](sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
        return real(f)->pMethods->xFetch(real(f), offset, amount, out);
    },
    [](sqlite3_file* f, sqlite3_int64 offset, void* page) { return real(f)->pMethods->xUnfetch(real(f), offset, page); },
};

std::unique_ptr<zsrv::RankingServer> startService(const std::string& db, bool groupCommit = true)
{
    zsrv::ServerOptions options;
    options.dbPath = db;
    options.groupCommit = groupCommit;
    options.submitKeyAddend = kAddend;
    auto server = std::make_unique<zsrv::RankingServer>(options);
    std::string error;
    EXPECT_TRUE(server->start(&error)) << error;
    return server;
}

// The disk fills up between two submissions: the second is refused, not ranked, and neither the
// service nor the file after a restart holds it. Registrations are refused alike. Once there is
// room again the next submission is stored. With writes committed together and one by one.
class StoreFullDiskTest : public ::testing::TestWithParam<bool> {};

TEST_P(StoreFullDiskTest, AFullDiskAcknowledgesNothing)
{
    testsupport::TempDir dir;
    const std::string db = dir.str() + "ranking.db";
    FullDisk disk;
    {
        auto server = startService(db, GetParam());
        storetest::Client client(server->port(), kAddend);
        const std::string pw = client.join("ann", "Ann");
        ASSERT_FALSE(pw.empty());
        ASSERT_EQ(client.submit("ann", pw, 17000).status, 200);

        disk.fill(true);
        for (int attempt = 0; attempt < 3; ++attempt) {
            storetest::Reply sent = client.submit("ann", pw, 16000 - attempt);
            EXPECT_EQ(sent.status, 503) << sent.body;
            EXPECT_EQ(client.ownRank("ann", pw).text("score"), "17000");
        }
        EXPECT_EQ(client.post(zsrv::kRegisterPath, "uuid=bo&name=Bo").status, 503);
        EXPECT_EQ(client.post(zsrv::kRegisterPath, "uuid=ann&name=Eve").status, 503);
        EXPECT_EQ(client.login("ann", pw).text("name"), "Ann");
        EXPECT_EQ(client.login("bo", "x").status, 401);

        disk.fill(false);
        storetest::Reply stored = client.submit("ann", pw, 16000);
        EXPECT_EQ(stored.status, 200);
        EXPECT_EQ(stored.text("score"), "16000");
        EXPECT_FALSE(client.join("bo", "Bo").empty());
    }
    auto reopened = zsrv::RankingStore::open(db);
    ASSERT_TRUE(reopened);
    auto own = reopened->ownRank(zsrv::gameBoards().front(), "ann");
    ASSERT_TRUE(own);
    EXPECT_EQ(own->score, 16000);
    EXPECT_EQ(own->entries, 1);
}

INSTANTIATE_TEST_SUITE_P(BothWaysOfCommitting, StoreFullDiskTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "GroupCommit" : "OneCommitEach";
                         });

// Rows that make the commit fail, written into the test's database beside the service's tables:
// a check deferred to the commit, and a commit during which the connection is lost.
const char* kFailingCommits = R"sql(
CREATE FUNCTION fail_at_commit() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
    verdict TEXT := '';
BEGIN
    -- Each table's own column: a record has no field of the other's.
    IF TG_TABLE_NAME = 'scores' THEN
        verdict := CASE NEW.score WHEN 2222 THEN 'refuse' WHEN 1111 THEN 'lose' ELSE '' END;
    ELSE
        verdict := CASE NEW.name WHEN 'Refused' THEN 'refuse' WHEN 'Lost' THEN 'lose' ELSE '' END;
    END IF;
    IF verdict = 'refuse' THEN
        RAISE EXCEPTION 'refused at commit' USING ERRCODE = '23514';
    ELSIF verdict = 'lose' THEN
        PERFORM pg_terminate_backend(pg_backend_pid());
        PERFORM pg_sleep(5);
    END IF;
    RETURN NULL;
END
$$;
CREATE CONSTRAINT TRIGGER scores_at_commit AFTER INSERT OR UPDATE ON scores
    DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION fail_at_commit();
CREATE CONSTRAINT TRIGGER players_at_commit AFTER INSERT OR UPDATE ON players
    DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION fail_at_commit();
)sql";

TEST(StoreCommitTest, PostgresCommitsThatFailAcknowledgeNothing)
{
    ASSERT_TRUE(postgresCluster().running()) << postgresCluster().error();
    const std::string uri = freshPostgresDatabase();
    ASSERT_FALSE(uri.empty());
    auto server = startService(uri); // makes the tables
    PGconn* db = PQconnectdb(uri.c_str());
    PGresult* made = PQexec(db, kFailingCommits);
    ASSERT_EQ(PQresultStatus(made), PGRES_COMMAND_OK) << PQerrorMessage(db);
    PQclear(made);
    PQfinish(db);

    storetest::Client client(server->port(), kAddend);
    const std::string pw = client.join("ann", "Ann");
    ASSERT_FALSE(pw.empty());
    ASSERT_EQ(client.submit("ann", pw, 17000).status, 200);
    struct Case {
        const char* what;
        int64_t score;
        const char* name;
    } cases[] = {{"a check fails at commit", 2222, "Refused"}, {"the connection is lost at commit", 1111, "Lost"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        storetest::Reply sent = client.submit("ann", pw, c.score);
        EXPECT_EQ(sent.status, 503) << sent.body;
        EXPECT_EQ(client.ownRank("ann", pw).text("score"), "17000");
        EXPECT_EQ(client.post(zsrv::kRegisterPath, std::string("uuid=new&name=") + c.name).status, 503);
        EXPECT_EQ(client.post(zsrv::kRegisterPath, std::string("uuid=ann&name=") + c.name).status, 503);
        EXPECT_EQ(client.login("ann", pw).text("name"), "Ann");
    }
    storetest::Reply stored = client.submit("ann", pw, 16000);
    EXPECT_EQ(stored.status, 200);
    EXPECT_EQ(stored.text("score"), "16000");
    EXPECT_EQ(client.ownRank("ann", pw).text("score"), "16000");
}

} // namespace
