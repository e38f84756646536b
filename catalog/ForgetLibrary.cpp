#include "catalog/ForgetLibrary.h"

#include "catalog/Catalog.h"
#include "catalog/CatalogError.h"
#include "catalog/ImportRecord.h"
#include "catalog/PatternReferences.h"
#include "catalog/Placeholders.h"
#include "catalog/Statements.h"

#include <optional>

namespace velmora {

namespace {

// Filled by position in forgetLibrary, and every member has the same type, so a swapped pair would
// still compile.
struct KindStatements {
    const char* byUid;
    const char* byFileName;
    const char* emptyLibrary;
    const char* deleteLibrary;
    const char* rowCount;
};

// Writes to found only when a row comes back, so a miss by UID leaves it untouched for the try by
// file name. The statement must give the UID first and the file name second.
bool findLibrary(Catalog& catalog, const char* statement, const QString& field, const QVariant& value, ForgottenLibrary& found)
{
    Statement& q = catalog.statement(statement);
    q.close();
    q.bind(field, value);
    q.open();
    const bool there = q.next();
    if (there) {
        found.uid = q.value(0).toInt();
        found.fileName = q.value(1).toString();
    }
    q.close();
    return there;
}

// Gives 0 when the statement returns no row.
int countRows(Catalog& catalog, const char* statement, int libraryUID)
{
    Statement& q = catalog.statement(statement);
    q.close();
    q.bind(QStringLiteral("LibraryUID"), libraryUID);
    q.open();
    const int rows = q.next() ? q.value(0).toInt() : 0;
    q.close();
    return rows;
}

} // namespace

ForgottenLibrary forgetLibrary(Catalog& catalog, const QString& kind, const QString& library, const QString& alsoAsFile)
{
    const bool patterns = kind == QLatin1String(patternKind);
    if (!patterns && kind != QLatin1String(componentKind))
        throw CatalogError(QStringLiteral("\"%1\" is not a kind of library: patterns or components").arg(kind));
    const KindStatements s = patterns
                                 ? KindStatements{sql::qPatternLibraryByUid, sql::qPatternLibraryByFileName,
                                                  sql::qEmptyPatternLibrary, sql::qDeletePatternLibrary, sql::qPatternLibraryRowCount}
                                 : KindStatements{sql::qComponentLibraryByUid, sql::qComponentLibraryByFileName,
                                                  sql::qEmptyComponentLibrary, sql::qDeleteComponentLibrary, sql::qComponentLibraryRowCount};

    ForgottenLibrary forgotten;
    bool isNumber = false;
    const int uid = library.toInt(&isNumber);
    // A UID first; a library file may be named by digits alone, so its name is tried next.
    if (!(isNumber && findLibrary(catalog, s.byUid, QStringLiteral("UID"), uid, forgotten))
        && !findLibrary(catalog, s.byFileName, QStringLiteral("FileName"), library, forgotten)
        && !(!alsoAsFile.isEmpty() && alsoAsFile != library
             && findLibrary(catalog, s.byFileName, QStringLiteral("FileName"), alsoAsFile, forgotten)))
        throw CatalogError(QStringLiteral("The catalog holds no %1 library %2")
                               .arg(patterns ? QStringLiteral("pattern") : QStringLiteral("component"), library));

    // Not while another program imports it: its rows would outlive their library.
    const auto lock = catalog.lockLibraryImport(
        QLatin1String(patterns ? tables::PatternFileNames : tables::ComponentFileNames), forgotten.uid,
        forgotten.fileName);
    std::optional<PatternReferences> references;
    if (patterns)
        references.emplace(catalog);
    {
        CatalogTransaction transaction(catalog);
        // A group of components that looked one of the patterns up commits first; so does
        // one that looked up a placeholder the forgotten components may have named last.
        catalog.holdRows(QLatin1String(tables::Patterns));
        forgotten.rowsRemoved = countRows(catalog, s.rowCount, forgotten.uid);
        if (references)
            forgotten.componentsReresolved = references->remember(forgotten.uid);
        catalog.statement(s.emptyLibrary).bind(QStringLiteral("LibraryUID"), forgotten.uid).run();
        catalog.statement(s.deleteLibrary).bind(QStringLiteral("UID"), forgotten.uid).run();
        if (!patterns)
            removeUnnamedPlaceholders(catalog);
        catalog.requireImportRecords();
        catalog.statement(sql::qForgetImportRecord)
            .bind(QStringLiteral("Kind"), kind)
            .bind(QStringLiteral("LibraryUID"), forgotten.uid)
            .run();
        transaction.commit();
    }
    // Until this ends, the components name rows that are gone, as after a plain pattern
    // import; the check reports them so.
    if (references)
        references->renew();
    return forgotten;
}

} // namespace velmora
