/*
 * Records in the catalog how the import of a library began, advanced and ended, and reads those
 * records back. A writer is used in order: start() fills the row, progress() refreshes its time
 * and row count, and complete() or fail() closes it; failLater() hands the closing write to the
 * catalog instead. The reading side does not take a stored outcome other than complete or failed
 * at its word, but works out whether that import still runs. exportUnchanged() uses the same
 * record to tell whether an export file is the one last imported.
 */
#include "catalog/ImportRecord.h"

#include "catalog/Catalog.h"
#include "catalog/CatalogError.h"
#include "catalog/Statements.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <cerrno>
#include <csignal>

namespace velmora {

namespace {

// A running import writes its progress at least this often; one of another machine that
// has been silent for much longer is taken for one that was killed.
constexpr qint64 silentForDeadSeconds = 120;


bool processAlive(qint64 pid)
{
    // Zero and negative numbers address process groups in kill(), so they would not ask about one
    // process.
    if (pid <= 0)
        return false;
    // Signal 0 delivers nothing and only checks the target. EPERM means that the process exists
    // but belongs to another user, so it counts as alive.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// A stored "running" is the truth only while its program still runs: on this machine its
// process tells; from another, its last sign of life.
ImportOutcome runningOrIncomplete(const QString& host, qint64 pid, const QString& updatedAt)
{
    if (host == hostName())
        return processAlive(pid) ? ImportOutcome::Running : ImportOutcome::Incomplete;
    const QDateTime updated = QDateTime::fromString(updatedAt, Qt::ISODateWithMs);
    // A last write 119 seconds old still counts as running, one 120 seconds old does not; a time
    // that cannot be parsed counts as incomplete.
    if (updated.isValid() && updated.secsTo(QDateTime::currentDateTimeUtc()) < silentForDeadSeconds)
        return ImportOutcome::Running;
    return ImportOutcome::Incomplete;
}

} // namespace

QString hostName()
{
    return QSysInfo::machineHostName();
}

QString describeChanges(const ChangeCounts& c)
{
    return QStringLiteral("%1 added, %2 removed, %3 changed, %4 unchanged")
        .arg(c.added)
        .arg(c.removed)
        .arg(c.changed)
        .arg(c.unchanged);
}

QString outcomeName(ImportOutcome outcome)
{
    // recordOfRow() compares the stored text with "complete" and "failed", so those two words must
    // stay the same in both places.
    switch (outcome) {
    case ImportOutcome::Running:
        return QStringLiteral("running");
    case ImportOutcome::Complete:
        return QStringLiteral("complete");
    case ImportOutcome::Failed:
        return QStringLiteral("failed");
    case ImportOutcome::Incomplete:
        break;
    }
    return QStringLiteral("incomplete");
}

QString recordTime(const QDateTime& time)
{
    // Times are stored as text, and exportUnchanged() compares them as text: another format or
    // precision here would make every export recorded before look modified.
    return time.toUTC().toString(Qt::ISODateWithMs);
}

ExportFacts ExportFacts::of(const QString& path)
{
    ExportFacts facts;
    facts.path = path;
    const QFileInfo info(path);
    if (info.exists()) {
        facts.size = info.size();
        facts.modified = info.lastModified();
    }
    return facts;
}

ImportRecordWriter::ImportRecordWriter(Catalog& catalog, const char* kind, int libraryUID)
    : catalog_(catalog), kind_(QLatin1String(kind)), libraryUID_(libraryUID)
{
}

void ImportRecordWriter::start(const ExportFacts& exportFile)
{
    catalog_.requireImportRecords();
    Statement& q = catalog_.statement(sql::qRecordImportStart);
    // The start time is kept in startedAt_ as the very text that is stored, because failLater()
    // binds it again to name this start. lastWrite_ begins here too, so later writes are timed
    // after it.
    q.bind(QStringLiteral("Kind"), kind_)
        .bind(QStringLiteral("LibraryUID"), libraryUID_)
        .bind(QStringLiteral("ExportPath"), exportFile.path)
        .bind(QStringLiteral("StartedAt"), startedAt_ = recordTime(lastWrite_ = QDateTime::currentDateTimeUtc()))
        .bind(QStringLiteral("Host"), hostName())
        .bind(QStringLiteral("ProcessID"), QCoreApplication::applicationPid());
    // Both parameters are bound in either case. Without a size they become typed nulls, which
    // recordOfRow() reads back as size -1.
    if (exportFile.size >= 0)
        q.bind(QStringLiteral("ExportSize"), exportFile.size)
            .bind(QStringLiteral("ExportModified"), recordTime(exportFile.modified));
    else
        q.bind(QStringLiteral("ExportSize"), QVariant(QMetaType::fromType<qlonglong>()))
            .bind(QStringLiteral("ExportModified"), QVariant(QMetaType::fromType<QString>()));
    q.run();
}

QString ImportRecordWriter::nextWriteTime()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Each write gets a later time than the one before, even within one millisecond or after the
    // clock was set back: with a last write at 12:00:00.500 and a clock at 12:00:00.500 or
    // earlier, the result is 12:00:00.501.
    lastWrite_ = lastWrite_.isValid() && now <= lastWrite_ ? lastWrite_.addMSecs(1) : now;
    return recordTime(lastWrite_);
}

void ImportRecordWriter::progress(int rowsStored)
{
    catalog_.statement(sql::qRecordImportProgress)
        .bind(QStringLiteral("UpdatedAt"), nextWriteTime())
        .bind(QStringLiteral("RowsStored"), rowsStored)
        .bind(QStringLiteral("Kind"), kind_)
        .bind(QStringLiteral("LibraryUID"), libraryUID_)
        .run();
}

void ImportRecordWriter::complete(int rowsStored, const ChangeCounts& changes, const QString& exportHash,
                                  const QString& warning)
{
    end(ImportOutcome::Complete, warning, rowsStored, &changes, exportHash);
}

void ImportRecordWriter::fail(const QString& message, int rowsStored, const QString& exportHash)
{
    // Without change counts the four count columns become null, which sets a failed import apart
    // from a complete one that changed nothing.
    end(ImportOutcome::Failed, message, rowsStored, nullptr, exportHash);
}

namespace {

// A message may quote a NUL from an export, which the catalog's text cannot hold: the
// record shows it by its control picture rather than stay "running".
QString shownInRecord(QString message)
{
    message.replace(QChar(0), QChar(0x2400));
    return message;
}

// Binds what the two closing statements have in common and returns the statement, so that a caller
// can add parameters of its own before running it. An empty message or hash is stored as null.
Statement& boundEnd(Statement& q, const QString& kind, int libraryUID, const QString& endedAt, ImportOutcome outcome,
                    const QString& message, int rowsStored, const ChangeCounts* changes, const QString& exportHash)
{
    const QVariant noNumber(QMetaType::fromType<int>());
    const QVariant noText(QMetaType::fromType<QString>());
    const QString shown = shownInRecord(message);
    q.bind(QStringLiteral("EndedAt"), endedAt)
        .bind(QStringLiteral("Outcome"), outcomeName(outcome))
        .bind(QStringLiteral("Message"), shown.isEmpty() ? noText : QVariant(shown))
        .bind(QStringLiteral("RowsStored"), rowsStored)
        .bind(QStringLiteral("ExportHash"), exportHash.isEmpty() ? noText : QVariant(exportHash))
        .bind(QStringLiteral("Added"), changes ? QVariant(changes->added) : noNumber)
        .bind(QStringLiteral("Removed"), changes ? QVariant(changes->removed) : noNumber)
        .bind(QStringLiteral("Changed"), changes ? QVariant(changes->changed) : noNumber)
        .bind(QStringLiteral("Unchanged"), changes ? QVariant(changes->unchanged) : noNumber)
        .bind(QStringLiteral("Kind"), kind)
        .bind(QStringLiteral("LibraryUID"), libraryUID);
    return q;
}

} // namespace

void ImportRecordWriter::end(ImportOutcome outcome, const QString& message, int rowsStored,
                             const ChangeCounts* changes, const QString& exportHash)
{
    boundEnd(catalog_.statement(sql::qRecordImportEnd), kind_, libraryUID_, nextWriteTime(), outcome, message,
             rowsStored, changes, exportHash)
        .run();
}

void ImportRecordWriter::failLater(const QString& message, int rowsStored, const QString& exportHash)
{
    // The values are captured by copy, without the writer itself, since the write may run after
    // the writer is gone. The start time and process are bound as well, to tell this start from
    // another import of the same library; the end time is that of the write.
    catalog_.writeWhenConnected([kind = kind_, uid = libraryUID_, startedAt = startedAt_, message, rowsStored,
                                 exportHash](Catalog& catalog) {
        boundEnd(catalog.statement(sql::qRecordImportEndOfItsStart), kind, uid,
                 recordTime(QDateTime::currentDateTimeUtc()), ImportOutcome::Failed, message, rowsStored, nullptr,
                 exportHash)
            .bind(QStringLiteral("StartedAt"), startedAt)
            .bind(QStringLiteral("ProcessID"), QCoreApplication::applicationPid())
            .run();
    });
}

namespace {

// Columns are read by position, so both statements whose rows come here must select them in this
// same order.
ImportRecord recordOfRow(Statement& q)
{
    ImportRecord r;
    r.kind = q.value(0).toString();
    r.libraryUID = q.value(1).toInt();
    r.exportPath = q.value(2).toString();
    r.exportSize = q.value(3).isNull() ? -1 : q.value(3).toLongLong();
    r.exportModified = q.value(4).toString();
    r.exportHash = q.value(5).toString();
    r.startedAt = q.value(6).toString();
    r.endedAt = q.value(8).toString();
    r.host = q.value(16).toString();
    const QString outcome = q.value(9).toString();
    if (outcome == QLatin1String("complete"))
        r.outcome = ImportOutcome::Complete;
    else if (outcome == QLatin1String("failed"))
        r.outcome = ImportOutcome::Failed;
    else
        r.outcome = runningOrIncomplete(q.value(16).toString(), q.value(17).toLongLong(), q.value(7).toString());
    r.message = q.value(10).toString();
    r.rowsStored = q.value(11).toInt();
    // A null in the first count stands for all four; toInt() would turn it into 0 and hide the
    // difference.
    r.hasChanges = !q.value(12).isNull();
    r.changes = ChangeCounts{q.value(12).toInt(), q.value(13).toInt(), q.value(14).toInt(), q.value(15).toInt()};
    return r;
}

} // namespace

std::vector<ImportRecord> readImportRecords(Catalog& catalog)
{
    std::vector<ImportRecord> records;
    try {
        catalog.requireImportRecords();
    } catch (const CatalogError&) {
        // A catalog this user may only read, made before the record existed: no import
        // has been recorded in it.
        return records;
    }
    Statement& q = catalog.statement(sql::qImportRecords);
    // A kept statement may still be open from an earlier use that ended early, so it is closed
    // before it is opened again.
    q.close();
    q.open();
    while (q.next())
        records.push_back(recordOfRow(q));
    q.close();
    return records;
}

QString exportContentHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // The file is read through the device rather than loaded whole. A failed open or read gives an
    // empty string, which exportUnchanged() never matches, as it turns down records without a hash
    // first.
    QCryptographicHash hash(exportHashAlgorithm);
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

bool exportUnchanged(Catalog& catalog, const char* kind, const QString& libraryPath, const QString& exportPath)
{
    catalog.requireImportRecords();
    const bool patterns = qstrcmp(kind, patternKind) == 0;
    Statement& library = catalog.statement(patterns ? sql::qPatternLibraryByFileName : sql::qComponentLibraryByFileName);
    library.close();
    library.bind(QStringLiteral("FileName"), libraryPath);
    library.open();
    const int uid = library.next() ? library.value(0).toInt() : 0;
    library.close();
    // Here 0 stands for a library the catalog does not hold, which has no import to compare with.
    if (uid == 0)
        return false;

    Statement& q = catalog.statement(sql::qImportRecordOf);
    q.close();
    q.bind(QStringLiteral("Kind"), QLatin1String(kind)).bind(QStringLiteral("LibraryUID"), uid);
    q.open();
    const bool found = q.next();
    // The row is copied before the statement is closed, as its values are read from the open
    // result.
    const ImportRecord record = found ? recordOfRow(q) : ImportRecord{};
    q.close();
    if (!found || record.outcome != ImportOutcome::Complete || record.exportHash.isEmpty())
        return false;
    const ExportFacts now = ExportFacts::of(exportPath);
    // Size and time are compared first, so the whole file is read for its hash only when both
    // agree.
    return now.size == record.exportSize && recordTime(now.modified) == record.exportModified
        && exportContentHash(exportPath) == record.exportHash;
}

} // namespace velmora
