/*
 * Fills a table of libpq function pointers once per process and hands it out by reference. The
 * first call looks each function up by name in the library; a missing library or function raises a
 * CatalogError. Later calls return the same table.
 */
#include "catalog/LibPq.h"

#include "catalog/CatalogError.h"

#include <QLibrary>
#include <mutex>
#include <optional>

namespace velmora {

namespace {

template <class Function>
void resolve(QLibrary& library, const char* name, Function& function)
{
    // The type comes from the table's field, so the compiler cannot notice a name paired with the
    // wrong field.
    function = reinterpret_cast<Function>(library.resolve(name));
    if (!function)
        throw CatalogError(QStringLiteral("libpq has no %1: %2").arg(QLatin1String(name), library.errorString()));
}

LibPq load()
{
    // libpq.so.5: the library Qt's PostgreSQL driver links, already in the process once a
    // connection is open, so this only looks its functions up. Never unloaded.
    QLibrary library(QStringLiteral("pq"), 5);
    if (!library.load())
        throw CatalogError(QStringLiteral("libpq cannot be loaded: %1").arg(library.errorString()));
    LibPq functions{};
    resolve(library, "PQerrorMessage", functions.errorMessage);
    resolve(library, "PQtransactionStatus", functions.transactionStatus);
    resolve(library, "PQgetResult", functions.getResult);
    resolve(library, "PQclear", functions.clear);
    resolve(library, "PQexec", functions.exec);
    resolve(library, "PQresultStatus", functions.resultStatus);
    resolve(library, "PQresultErrorMessage", functions.resultErrorMessage);
    resolve(library, "PQputCopyData", functions.putCopyData);
    resolve(library, "PQputCopyEnd", functions.putCopyEnd);
    resolve(library, "PQgetCancel", functions.getCancel);
    resolve(library, "PQcancel", functions.cancel);
    resolve(library, "PQfreeCancel", functions.freeCancel);
    return functions;
}

} // namespace

const LibPq& libPq()
{
    static std::mutex loading;
    static std::optional<LibPq> loaded;
    // Held across the whole load, so threads arriving together wait for one complete table. A load
    // that raises leaves `loaded` empty, and the next call tries again.
    const std::lock_guard lock(loading);
    if (!loaded)
        loaded = load();
    return *loaded;
}

} // namespace velmora
