#pragma once

#include "catalog/AliasSettings.h"

#include <QString>
#include <memory>
#include <optional>

namespace velmora {

class Dialect;

// How a count statement can be counted in parts: every row it counts belongs to a library,
// and the statement names that library's UID in a column to which a range can be added.
struct CountParts {
    QString rowTable;       // the table of the counted rows ("Patterns"); its UIDs tell its size
    QString libraryTable;   // the table of every library UID ("PatternFileNames")
    QString libraryColumn;  // the library UID in the count statement ("pf.UID")
    bool isEmpty() const { return libraryColumn.isEmpty(); }
};

// Counts a count statement over ranges of library UIDs on several connections at once and
// adds the parts up. An engine that scans its search index one row at a time on one core
// counts a million rows in about a tenth of a second, the length of a keystroke; in parts it
// takes a fraction of it.
//
// The parts read the catalog as it was at one moment: every reader begins its snapshot
// between two readings of a witness connection's data version, and if another program
// committed in between, the parts may have seen different catalogs and the count is not
// given. The readers are threads of their own, each with its own connection, made on the
// first count and kept until the object goes.
class SplitCount {
public:
    SplitCount(const Dialect& dialect, const ConnectionSettings& settings);
    ~SplitCount();
    SplitCount(const SplitCount&) = delete;
    SplitCount& operator=(const SplitCount&) = delete;

    // How many connections count at once; below two nothing is split.
    int readers() const;

    // The count of `engineText`, a count statement as the engine reads it, to which
    // " and <libraryColumn> >= ? and <libraryColumn> < ?" can be appended, over the library
    // UIDs from `firstUID` to `lastUID`. Nothing when the parts could not be counted as of
    // one moment or a reader failed: the caller counts on its own connection then, which
    // also tells the engine's message of a statement that fails.
    std::optional<qint64> count(const QString& engineText, const QString& libraryColumn, qint64 firstUID,
                                qint64 lastUID);

private:
    class Readers;
    std::unique_ptr<Readers> readers_;
};

} // namespace velmora
