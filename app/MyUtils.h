#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

namespace velmora {

// One running instance per user: a lock file named after `name` in the user's runtime
// directory, held for the life of this object (the process). A lock left behind by an
// instance that was killed does not count; a lock that cannot be made at all (no runtime
// directory, no permission) lets the program run without the guard.
class SingleInstanceGuard {
public:
    explicit SingleInstanceGuard(const QString& name);
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    bool anotherInstanceRuns() const { return anotherInstance_; }

    // Where the lock of `name` lives for this user.
    static QString lockFilePath(const QString& name);

private:
    std::unique_ptr<QLockFile> lock_;
    bool anotherInstance_ = false;
};

inline constexpr char instanceLockName[] = "2014-06-30 2234";

} // namespace velmora
