#pragma once

#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "catalog/CatalogError.h"
#include "import/ChangeReport.h"
#include "import/ImportObserver.h"

namespace velmora {

class Catalog;
class ImportLock;
struct ReaderState;

// The catalog's names for one kind of library: its file table, the statements that
// empty it and write its name and hint, its kind in the import record and the statement
// that reads its rows' names and hashes.
struct LibraryKind {
    const char* fileTable;
    // The table of its rows where rows of other tables name them (patterns, which
    // components name); none otherwise.
    const char* namedRows;
    const char* emptyLibrary;
    const char* updateName;
    const char* updateHint;
    const char* recordKind;
    const char* namesAndHashes;
    // The tables an import empties of the library's rows and fills again.
    const char* rowTable;
    const char* detailRowTable;  // one row per row of rowTable at most; none for components
};

extern const LibraryKind patternLibrary;
extern const LibraryKind componentLibrary;

// The catalog row of the library being imported.
class LibraryRow {
public:
    // Registers the library by its path, exactly as given, and takes the lock of its
    // import, which another program's import of the same library is refused while this
    // row lives.
    LibraryRow(Catalog& catalog, const LibraryKind& kind, const QString& libraryPath);
    ~LibraryRow();
    LibraryRow(const LibraryRow&) = delete;
    LibraryRow& operator=(const LibraryRow&) = delete;

    int uid() const { return uid_; }

    // Runs the import's work on this library and ends it with one commit that reaches the
    // disk, which takes every commit before it along: once it is done, or before its
    // failure is raised again, what the import reports stored survives a crash.
    template <class Work>
    void durably(Work&& work)
    {
        addingToFailure(std::forward<Work>(work), [this] { return makeDurableAfterFailure(); });
        makeDurable();
    }

    // Deletes every row that an earlier import stored for the library. `beforeEmptying`,
    // when given, runs with the library's UID right before the delete, in one transaction
    // with it. Rows that others name are deleted holding them (Catalog::holdRows): a group
    // of components that looked a pattern up commits before the delete or looks again.
    void empty(const std::function<void(int libraryUID)>& beforeEmptying = {});

    // A row this import stored, for its change report.
    void rowStored(const QString& name, qint64 hash) { stored_.emplace_back(name, hash); }
    // The rows this import stored, in the order it stored them.
    const NamesAndHashes& storedRows() const { return stored_; }

    // A close at depth 1: the library element's own "Name" or "Hint" is written to its
    // row. A hint as long as its column, or longer, is passed over without a word.
    void libraryElementClosed(const ReaderState& state);
    // The same from the element's first word and first quoted string.
    void libraryElementClosed(std::string_view firstWord, const std::string& firstQuoted);

private:
    void makeDurable();
    // Empty when it was done; otherwise what the failure's message must add.
    QString makeDurableAfterFailure() noexcept;

    Catalog& catalog_;
    const LibraryKind& kind_;
    int uid_;
    std::unique_ptr<ImportLock> lock_;
    NamesAndHashes stored_;
};

// Counts the rows an import stores, and tells the observer of them as they are committed.
class StoredRows {
public:
    StoredRows(ImportObserver* observer, const char* rowKind) : observer_(observer), rowKind_(rowKind) {}

    int count() const { return count_; }

    // Runs the statements that store one element; a catalog failure is raised again
    // naming the element, since an export holds thousands of them.
    template <class Insert>
    void store(const QString& name, Insert&& insert)
    {
        // Until its commit, the engine may still refuse the row, when it is sent together
        // with later ones (see RowGroup).
        uncommitted_.push_back(name);
        try {
            std::forward<Insert>(insert)();
        } catch (const RowFailure&) {
            throw;
        } catch (const CatalogError& e) {
            uncommitted_.pop_back();
            throw CatalogError(refusal(name, e.message()));
        }
        ++count_;
    }

    // `rows` of them are committed (see RowGroup).
    void committed(int rows)
    {
        const qsizetype done = std::min(qsizetype(rows - committed_), uncommitted_.size());
        uncommitted_.erase(uncommitted_.begin(), uncommitted_.begin() + std::max(done, qsizetype(0)));
        committed_ = rows;
        if (observer_)
            observer_->rowStored(rows);
    }

    // The engine's refusal of the row of number `row`, counted as committed() counts.
    QString refused(int row, const QString& message) const
    {
        const qsizetype at = row - committed_ - 1;
        return refusal(at >= 0 && at < uncommitted_.size() ? uncommitted_.at(at) : QString(), message);
    }

private:
    QString refusal(const QString& name, const QString& message) const
    {
        return QStringLiteral("The %1 \"%2\" cannot be stored: %3").arg(QLatin1String(rowKind_), excerpt(name), message);
    }

    ImportObserver* observer_;
    const char* rowKind_;
    int count_ = 0;
    int committed_ = 0;
    QStringList uncommitted_;
};

// Runs one import; an allocation failure anywhere in it becomes an Error naming the
// export, so that the program says so and goes on rather than ending.
template <class Import>
auto reportingLackOfMemory(const QString& exportPath, Import&& import)
{
    try {
        return std::forward<Import>(import)();
    } catch (const std::bad_alloc&) {
        throw Error(QStringLiteral("There is not enough memory to import the export \"%1\"; what was stored before "
                                   "stays")
                        .arg(exportPath));
    }
}

} // namespace velmora
