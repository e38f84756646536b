#pragma once

#include "tools/RowOutput.h"

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <utility>
#include <functional>

namespace velmora {
class Catalog;
class Statement;
namespace cli {
struct Context;
}
} // namespace velmora

namespace velmora::cli {

// The "--option value" pairs of one search command. A pair it does not know, a value
// that does not fit and an option without a value end the command with its usage.
class SearchOptions {
public:
    SearchOptions(const char* command, const char* usage) : command_(command), usage_(usage) {}

    // Calls `take` for every pair; `take` returns false for an option it does not know.
    void read(const QStringList& args, const std::function<bool(const QString& option, const QString& value)>& take) const;

    int wholeNumber(const QString& option, const QString& value) const;
    // The key of --order: a name the two search commands share (hash, name, pads, pitch,
    // type, uid), of those in `names` (each with its key, in the order of the keys), or the
    // key's number.
    int sortKey(const QString& value, const QList<std::pair<const char*, int>>& names) const;
    // True when the arguments ask for the command's help (--help), which is then printed.
    bool printedHelp(const QStringList& args, QTextStream& out, const char* help) const;
    double inches(const QString& value) const;
    // "smd" and "th", as the type groups' first two items.
    int patternTypeIndex(const QString& value) const;

    [[noreturn]] void fail(const QString& why) const;
    const char* usage() const { return usage_; }

private:
    const char* command_;
    const char* usage_;
};

// What a search command prints, in `format` (RowOutput): the columns `columns` and
// `moreColumns`; one row per row of `statement` (its first columns.size() columns, then
// the cells `moreCells` gives for the row; where `shown` is set, each value as it returns
// it); the count of the rows printed. The statement's conditions are its count
// statement's, so the rows printed are what that counts, read in one statement: one
// snapshot of the catalog, whatever an import stores meanwhile, without a second read.
void printSearch(Context& context, OutputFormat format, Catalog& catalog, const QStringList& columns, const QStringList& moreColumns,
                 const QString& statement, const std::function<QStringList(const Statement& row)>& moreCells = {},
                 const std::function<QVariant(qsizetype column, const QVariant& value)>& shown = {});

} // namespace velmora::cli
