#include "app/MyUtils.h"

#include <QDir>
#include <QStandardPaths>

namespace velmora {

QString SingleInstanceGuard::lockFilePath(const QString& name)
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return {};
    return QDir(runtime).filePath(name + QStringLiteral(".lock"));
}

SingleInstanceGuard::SingleInstanceGuard(const QString& name)
{
    const QString path = lockFilePath(name);
    if (path.isEmpty())
        return;
    lock_ = std::make_unique<QLockFile>(path);
    // However long the first instance has run, only its death frees the lock: by default
    // QLockFile takes a lock older than 30 seconds for abandoned where the file system
    // cannot lock the file itself.
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0)) {
        anotherInstance_ = lock_->error() == QLockFile::LockFailedError;
        lock_.reset();
    }
}

} // namespace velmora
