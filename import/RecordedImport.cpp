#include "import/RecordedImport.h"

#include "catalog/Catalog.h"
#include "catalog/ImportRecord.h"
#include "import/ChangeReport.h"
#include "import/ElementReader.h"
#include "import/ExportFile.h"
#include "import/ImportObserver.h"
#include "import/LibraryRow.h"

#include <QElapsedTimer>
#include <new>

namespace velmora {

namespace {

// How often a running import writes its progress into its record.
constexpr qint64 progressIntervalMs = 5000;

// Passes everything on to the import's own observer and writes the record's progress now
// and then, so that the record of an import that is killed says how far it got.
class RecordingObserver final : public ImportObserver {
public:
    RecordingObserver(ImportObserver* inner, ImportRecordWriter& record) : inner_(inner), record_(record)
    {
        sinceProgress_.start();
    }

    int stored() const { return stored_; }
    const QString& readerWarning() const { return readerWarning_; }

    void scanStarted() override
    {
        if (inner_)
            inner_->scanStarted();
    }
    void scanEnded() override
    {
        if (inner_)
            inner_->scanEnded();
    }
    void linesDropped(const DroppedLines& dropped) override
    {
        readerWarning_ = describeDroppedLines(dropped);
        if (inner_)
            inner_->linesDropped(dropped);
    }
    void letEventsThrough() override
    {
        if (inner_)
            inner_->letEventsThrough();
    }
    bool letsEventsThrough() const override { return inner_ && inner_->letsEventsThrough(); }
    void rowStored(int count) override
    {
        stored_ = count;
        if (inner_)
            inner_->rowStored(count);
        if (sinceProgress_.elapsed() >= progressIntervalMs) {
            record_.progress(count);
            sinceProgress_.restart();
        }
    }

private:
    ImportObserver* inner_;
    ImportRecordWriter& record_;
    QElapsedTimer sinceProgress_;
    int stored_ = 0;
    QString readerWarning_;
};

} // namespace

ImportSummary recordedImport(Catalog& catalog, const LibraryKind& kind, const QString& exportPath,
                             const QString& libraryPath, ImportObserver* observer,
                             const std::function<void(int libraryUID)>& beforeEmptying,
                             const std::function<int(LibraryRow& library, ImportObserver* observer,
                                                     ExportContentHash& contentHash)>& storeRows)
{
    LibraryRow library(catalog, kind, libraryPath);
    ImportRecordWriter record(catalog, kind.recordKind, library.uid());
    record.start(ExportFacts::of(exportPath));
    ExportContentHash contentHash;
    // An import that ends before its reader reached the end reads the export once more.
    const auto hash = [&] { return contentHash.whole() ? contentHash.hex() : exportContentHash(exportPath); };
    RecordingObserver recording(observer, record);
    ImportSummary summary{library.uid(), 0, {}, {}};
    const auto recordFailure = [&](const QString& message) {
        const QString exportHash = hash();
        try {
            record.fail(message, recording.stored(), exportHash);
        } catch (const Error& recordError) {
            // A program that goes on (the window) writes it once the catalog is back.
            record.failLater(message, recording.stored(), exportHash);
            // The import's own error is what the user must read; the record left "running"
            // shows the import as incomplete once this program has ended.
            throw CatalogError(QStringLiteral("%1 (the import record could not be written: %2)")
                                   .arg(message, recordError.message()));
        }
        try {
            // The record's end survives a crash of the catalog too.
            catalog.makeDurable(QLatin1String(kind.fileTable), library.uid());
        } catch (const Error& durableError) {
            throw CatalogError(QStringLiteral("%1 (the import record may not survive a crash of the catalog: %2)")
                                   .arg(message, durableError.message()));
        }
    };
    try {
        const NamesAndHashes before = readNamesAndHashes(catalog, kind.namesAndHashes, library.uid());
        // The record's progress is written in the emptying's own commit: the change stamp
        // reads the records, and nothing else it reads changes when a library that holds
        // none of the largest UIDs is emptied.
        library.empty([&](int uid) {
            if (beforeEmptying)
                beforeEmptying(uid);
            record.progress(0);
        });
        // What the import reports stored, and the record of its end, reach the disk together
        // in the one commit that ends it: a record written after it was lost with a crash of
        // the server and read as an import that never ended.
        library.durably([&] {
            summary.rowsStored = storeRows(library, &recording, contentHash);
            // Before the record's write, so that SQLite's log, checkpointed whole, starts
            // afresh with that write and is cut back.
            catalog.settle();
            summary.changes = compareRows(before, library.storedRows());
            if (!recording.readerWarning().isEmpty())
                summary.readerWarning =
                    QStringLiteral("the export \"%1\": %2").arg(exportPath, recording.readerWarning());
            try {
                record.complete(summary.rowsStored, summary.changes, hash(), summary.readerWarning);
            } catch (const CatalogError& e) {
                // The rows are stored; an import that did its work does not fail for its
                // record. The record left "running" shows it incomplete later.
                qWarning("%s", qPrintable(QStringLiteral("The rows are stored, but the import record could not say so: %1")
                                              .arg(e.message())));
            }
        });
        // Each row the library held was deleted and stored again.
        catalog.rowsReplaced(QLatin1String(kind.rowTable), qint64(before.size()));
        if (kind.detailRowTable)
            catalog.rowsReplaced(QLatin1String(kind.detailRowTable), qint64(before.size()));
    } catch (const Error& e) {
        recordFailure(e.message());
        throw;
    } catch (const std::bad_alloc&) {
        // The program goes on after this, and a record left "running" would say so of the
        // import for as long as it runs.
        recordFailure(QStringLiteral("There was not enough memory to go on with the import of the export \"%1\"")
                          .arg(exportPath));
        throw;
    }
    // Once the import's rows and record are on the disk.
    catalog.reclaimReplacedRows();
    return summary;
}

} // namespace velmora
