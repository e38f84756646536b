#pragma once

#include <QString>

namespace velmora {

// Rewrites every position(a in b), nested ones included, to instr(b, a). String literals,
// quoted identifiers and everything else pass through unchanged.
QString rewritePositionToInstr(const QString& sql);

// Replaces every call `function(column)`, the column bare or qualified (`c.column`), by
// `stored`, with the same qualifier: a column that holds the call's value. String
// literals, quoted identifiers and calls on anything else pass through unchanged.
QString replaceColumnCall(const QString& sql, QLatin1StringView function, QLatin1StringView column,
                          QLatin1StringView stored);

// An `insert into table (columns) values (placeholders)` that writes `source` also writes
// `column` with `function(placeholder of source)`: a column the program keeps as that
// call's value. Any other statement passes through unchanged.
QString addCalculatedColumn(const QString& sql, QLatin1StringView table, QLatin1StringView source,
                            QLatin1StringView function, QLatin1StringView column);

// Rewrites every `position('text' in e) > 0`, where e is a column or a call on one
// (`upper(p.PatternName)`), to `(e like '%text%' escape '!')` with the text's own `%`, `_`
// and `!` escaped: the same rows, in a form that a trigram index serves. Only texts
// from which such an index takes at least one trigram are rewritten; the others stay as
// they are, since an index with nothing to look up reads itself whole.
QString rewriteContainmentToLike(const QString& sql);

} // namespace velmora
