#pragma once

#include <QFile>
#include <QtGlobal>

namespace velmora::bench {

// The bytes this process has caused to be written to storage so far (Linux's
// /proc/self/io, "write_bytes"); -1 where the system does not say. An import into an SQLite
// catalog writes them all itself.
inline qint64 bytesWrittenSoFar()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    // A file of /proc has no size: read it whole rather than up to its end.
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("write_bytes:"))
            return line.mid(12).trimmed().toLongLong();
    return -1;
}

} // namespace velmora::bench
