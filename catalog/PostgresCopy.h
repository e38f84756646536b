#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

struct pg_conn;

namespace velmora {

// Streams rows into a PostgreSQL table by COPY, on the connection QPSQL opened, within its
// open transaction. QPSQL has no COPY. A row group's inserts sent by COPY keep the client
// and the server busy at once: the client reads and formats rows while the server stores
// those before them. Multi-row inserts wait for the server at every statement.
class CopyIn {
public:
    // A COPY of `columns` into `table` on `db`; nothing when `db` is no PostgreSQL
    // connection idle in a transaction (a query of QPSQL's still being read). Raises the
    // server's message when it refuses the COPY.
    static std::unique_ptr<CopyIn> start(QSqlDatabase& db, const QString& table, const QStringList& columns);
    // An unfinished COPY is cancelled: the server then fails the transaction.
    ~CopyIn();
    CopyIn(const CopyIn&) = delete;
    CopyIn& operator=(const CopyIn&) = delete;

    // Whether add() can send `value` (a null, a whole number, a double, a text or bytes).
    static bool sends(const QVariant& value);
    // One row, its values in the order of the columns.
    void add(const std::vector<QVariant>& values);
    // Ends the COPY. Raises the server's message when it refused a row.
    void finish();

private:
    explicit CopyIn(pg_conn* connection) : connection_(connection) {}
    // Hands the buffered lines to libpq.
    void put();

    pg_conn* connection_;
    QByteArray lines_;
    bool finished_ = false;
};

} // namespace velmora
