#include "catalog/FileRangeLock.h"

#include "catalog/CatalogError.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

QString systemMessage(int error)
{
    return QString::fromLocal8Bit(::strerror(error));
}

} // namespace

std::unique_ptr<FileRangeLock> FileRangeLock::tryLock(const QString& path, qint64 byte, const QString& catalogFile)
{
    const QByteArray name = QFile::encodeName(path);
    int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            // Whoever may write the catalog may open its lock file: the catalog's read and
            // write bits and group, whatever this user's umask.
            struct stat catalog {};
            if (::stat(QFile::encodeName(catalogFile).constData(), &catalog) == 0) {
                if (::fchown(fd, uid_t(-1), catalog.st_gid) != 0) {
                    // Not a member of the catalog's group: the file keeps this user's.
                }
                ::fchmod(fd, (catalog.st_mode & 0666) | S_IRUSR | S_IWUSR);
            }
        } else if (errno == EEXIST) {
            fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
        }
    }
    if (fd < 0) {
        const int error = errno;
        throw CatalogError(QStringLiteral("The lock file %1, which keeps two programs from importing one library at "
                                          "once, cannot be opened: %2")
                               .arg(path, systemMessage(error)));
    }
    // A lock of the open file, not of the process: a second connection of this program
    // is kept out too, and closing another descriptor of the file keeps it.
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = off_t(byte);
    range.l_len = 1;
    if (::fcntl(fd, F_OFD_SETLK, &range) == 0)
        return std::unique_ptr<FileRangeLock>(new FileRangeLock(fd));
    const int error = errno;
    ::close(fd);
    if (error == EAGAIN || error == EACCES)
        return nullptr;
    throw CatalogError(QStringLiteral("The lock file %1, which keeps two programs from importing one library at "
                                      "once, cannot be locked: %2")
                           .arg(path, systemMessage(error)));
}

FileRangeLock::~FileRangeLock()
{
    ::close(fd_);
}

} // namespace velmora
