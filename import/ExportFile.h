#pragma once

#include <QCryptographicHash>
#include <QString>
#include <string_view>

class QFile;

namespace velmora {

// The kinds of library an export may declare in its first element, as the suite writes
// them: (AsciiLibrary "pattern" or (AsciiLibrary "component".
inline constexpr char patternExportKind[] = "pattern";
inline constexpr char componentExportKind[] = "component";

// Opens an export for reading. Only a regular file (or a link to one) is opened: a device
// such as /dev/zero never ends and a pipe blocks the open itself until someone writes.
// Raises a FileError naming the export on any failure.
void openExport(QFile& file, const QString& path);

// The kind the first element of an export declares, from the export's first bytes; empty
// when it declares none of the two kinds.
std::string_view declaredKind(std::string_view start);

// Everything about an export that can be known before an import changes the catalog: it
// is a regular file that opens, and it does not declare the other kind of library
// (`kind` is one of the two constants above). Raises a FileError naming the export.
void checkExportBeforeImport(const QString& path, const char* kind);

// The export's content hash for its import record, from the bytes the import reads: a
// second read of a large export was 13 % of its import's CPU.
class ExportContentHash {
public:
    ExportContentHash();
    void add(const char* data, qsizetype size);
    // Every byte of the export went in.
    void completed() { whole_ = true; }
    bool whole() const { return whole_; }
    // The hash as exportContentHash() gives it; empty unless the whole export went in.
    QString hex() const;

private:
    QCryptographicHash hash_;
    bool whole_ = false;
};

} // namespace velmora
