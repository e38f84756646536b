#pragma once

#include "catalog/AliasSettings.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class Dialect;

// How a search statement can be read in parts: every row it reads belongs to a library,
// and the statement names that library's UID in a column to which a range can be added
// after its conditions.
struct LibraryParts {
    QString rowTable;       // the table of the rows read ("Patterns"); its UIDs tell its size
    QString libraryTable;   // the table of every library UID ("PatternFileNames")
    QString libraryColumn;  // the library UID in the statement ("pf.UID")
    // Result columns of the rows' search index that hold many values ("Pads"): under an
    // order led by one that the engine sorts, a part passes over its rows past its first
    // rows' value from that index alone. A column of a few values would pass over none.
    QStringList fineColumns;
    // The statement's join as its text writes it, the rows' table first ("Patterns p,
    // PatternFileNames pf").
    QString join;
    // Result columns that the rows' search index holds (with the rows' key): a pass over
    // every row that reads no other column of the rows reads that index alone.
    QStringList searchIndexColumns;
    bool isEmpty() const { return libraryColumn.isEmpty(); }
    // `statement`, which begins with the join's first use, reading a part's libraries first
    // and then each one's rows, down the rows' search index, which leads with the library
    // UID: written as given, the engine reads each row and looks its library up, half the
    // cost of a count. The engine that reads in parts (SQLite) keeps the tables of a cross
    // join in the order written; the rows are the same.
    QString librariesFirst(const QString& statement) const;
    // `statement` reading the rows first (a cross join in the order written), each row's
    // library then looked up by its UID: a count of the rows past a row then reads a range of
    // the order's index, where the engine would otherwise lead with the library table (with
    // many libraries) and read every library's rows.
    QString rowsFirst(const QString& statement) const;
    // The condition that keeps one part's rows: the part's first library UID and the one
    // past its last are bound to its two places.
    QString range() const { return QStringLiteral(" and %1 >= ? and %1 < ?").arg(libraryColumn); }
};

// Reads a statement over ranges of library UIDs on several connections at once: the sum of
// the parts' counts, or every part's rows. An engine that scans its index one row at a time
// on one core counts a million rows in about a tenth of a second, the length of a
// keystroke, and sorts them in half a second; in parts it takes a fraction of that.
//
// The parts read the catalog as it was at one moment: every reader begins its snapshot
// between two readings of a witness connection's data version, and if another program
// committed in between, the parts may have seen different catalogs and nothing is given.
// The readers are threads of their own, each with its own connection, made with this
// object and kept until it goes.
class PartReaders {
public:
    PartReaders(const Dialect& dialect, const ConnectionSettings& settings);
    ~PartReaders();
    PartReaders(const PartReaders&) = delete;
    PartReaders& operator=(const PartReaders&) = delete;

    // How many connections read at once; below two nothing is read in parts.
    int readers() const;

    // `engineText` is a statement as the engine reads it whose two places (LibraryParts::range)
    // take a part's range of library UIDs; the parts cover `firstUID` to `lastUID`. Nothing
    // when the parts could not be read as of one moment or a reader failed: the caller reads
    // on its own connection then, which also tells the engine's message of a statement that
    // fails.
    //
    // The sum of the parts' figures, for a count statement (one row of one integer).
    std::optional<qint64> count(const QString& engineText, qint64 firstUID, qint64 lastUID);
    // The integers of every part's rows, each row's columns one after another, the parts'
    // rows in no set order (within a part, in the statement's).
    // `bound` takes the statement's places before the part's range, in every part alike.
    std::optional<std::vector<qint64>> values(const QString& engineText, qint64 firstUID, qint64 lastUID,
                                              const std::vector<QVariant>& bound = {});
    // The same over parts of any kind: each part binds its values to the statement's
    // places, in their order; the parts' rows are given in the parts' order.
    std::optional<std::vector<qint64>> valuesOf(const QString& engineText, std::vector<std::vector<QVariant>> parts);

private:
    class Readers;
    std::unique_ptr<Readers> readers_;
};

} // namespace velmora
