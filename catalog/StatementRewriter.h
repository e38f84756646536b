#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace velmora {

// Rewrites every position(a in b), nested ones included, to instr(b, a). String literals,
// quoted identifiers and everything else pass through unchanged.
QString rewritePositionToInstr(const QString& sql);

// Replaces every call `function(column)`, the column bare or qualified (`c.column`), by
// `stored`, with the same qualifier: a column that holds the call's value. String
// literals, quoted identifiers and calls on anything else pass through unchanged.
QString replaceColumnCall(const QString& sql, QLatin1StringView function, QLatin1StringView column,
                          QLatin1StringView stored);

// The items of what a pair of parentheses holds, split at its own commas: a comma inside
// nested parentheses or a quoted string belongs to its item. None when the text closes a
// parenthesis it did not open, or leaves one open: it is then no such inside.
std::optional<QStringList> listItems(QStringView inside);

// An `insert into table (columns) values (values)` that writes `source` from a placeholder
// also writes `column` with `function(placeholder of source)`: a column the program keeps
// as that call's value. A value may be an expression (a subquery). Any other statement
// passes through unchanged.
QString addCalculatedColumn(const QString& sql, QLatin1StringView table, QLatin1StringView source,
                            QLatin1StringView function, QLatin1StringView column);

// Rewrites every `position('text' in e) > 0`, where e is a column or a call on one
// (`upper(p.PatternName)`), to `(e like '%text%' escape '!')` with the text's own `%`, `_`
// and `!` escaped: the same rows, in a form that a trigram index serves. Only texts
// from which such an index takes at least one trigram are rewritten; the others stay as
// they are, since an index with nothing to look up reads itself whole.
QString rewriteContainmentToLike(const QString& sql);

// Rewrites every test of two ordered name pieces, `(position('a' in e) > 0) and
// (position('b' in substring(e, position('a' in e)+n, 99)) > 0)` with n the length of a in
// characters and e the same column or call three times, to `(e glob '*a*b*')`, the texts'
// own `*`, `?` and `[` each in brackets: the same rows (b after the first a is b after some
// a, and the rest of a name of at most 50 characters is within 99), tested without the
// copy of the rest of each name. Everything else passes through unchanged.
QString rewriteOrderedPiecesToGlob(const QString& sql);

// Rewrites every `((a is null) or (b is null) or (b >= n))`, a and b columns and n a number,
// to `((b >= n) or (b is null) or (a is null))`: the same value, since `or` takes its terms in
// any order, but decided for most rows by the comparison alone where the engine tests the
// terms as written (the component page's pitch, which most components meet). Everything
// else passes through unchanged.
QString rewriteComparisonFirst(const QString& sql);

// A full-text index of trigrams over a table's column, its rowid the table's UID.
struct TrigramIndex {
    QLatin1StringView table;
    QLatin1StringView column;
    QLatin1StringView index;
};

// Whether the candidates of a full-text query (its text as it stands in a match) are worth
// reading first.
using TrigramChoice = std::function<bool(const TrigramIndex& index, const QString& query)>;

// Adds to every `(position('text' in column) > 0)` and every `(column glob 'pattern')` (as
// rewriteOrderedPiecesToGlob writes it) on a column that one of `indexes` covers the rows
// the index holds every trigram of the texts for: `(t.UID in (select rowid from index where
// index match '"TRI" AND ...') and the test)`, t the column's qualifier or its table's
// name in the from list. The same rows: a name that holds a text holds each of its
// trigrams, and the test itself still decides. A text of fewer than three characters
// has no trigram and stays as it is, and so does one whose candidates `worthIt` refuses.
QString rewriteNamePiecesToTrigrams(const QString& sql, const std::vector<TrigramIndex>& indexes,
                                   const TrigramChoice& worthIt);

// The expression upper-cased a to z only, every other character as it is: the typed text
// is upper-cased so, and SQLite's own upper() does the same. PostgreSQL's folds every
// letter its database's locale knows (é to É, µ to the Greek capital mu), which a typed é
// or µ would then never meet; under the collation "C" it folds a to z alone, and faster:
// a count of "SOT" at a million rows took 31 ms so, 39 with the locale's upper(), 200 with
// translate(). An expression already in that collation is not given it twice.
QString asciiUpperCall(const QString& expression);

// Rewrites every `upper(e)`, nested ones included, to asciiUpperCall(e): `upper(e collate "C")`. String literals,
// quoted identifiers and everything else pass through unchanged.
QString rewriteUpperToAsciiUpper(const QString& sql);

} // namespace velmora
