/*
 * Ties an import to its library's row in the catalog. The constructor finds or inserts the row by
 * path and locks it, empty() clears what an earlier import left, and libraryElementClosed() writes
 * the library's name and hint while the export is scanned. Every statement uses the UID settled
 * under the lock. The makeDurable() pair serves durably(), once for success and once for failure.
 */
#include "import/LibraryRow.h"

#include "catalog/Catalog.h"
#include "catalog/Dialect.h"
#include "catalog/ImportRecord.h"
#include "catalog/Statements.h"
#include "import/AnsiText.h"
#include "import/ElementReader.h"

namespace velmora {

// The values are matched to LibraryKind's fields by position, and all are plain strings, so a
// swapped pair would still compile.
const LibraryKind patternLibrary{tables::PatternFileNames, tables::Patterns, sql::qEmptyPatternLibrary,
                                 sql::qUpdatePatternFileVelmoraName, sql::qUpdatePatternFileHint,
                                 patternKind, sql::qPatternLibraryNamesAndHashes, tables::Patterns,
                                 tables::PatternPads};
const LibraryKind componentLibrary{tables::ComponentFileNames, nullptr, sql::qEmptyComponentLibrary,
                                   sql::qUpdateComponentFileVelmoraName, sql::qUpdateComponentFileHint,
                                   componentKind, sql::qComponentLibraryNamesAndHashes, tables::Components,
                                   nullptr};

LibraryRow::LibraryRow(Catalog& catalog, const LibraryKind& kind, const QString& libraryPath)
    : catalog_(catalog),
      kind_(kind),
      uid_(catalog.lookupOrInsert(QLatin1String(kind.fileTable), libraryPath, QStringLiteral("FileName"))),
      lock_(catalog.lockLibraryImport(QLatin1String(kind.fileTable), uid_, libraryPath))
{
    // The library may have been forgotten between the lookup and the lock: rows stored
    // under its old UID would then belong to no library, so the lock must cover the row
    // that holds the path now.
    for (;;) {
        // If the first lookup gave 7 and that row was forgotten before the lock, this one inserts
        // the path anew, say as 9. The lock moves to 9, and the next round finds 9 again and ends
        // the loop.
        const int now = catalog.lookupOrInsert(QLatin1String(kind.fileTable), libraryPath, QStringLiteral("FileName"));
        if (now == uid_)
            break;
        // Released first, since the assignment below would otherwise take the new lock while the
        // old one is still held.
        lock_.reset();
        uid_ = now;
        lock_ = catalog.lockLibraryImport(QLatin1String(kind.fileTable), uid_, libraryPath);
    }
}

void LibraryRow::empty(const std::function<void(int libraryUID)>& beforeEmptying)
{
    // An exception from the callback or the delete leaves before commit(), so neither takes effect
    // without the other.
    CatalogTransaction together(catalog_);
    if (kind_.namedRows)
        catalog_.holdRows(QLatin1String(kind_.namedRows));
    if (beforeEmptying)
        beforeEmptying(uid_);
    catalog_.statement(kind_.emptyLibrary).bind(QStringLiteral("LibraryUID"), uid_).run();
    together.commit();
}

// Defined here because the header only declares ImportLock, and deleting it through the unique_ptr
// needs the full type.
LibraryRow::~LibraryRow() = default;

void LibraryRow::makeDurable()
{
    catalog_.makeDurable(QLatin1String(kind_.fileTable), uid_);
}

QString LibraryRow::makeDurableAfterFailure() noexcept
{
    // This runs while another failure is being reported, so a second one becomes text instead of
    // replacing it. The text starts with a full stop because it is appended to the first message.
    try {
        makeDurable();
        return {};
    } catch (const Error& e) {
        return QStringLiteral(". The rows this import stored before may not all survive a crash of the catalog, "
                              "since they could not be written to its disk: %1")
            .arg(e.message());
    } catch (...) {
        return QStringLiteral(". The rows this import stored before may not all survive a crash of the catalog, "
                              "since they could not be written to its disk");
    }
}

void LibraryRow::libraryElementClosed(const ReaderState& s)
{
    libraryElementClosed(s.firstWord, s.firstQuoted);
}

void LibraryRow::libraryElementClosed(std::string_view firstWord, const std::string& firstQuoted)
{
    if (firstWord == "Name") {
        catalog_.statement(kind_.updateName)
            .bind(QStringLiteral("VelmoraName"), ansiToText(firstQuoted))
            .bind(QStringLiteral("UID"), uid_)
            .run();
    } else if (firstWord == "Hint") {
        // The length compared is that of the export's bytes, before conversion to text: with a
        // width of 50, a hint of 49 bytes is written and one of 50 leaves the row as it was.
        const int width = catalog_.columnWidth(QLatin1String(kind_.fileTable), QStringLiteral("VelmoraHint"));
        if (qsizetype(firstQuoted.size()) < width)
            catalog_.statement(kind_.updateHint)
                .bind(QStringLiteral("Hint"), ansiToText(firstQuoted))
                .bind(QStringLiteral("UID"), uid_)
                .run();
    }
}

} // namespace velmora
