// The catalog's SQLite connections hold the write-ahead log's writes back until a commit
// is complete. What a commit wrote must be in the log file once it returns, or a reader
// in another program, or SQLite's recovery after a crash, would miss it.
#include "catalog/SqliteWalWrites.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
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

// ---------------------------------------------------------------------------------------
// The batch alone, fed the writes SQLite makes to a log, against a file image that takes
// every write at once.

class FileImage {
public:
    static int write(void* image, const void* data, int size, std::int64_t offset)
    {
        auto* self = static_cast<FileImage*>(image);
        if (self->failing)
            return SQLITE_FULL;
        self->put(data, size, offset);
        return SQLITE_OK;
    }
    void put(const void* data, int size, std::int64_t offset)
    {
        if (bytes.size() < std::size_t(offset + size))
            bytes.resize(std::size_t(offset + size));
        std::memcpy(bytes.data() + offset, data, std::size_t(size));
    }
    std::string bytes;
    bool failing = false;
};

constexpr int pageSize = 1024;

// The writes of a log in SQLite's order, applied to the batch and to the direct image.
class LogWriter {
public:
    LogWriter() : batch_(&FileImage::write, &batched_) {}

    // What the file holds where SQLite may let other connections read: after the page of
    // a frame with the commit mark.
    void commitPoint(const std::string& where)
    {
        EXPECT_TRUE(batched_.bytes == direct_.bytes)
            << where << ": the file lacks what the commit wrote (" << batched_.bytes.size() << " bytes of "
            << direct_.bytes.size() << ")";
    }
    void logHeader() { write(std::string(32, 'H'), 0); }
    // Frame `n` (from 1) of page `page`, its content `fill`.
    void frame(int n, int page, char fill, bool commit)
    {
        std::string header(24, '\0');
        header[3] = char(page);
        header[7] = commit ? 1 : 0;
        write(header, frameOffset(n));
        write(std::string(pageSize, fill), frameOffset(n) + 24);
        if (commit)
            commitPoint("frame " + std::to_string(n));
    }
    void pageAgain(int n, char fill) { write(std::string(pageSize, fill), frameOffset(n) + 24); }
    void checksumAgain(int n, bool commit)
    {
        std::string header(24, 'C');
        header[7] = commit ? 1 : 0;
        write(header, frameOffset(n));
    }
    int write(const std::string& data, std::int64_t offset)
    {
        direct_.put(data.data(), int(data.size()), offset);
        return batch_.write(data.data(), int(data.size()), offset);
    }
    FileImage& file() { return batched_; }
    velmora::WalWriteBatch& batch() { return batch_; }
    static std::int64_t frameOffset(int n) { return 32 + std::int64_t(n - 1) * (24 + pageSize); }

private:
    FileImage batched_;
    FileImage direct_;
    velmora::WalWriteBatch batch_;
};

TEST(WalWriteBatch, EveryCommitIsInTheFileWhereverItFallsAgainstThePieces)
{
    // Transactions of 1 to 70 frames, so that the commit frame meets every place around
    // a piece's end (a piece holds some 62 frames of 1 KiB).
    LogWriter log;
    log.logHeader();
    int n = 0;
    for (int frames = 1; frames <= 70; ++frames) {
        for (int i = 1; i <= frames; ++i) {
            ++n;
            log.frame(n, i, char('a' + n % 26), i == frames);
        }
    }
}

TEST(WalWriteBatch, PagesWrittenAgainAndChecksumsRecalculatedReachTheFileOverWhatWasHeld)
{
    // A transaction larger than the page cache: its first frames are written before the
    // commit, some pages again in place, and at the commit the checksums from the first
    // page written again onwards; the last of those rewrites is the commit frame's header.
    LogWriter log;
    log.logHeader();
    for (int n = 1; n <= 5; ++n)
        log.frame(n, n, 'x', false);
    log.pageAgain(2, 'y');
    log.frame(6, 6, 'z', true);
    for (int n = 2; n <= 6; ++n)
        log.checksumAgain(n, n == 6);
    log.commitPoint("checksums recalculated");
}

TEST(WalWriteBatch, ALogStartedAfreshIsWrittenFromItsStartAgain)
{
    LogWriter log;
    log.logHeader();
    for (int n = 1; n <= 8; ++n)
        log.frame(n, n, 'o', n % 4 == 0);
    log.logHeader();
    log.frame(1, 3, 'n', false);
    log.frame(2, 4, 'n', true);
}

TEST(WalWriteBatch, AFailedWriteIsReportedByTheWriteThatCompletesTheCommit)
{
    LogWriter log;
    log.logHeader();
    log.frame(1, 1, 'a', false);
    log.file().failing = true;
    std::string header(24, '\0');
    header[7] = 1;
    EXPECT_EQ(log.write(header, LogWriter::frameOffset(2)), SQLITE_OK) << "held";
    EXPECT_EQ(log.write(std::string(pageSize, 'b'), LogWriter::frameOffset(2) + 24), SQLITE_FULL);
    // What failed is not written again by a later flush.
    log.file().failing = false;
    EXPECT_EQ(log.batch().flush(), SQLITE_OK);
    EXPECT_EQ(log.file().bytes.size(), std::size_t(0));
}

// ---------------------------------------------------------------------------------------
// Real connections.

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
