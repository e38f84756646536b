/*
 * Carries the components' references to a library's patterns across the replacement of its rows.
 * The references wait in a list in the database, filled before the old rows go and used up once
 * the new ones are stored; the object itself keeps only their number. So one object, on one
 * catalog, has to see both steps, in that order.
 */
#include "catalog/PatternReferences.h"

#include "catalog/Catalog.h"
#include "catalog/CatalogError.h"
#include "catalog/Placeholders.h"
#include "catalog/Statements.h"

#include <new>

namespace velmora {

PatternReferences::PatternReferences(Catalog& catalog) : catalog_(catalog)
{
    catalog_.runUnprepared(sql::qMakePatternReferences);
    catalog_.statement(sql::qForgetPatternReferences).run();
}

int PatternReferences::remember(int libraryUID)
{
    catalog_.statement(sql::qRememberPatternReferences).bind(QStringLiteral("LibraryUID"), libraryUID).run();
    Statement& count = catalog_.statement(sql::qCountPatternReferences);
    count.close();
    count.open();
    // Set, not added to: the count binds no library UID.
    remembered_ = count.next() ? count.value(0).toInt() : 0;
    count.close();
    return remembered_;
}

void PatternReferences::renew()
{
    try {
        // The placeholders take UIDs, so they hold the lock on the table's UIDs; the
        // components take their new pattern with them in one transaction.
        catalog_.storeUnderNextUID(QLatin1String(tables::Patterns), [&](int firstUID) {
            // Placeholders come first, so that a name without a row has one when the components
            // are renewed.
            catalog_.statement(sql::qPlaceholdersForPatternReferences).bind(QStringLiteral("FirstUID"), firstUID).run();
            catalog_.statement(sql::qRenewPatternReferences).run();
            givePlaceholdersWay(catalog_);
        });
        catalog_.statement(sql::qForgetPatternReferences).run();
        // The update wrote each component again; the list's rows are deleted.
        catalog_.rowsReplaced(QLatin1String(tables::Components), remembered_);
        catalog_.rowsReplaced(QLatin1String(tables::PatternReferences), remembered_);
        // Reached only on success; after a failure the number stays.
        remembered_ = 0;
    } catch (const CatalogError& e) {
        throw CatalogError(QStringLiteral("The components that named the library's earlier patterns cannot be given "
                                          "its new ones: %1")
                               .arg(e.message()));
    }
}

void PatternReferences::renewAfter(std::exception_ptr failure)
{
    try {
        renew();
    } catch (const Error& renewing) {
        // The failure is raised again here only to read its message, which goes before the
        // renewal's. Running out of memory is passed on as itself.
        QString first;
        try {
            std::rethrow_exception(failure);
        } catch (const Error& e) {
            first = e.message();
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            first = QString::fromLocal8Bit(e.what());
        }
        throw CatalogError(QStringLiteral("%1; %2").arg(first, renewing.message()));
    }
    // The references are renewed, so the caller gets the import's own exception, its type kept.
    // `failure` must not be null.
    std::rethrow_exception(failure);
}

} // namespace velmora
