#pragma once

#include <libpq-fe.h>

namespace velmora {

// The few libpq functions a COPY and a cancel request need, taken at run time from the libpq that Qt's
// PostgreSQL driver loaded. Linked in, libpq and the two dozen libraries it needs (TLS,
// Kerberos, LDAP) were loaded by every start of the tool, on SQLite too: 6 of the 20 ms
// of a whole search at 10^6 rows.
struct LibPq {
    decltype(&::PQerrorMessage) errorMessage;
    decltype(&::PQtransactionStatus) transactionStatus;
    decltype(&::PQgetResult) getResult;
    decltype(&::PQclear) clear;
    decltype(&::PQexec) exec;
    decltype(&::PQresultStatus) resultStatus;
    decltype(&::PQresultErrorMessage) resultErrorMessage;
    decltype(&::PQputCopyData) putCopyData;
    decltype(&::PQputCopyEnd) putCopyEnd;
    decltype(&::PQgetCancel) getCancel;
    decltype(&::PQcancel) cancel;
    decltype(&::PQfreeCancel) freeCancel;
};

// Loads libpq on the first call; raises a CatalogError naming the loader's reason when it
// cannot (never once a PostgreSQL connection is open: the driver loaded it then).
const LibPq& libPq();

} // namespace velmora
