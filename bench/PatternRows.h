/*
 * Fills the pattern tables with SQL that computes each row from its number x, so no row data
 * passes through the program. Libraries go in before the patterns that refer to them by number.
 */
#pragma once

#include "bench/NumberRows.h"
#include "catalog/Catalog.h"
#include "catalog/CatalogError.h"

#include <QSqlError>
#include <QSqlQuery>

namespace velmora::bench {

// The error quotes only the first 200 characters of the statement.
inline void run(Catalog& catalog, const QString& sql)
{
    QSqlQuery q(catalog.database());
    if (!q.exec(sql))
        throw CatalogError(engineMessage(q.lastError()) + QStringLiteral(" in ") + sql.left(200));
}

// Libraries of a thousand patterns each; names of seven shapes with a number, 70 % SMD,
// pitches of 0 to 0.0975 inches, scattered hashes. The same rows on both engines, in one
// transaction, left as an import leaves the catalog.
inline void fillPatterns(Catalog& catalog, int patterns)
{
    constexpr int patternsPerLibrary = 1000;
    // Rounds up, so 2500 patterns get 3 libraries; pattern 2500 then falls into library 1 + 2499 /
    // 1000 = 3.
    const int libraries = (patterns + patternsPerLibrary - 1) / patternsPerLibrary;
    const NumberRows rows{catalog.engine() == Engine::SQLite};
    catalog.database().transaction();
    run(catalog, QStringLiteral("insert into PatternFileNames (UID, FileName, VelmoraName, VelmoraHint) ")
                     + rows.before(libraries)
                     + QStringLiteral("select x, '/libraries/library' || cast(x as text) || '.lib', 'Library ' || cast(x as text), "
                                      "'hint of library ' || cast(x as text)")
                     + rows.from(libraries));
    // Pattern 1 becomes R0603_7919 in library 1, of type S, with 32 pads and a pitch of 0.0325.
    // The hash is reduced below 2147483647 before the cast, so it fits a 32-bit integer.
    run(catalog,
        QStringLiteral("insert into Patterns (UID, LibraryUID, PatternName, PatternType, Pads, PitchInches, Hash) ")
            + rows.before(patterns)
            + QStringLiteral("select x, 1 + (x - 1) / %1, "
                             "case x % 7 when 0 then 'SOT23-' when 1 then 'R0603_' when 2 then 'QFP' when 3 then 'SO' "
                             "when 4 then 'DIP' when 5 then 'C0805_' else 'BGA' end || cast((x * 7919) % 100000 as text), "
                             "case when x % 10 < 7 then 'S' else 'T' end, 1 + (x * 31) % 200, "
                             "((x * 13) % 40) * 0.0025, cast((x * 2654435761) % 2147483647 as integer)")
                  .arg(patternsPerLibrary)
            + rows.from(patterns));
    catalog.database().commit();
    catalog.settle();
}

} // namespace velmora::bench
