// The catalog's SQLite connections hold the write-ahead log's writes back until a commit
// is complete. What a commit wrote must be in the log file once it returns, or a reader
// in another program, or SQLite's recovery after a crash, would miss it.
#include "catalog/SqliteWalWrites.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <sqlite3.h>
#include <string>

namespace {

struct CloseConnection {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Connection = std::unique_ptr<sqlite3, CloseConnection>;

Connection open(const QString& path)
{
    sqlite3* db = nullptr;
    const int rc = sqlite3_open(QFile::encodeName(path).constData(), &db);
    Connection connection(db);
    if (rc != SQLITE_OK)
        ADD_FAILURE() << "cannot open " << path.toStdString() << ": " << sqlite3_errmsg(db);
    return connection;
}

void run(sqlite3* db, const std::string& sql)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << (message ? message : "?");
        sqlite3_free(message);
    }
}

// The rows as one line of text, and whether SQLite finds the file sound.
std::string contents(sqlite3* db)
{
    std::string text;
    for (const char* sql : {"select count(*) || ' rows, ' || total(length(b)) || ' bytes, last ' || ifnull(max(a), 'none') from t",
                            "pragma integrity_check"}) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
            text += std::string(sqlite3_errmsg(db)) + "; ";
            continue;
        }
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const unsigned char* value = sqlite3_column_text(statement, 0);
            text += value ? reinterpret_cast<const char*>(value) : "NULL";
            text += "; ";
        }
        sqlite3_finalize(statement);
    }
    return text;
}

struct LogCase {
    const char* name;
    // Writes into table t(a, b) on a connection in WAL mode.
    std::function<void(sqlite3*)> write;
};

void PrintTo(const LogCase& c, std::ostream* out)
{
    *out << c.name;
}

class WalWritesReachTheFile : public ::testing::TestWithParam<LogCase> {};

TEST_P(WalWritesReachTheFile, ACopyOfTheFilesTakenAfterTheLastCommitHoldsEveryRow)
{
    velmora::batchWalWrites();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("catalog.sqlite"));
    Connection db = open(path);
    run(db.get(), "pragma page_size = 1024; pragma journal_mode = wal; pragma synchronous = normal; "
                  "pragma wal_autocheckpoint = 0; create table t (a integer primary key, b blob)");
    GetParam().write(db.get());

    // Copied as the last commit left them, before the connection does anything more, and
    // without the log's shared index: opening the copy rebuilds the index from the log
    // file alone, taking each commit only when every frame of it is there with a checksum
    // that matches.
    const QString copy = dir.filePath(QStringLiteral("copy.sqlite"));
    ASSERT_TRUE(QFile::copy(path, copy));
    ASSERT_TRUE(QFile::copy(path + QStringLiteral("-wal"), copy + QStringLiteral("-wal")));
    ASSERT_GT(QFile(copy + QStringLiteral("-wal")).size(), 0) << "the rows are still in the log";
    const std::string written = contents(db.get());
    ASSERT_NE(written.find("ok; "), std::string::npos) << written;
    Connection reopened = open(copy);
    EXPECT_EQ(contents(reopened.get()), written);
}

const LogCase logCases[] = {
    {"RowsCommittedOneByOne",
     [](sqlite3* db) {
         for (int i = 0; i < 300; ++i)
             run(db, "insert into t (b) values (randomblob(40 + " + std::to_string(i % 7) + "))");
     }},
    {"ATransactionLargerThanThePageCacheThatWritesItsPagesAgain",
     [](sqlite3* db) {
         // With a cache of a few pages SQLite writes pages into the log before the commit,
         // then writes them again in place and recalculates the checksums of the frames
         // that follow.
         run(db, "pragma cache_size = 5; begin; "
                 "with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000) "
                 "insert into t (b) select randomblob(100) from n; "
                 "update t set b = randomblob(120) where a % 3 = 0; commit");
     }},
    {"CommitsAfterTheLogWasStartedAfresh",
     [](sqlite3* db) {
         for (int i = 0; i < 100; ++i)
             run(db, "insert into t (b) values (randomblob(60))");
         // Every frame copied into the database file: the next commit writes the log from
         // its start again, over the old frames.
         run(db, "pragma wal_checkpoint(restart)");
         for (int i = 0; i < 20; ++i)
             run(db, "insert into t (b) values (randomblob(50))");
     }},
    {"ACommitLargerThanOnePieceOfTheBatch",
     [](sqlite3* db) {
         run(db, "begin; with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
                 "insert into t (b) select randomblob(900) from n; commit");
     }},
};

INSTANTIATE_TEST_SUITE_P(Logs, WalWritesReachTheFile, ::testing::ValuesIn(logCases),
                         [](const ::testing::TestParamInfo<LogCase>& info) { return std::string(info.param.name); });

} // namespace
