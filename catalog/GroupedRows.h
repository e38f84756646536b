#pragma once

#include <QString>
#include <functional>

namespace velmora {

// What the catalog asks of the group of rows that its writes join, while one is open
// (Catalog::joinGroup). The catalog knows no more of the group than this; RowGroup is
// the one such group.
class GroupedRows {
public:
    virtual ~GroupedRows() = default;
    // Opens the group's transaction when none is open.
    virtual void enter(const QString& table) = 0;
    // Whether the open group holds the lock that keeps other programs from adding rows to
    // `table`, so that what a lookup finds in it stays true until the commit.
    virtual bool holdsLock(const QString& table) const = 0;
    // The UID a lookup of `value` in `table` gave before, or 0.
    virtual int remembered(const QString& table, const QString& value) = 0;
    // A lookup of `value` in `column` of `table` gave `uid`; `added` when it added the row.
    virtual void lookedUp(const QString& table, const QString& column, const QString& value, int uid, bool added) = 0;
    // One row of `table` under its next UID. `row`: it counts as one of the import's rows.
    // Returns the UID.
    virtual int write(const QString& table, const std::function<void(int uid)>& statements, bool row) = 0;
};

} // namespace velmora
