// SQL run on a store's database behind the store's back: a SQLite file or a PostgreSQL database,
// each opened for the statements and closed again. A statement that fails fails the test.
#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <string>

inline void execOnSqliteFile(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK) << path;
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << message;
    sqlite3_free(message);
    sqlite3_close(db);
}

inline void execOnPostgres(const std::string& uri, const std::string& sql)
{
    PGconn* db = PQconnectdb(uri.c_str());
    PGresult* r = PQexec(db, sql.c_str());
    EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(db);
    PQclear(r);
    PQfinish(db);
}
