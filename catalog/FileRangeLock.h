#pragma once

#include <QString>
#include <memory>

namespace velmora {

// An exclusive lock on one byte of a lock file beside a catalog. The system lets go of it
// when the holder's file is closed or its process ends, however it ends, so a killed
// program never blocks another, whoever runs it; the file itself stays, one for all the
// catalog's locks, and is made openable by every user who may write the catalog.
class FileRangeLock {
public:
    // The lock of byte `byte` of `path`, or null when another open file holds it. The file
    // is made when missing, with the read and write permissions of `catalogFile` and its
    // group. Raises a CatalogError saying what failed when the file cannot be opened.
    static std::unique_ptr<FileRangeLock> tryLock(const QString& path, qint64 byte, const QString& catalogFile);
    ~FileRangeLock();
    FileRangeLock(const FileRangeLock&) = delete;
    FileRangeLock& operator=(const FileRangeLock&) = delete;

private:
    explicit FileRangeLock(int fd) : fd_(fd) {}
    int fd_;
};

} // namespace velmora
