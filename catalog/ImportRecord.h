#pragma once

#include <QCryptographicHash>
#include <QDateTime>
#include <QString>
#include <vector>

namespace velmora {

class Catalog;

// The record's names of the two kinds of library, as the tool's --kind takes them.
inline constexpr char patternKind[] = "patterns";
inline constexpr char componentKind[] = "components";

// What an import changed in one library, element by element of the same name.
struct ChangeCounts {
    int added = 0;      // a name the library did not hold before
    int removed = 0;    // a name it no longer holds
    int changed = 0;    // the same name with another hash
    int unchanged = 0;  // the same name and hash
    bool operator==(const ChangeCounts&) const = default;
    ChangeCounts& operator+=(const ChangeCounts& more)
    {
        added += more.added;
        removed += more.removed;
        changed += more.changed;
        unchanged += more.unchanged;
        return *this;
    }
};

// "1 added, 1 removed, 1 changed, 2 unchanged".
QString describeChanges(const ChangeCounts& changes);

// How the last import of a library ended, as it is reported (the record stores the first
// three; an import that stopped showing life without an end is incomplete).
enum class ImportOutcome { Running, Complete, Failed, Incomplete };
QString outcomeName(ImportOutcome outcome);

// The export file an import reads, as found when the import starts.
struct ExportFacts {
    QString path;
    qint64 size = -1;
    QDateTime modified;
    static ExportFacts of(const QString& path);
};

// Writes one library's record: start() as its import starts, progress() as it empties the
// library and now and then after, so that a running import is told from one that was
// killed, and end() as it ends.
class ImportRecordWriter {
public:
    ImportRecordWriter(Catalog& catalog, const char* kind, int libraryUID);

    void start(const ExportFacts& exportFile);
    void progress(int rowsStored);
    // `warning`: what the import must tell beside its success (lines the reader read only
    // in part), kept as the record's message.
    void complete(int rowsStored, const ChangeCounts& changes, const QString& exportHash,
                  const QString& warning = {});
    void fail(const QString& message, int rowsStored, const QString& exportHash);
    // After fail() could not be written (the connection went away): the same end, written
    // once the catalog is reached again (Catalog::writeWhenConnected), while the record is
    // still this import's.
    void failLater(const QString& message, int rowsStored, const QString& exportHash);

private:
    void end(ImportOutcome outcome, const QString& message, int rowsStored, const ChangeCounts* changes,
             const QString& exportHash);
    // The time of a write after start(): now, but always later than this writer's last
    // write, so that each write changes the record's UpdatedAt, which the change stamp
    // reads, even two in one millisecond.
    QString nextWriteTime();

    Catalog& catalog_;
    QString kind_;
    int libraryUID_;
    QString startedAt_;
    QDateTime lastWrite_;
};

// One record as it is read back.
struct ImportRecord {
    QString kind;
    int libraryUID = 0;
    QString exportPath;
    qint64 exportSize = -1;
    QString exportModified;
    QString exportHash;
    QString startedAt;
    QString endedAt;
    ImportOutcome outcome = ImportOutcome::Running;
    QString message;
    int rowsStored = 0;
    QString host;  // where the import ran
    bool hasChanges = false;
    ChangeCounts changes;
};

// The name of this machine, as records keep it.
QString hostName();

// Every record of the catalog; a catalog without the record table has none.
std::vector<ImportRecord> readImportRecords(Catalog& catalog);

// The record's time stamps: UTC, ISO 8601 with milliseconds, so that they sort as text.
QString recordTime(const QDateTime& time);

// The content hash the record keeps of an export (BLAKE2b-256, hexadecimal: as strong as
// SHA-256 and five times as fast in Qt, which a folder of unchanged exports reads whole);
// empty when the file cannot be read.
QString exportContentHash(const QString& path);
inline constexpr QCryptographicHash::Algorithm exportHashAlgorithm = QCryptographicHash::Blake2b_256;

// Whether `exportPath` is, by size, modification time and content hash, the export the
// last complete import of the library `libraryPath` (its file name as the catalog holds
// it) read. False for a library without a record, or whose last import failed or did not
// end. The hash is read only when size and time agree.
bool exportUnchanged(Catalog& catalog, const char* kind, const QString& libraryPath, const QString& exportPath);

} // namespace velmora
