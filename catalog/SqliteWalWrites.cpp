#include "catalog/SqliteWalWrites.h"

#include "catalog/CatalogError.h"

#include <QString>
#include <algorithm>
#include <mutex>
#include <new>
#include <sqlite3.h>
#include <type_traits>

#ifdef __linux__
#include <fcntl.h>
#include <unistd.h>
#endif

namespace velmora {

namespace {

constexpr int logHeaderSize = 32;
constexpr int frameHeaderSize = 24;

// The frame header's second field is the database size after a commit, zero in every
// frame but a transaction's last.
bool carriesCommitMark(const void* frameHeader)
{
    const auto* bytes = static_cast<const unsigned char*>(frameHeader);
    return (bytes[4] | bytes[5] | bytes[6] | bytes[7]) != 0;
}

} // namespace

int WalWriteBatch::write(const void* data, int size, std::int64_t offset)
{
    if (offset == 0 && size == logHeaderSize) {
        // The log starts afresh over its old frames.
        if (const int rc = flush())
            return rc;
        logEnd_ = 0;
    }
    if (!pending_.empty() && offset != pendingEnd()) {
        if (const int rc = flush())
            return rc;
    }
    if (!pending_.empty() && pending_.size() + static_cast<std::size_t>(size) > pieceSize) {
        if (const int rc = flush())
            return rc;
    }
    if (pending_.empty() && offset < logEnd_)
        return write_(file_, data, size, offset);

    if (pending_.empty())
        pendingOffset_ = offset;
    const auto* bytes = static_cast<const char*>(data);
    pending_.insert(pending_.end(), bytes, bytes + size);
    logEnd_ = std::max(logEnd_, offset + size);
    if (size == frameHeaderSize) {
        commitPageOffset_ = carriesCommitMark(data) ? offset + frameHeaderSize : -1;
        return SQLITE_OK;
    }
    if (offset == commitPageOffset_) {
        commitPageOffset_ = -1;
        return flush();
    }
    return SQLITE_OK;
}

int WalWriteBatch::flush()
{
    if (pending_.empty())
        return SQLITE_OK;
    const int rc = write_(file_, pending_.data(), static_cast<int>(pending_.size()), pendingOffset_);
    // A failed write fails the transaction, which SQLite then writes again from its start.
    pending_.clear();
    return rc;
}

namespace {

// Before a checkpoint copies the log into the catalog file, SQLite flushes the log to the
// disk and waits, for some ten megabytes of frames at a time during an import. Their disk
// writes are started a little behind the commits instead, while the import goes on, so
// that the flush finds little left to do. The log's pages are written as they would be
// anyway; only sooner.
class LogWriteback {
public:
    explicit LogWriteback(const char* path)
    {
#ifdef __linux__
        // A descriptor of its own: the platform's file keeps its one to itself. The log
        // holds no locks that closing a second descriptor could let go of.
        fd_ = ::open(path, O_RDONLY | O_CLOEXEC);
#else
        (void)path;
#endif
    }
    ~LogWriteback()
    {
#ifdef __linux__
        if (fd_ >= 0)
            ::close(fd_);
#endif
    }
    LogWriteback(const LogWriteback&) = delete;
    LogWriteback& operator=(const LogWriteback&) = delete;

    // The log was written up to `end`.
    void writtenUpTo(std::int64_t end)
    {
#ifdef __linux__
        if (fd_ < 0)
            return;
        if (end < started_)
            started_ = end / stretch * stretch;  // the log started afresh
        // The stretch being written stays out of it: a page under writeback may make the
        // next write to it wait.
        while (end - started_ > 2 * stretch) {
            // Only a hint: a disk error shows in the flush that follows, which SQLite reports.
            ::sync_file_range(fd_, started_, stretch, SYNC_FILE_RANGE_WRITE);
            started_ += stretch;
        }
#else
        (void)end;
#endif
    }

private:
    static constexpr std::int64_t stretch = 1 << 20;
    int fd_ = -1;
    std::int64_t started_ = 0;
};

// The platform's file layer, which opens every file and does everything else.
sqlite3_vfs* platformFiles = nullptr;
sqlite3_vfs batchingFiles;

// An open write-ahead log: the platform's file follows it in the memory SQLite gives.
struct LogFile {
    sqlite3_file base;
    sqlite3_file* platform;
    WalWriteBatch batch;
    LogWriteback writeback;

    LogFile(sqlite3_file* platformFile, const char* path)
        : base{nullptr}, platform(platformFile), batch(&LogFile::writeThrough, platformFile), writeback(path)
    {
    }

    static int writeThrough(void* file, const void* data, int size, std::int64_t offset)
    {
        auto* f = static_cast<sqlite3_file*>(file);
        return f->pMethods->xWrite(f, data, size, offset);
    }
};
static_assert(std::is_standard_layout_v<LogFile>, "SQLite reaches a LogFile through its first member");

constexpr std::size_t platformFileOffset = (sizeof(LogFile) + alignof(std::max_align_t) - 1) /
                                           alignof(std::max_align_t) * alignof(std::max_align_t);

LogFile* logFile(sqlite3_file* file)
{
    return reinterpret_cast<LogFile*>(file);
}

// Every call that reads the file, learns of its size or hands it to the disk sees the
// writes before it.
template <typename Call>
int afterFlush(sqlite3_file* file, Call call)
{
    LogFile* log = logFile(file);
    if (const int rc = log->batch.flush())
        return rc;
    return call(log->platform);
}

int closeLog(sqlite3_file* file)
{
    LogFile* log = logFile(file);
    const int flushed = log->batch.flush();
    const int closed = log->platform->pMethods ? log->platform->pMethods->xClose(log->platform) : SQLITE_OK;
    log->~LogFile();
    return flushed != SQLITE_OK ? flushed : closed;
}

int readLog(sqlite3_file* file, void* data, int size, sqlite3_int64 offset)
{
    return afterFlush(file, [&](sqlite3_file* f) { return f->pMethods->xRead(f, data, size, offset); });
}

int writeLog(sqlite3_file* file, const void* data, int size, sqlite3_int64 offset)
{
    LogFile* log = logFile(file);
    const int rc = log->batch.write(data, size, offset);
    if (rc == SQLITE_OK)
        log->writeback.writtenUpTo(offset + size);
    return rc;
}

int truncateLog(sqlite3_file* file, sqlite3_int64 size)
{
    return afterFlush(file, [&](sqlite3_file* f) { return f->pMethods->xTruncate(f, size); });
}

int syncLog(sqlite3_file* file, int flags)
{
    return afterFlush(file, [&](sqlite3_file* f) { return f->pMethods->xSync(f, flags); });
}

int logSize(sqlite3_file* file, sqlite3_int64* size)
{
    return afterFlush(file, [&](sqlite3_file* f) { return f->pMethods->xFileSize(f, size); });
}

// Not after a flush: SQLite passes over the result of some file controls, and a write
// that failed there would go unreported. None of them reads or writes the log's bytes.
int controlLog(sqlite3_file* file, int op, void* argument)
{
    sqlite3_file* f = logFile(file)->platform;
    return f->pMethods->xFileControl(f, op, argument);
}

int lockLog(sqlite3_file* file, int level)
{
    sqlite3_file* f = logFile(file)->platform;
    return f->pMethods->xLock(f, level);
}

int unlockLog(sqlite3_file* file, int level)
{
    sqlite3_file* f = logFile(file)->platform;
    return f->pMethods->xUnlock(f, level);
}

int checkLogLock(sqlite3_file* file, int* reserved)
{
    sqlite3_file* f = logFile(file)->platform;
    return f->pMethods->xCheckReservedLock(f, reserved);
}

int logSectorSize(sqlite3_file* file)
{
    sqlite3_file* f = logFile(file)->platform;
    return f->pMethods->xSectorSize(f);
}

int logCharacteristics(sqlite3_file* file)
{
    sqlite3_file* f = logFile(file)->platform;
    return f->pMethods->xDeviceCharacteristics(f);
}

// A log is only read, written, sized and synced; shared memory and mapping are the
// database file's.
const sqlite3_io_methods logMethods = {
    1,        closeLog,    readLog,      writeLog,   truncateLog,   syncLog, logSize,
    lockLog,  unlockLog,   checkLogLock, controlLog, logSectorSize, logCharacteristics,
    nullptr,  nullptr,     nullptr,      nullptr,    nullptr,       nullptr,
};

int openFile(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    if ((flags & SQLITE_OPEN_WAL) == 0)
        return platformFiles->xOpen(platformFiles, name, file, flags, outFlags);
    auto* platformFile = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + platformFileOffset);
    const int rc = platformFiles->xOpen(platformFiles, name, platformFile, flags, outFlags);
    if (rc != SQLITE_OK) {
        if (platformFile->pMethods)
            platformFile->pMethods->xClose(platformFile);
        file->pMethods = nullptr;
        return rc;
    }
    // Made once the file exists, which the platform's open may have created.
    auto* log = new (file) LogFile(platformFile, name);
    log->base.pMethods = &logMethods;
    return SQLITE_OK;
}

} // namespace

void batchWalWrites()
{
    static std::once_flag registered;
    static int rc = SQLITE_OK;
    std::call_once(registered, [] {
        platformFiles = sqlite3_vfs_find(nullptr);
        if (!platformFiles) {
            rc = SQLITE_ERROR;
            return;
        }
        // The platform's own functions serve everything but opening a file; they find
        // what they need in the copied fields.
        batchingFiles = *platformFiles;
        batchingFiles.pNext = nullptr;
        batchingFiles.zName = "velmora-batched-wal";
        batchingFiles.szOsFile = static_cast<int>(platformFileOffset) + platformFiles->szOsFile;
        batchingFiles.xOpen = openFile;
        rc = sqlite3_vfs_register(&batchingFiles, 1);
    });
    if (rc != SQLITE_OK)
        throw CatalogError(QStringLiteral("SQLite's file layer cannot be set up: %1").arg(QString::fromUtf8(sqlite3_errstr(rc))));
}

} // namespace velmora
