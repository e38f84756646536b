#include "catalog/PostgresCopy.h"

#include "catalog/CatalogError.h"
#include "catalog/LibPq.h"

#include <QLocale>
#include <QSqlDriver>

namespace velmora {

namespace {

// Lines handed to libpq at a time. libpq sends what it holds once it has 8 KiB; this only
// saves calls.
constexpr qsizetype linesHandedOn = 64 * 1024;

QString serverMessage(PGconn* connection)
{
    return QString::fromUtf8(libPq().errorMessage(connection)).trimmed();
}

// A text in COPY's text format: backslash, tab and line ends escaped.
void appendText(QByteArray& line, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        switch (c) {
        case '\\':
            line += "\\\\";
            break;
        case '\t':
            line += "\\t";
            break;
        case '\n':
            line += "\\n";
            break;
        case '\r':
            line += "\\r";
            break;
        default:
            line += c;
        }
    }
}

} // namespace

std::unique_ptr<CopyIn> CopyIn::start(QSqlDatabase& db, const QString& table, const QStringList& columns)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return nullptr;
    PGconn* const connection = *static_cast<PGconn* const*>(handle.constData());
    if (!connection)
        return nullptr;
    const LibPq& pq = libPq();
    // QPSQL reads the end of a statement's results only when the next statement runs, and
    // then throws away what is left of them. The same is done here.
    if (pq.transactionStatus(connection) == PQTRANS_ACTIVE)
        while (PGresult* left = pq.getResult(connection))
            pq.clear(left);
    if (pq.transactionStatus(connection) != PQTRANS_INTRANS)
        return nullptr;
    const QByteArray text = QStringLiteral("copy %1 (%2) from stdin").arg(table, columns.join(QLatin1String(", "))).toUtf8();
    PGresult* const result = pq.exec(connection, text.constData());
    const ExecStatusType status = pq.resultStatus(result);
    const QString message = QString::fromUtf8(pq.resultErrorMessage(result)).trimmed();
    pq.clear(result);
    if (status != PGRES_COPY_IN)
        throw CatalogError(message.isEmpty() ? serverMessage(connection) : message);
    return std::unique_ptr<CopyIn>(new CopyIn(connection));
}

CopyIn::~CopyIn()
{
    if (finished_)
        return;
    // Loaded before this COPY started.
    const LibPq& pq = libPq();
    pq.putCopyEnd(connection_, "the rows were not all read");
    while (PGresult* result = pq.getResult(connection_))
        pq.clear(result);
}

bool CopyIn::sends(const QVariant& value)
{
    if (value.isNull())
        return true;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return true;
    default:
        return false;
    }
}

void CopyIn::add(const std::vector<QVariant>& values)
{
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            lines_ += '\t';
        const QVariant& value = values[i];
        if (value.isNull())
            lines_ += "\\N";
        else if (value.typeId() == QMetaType::Double)
            // The shortest text that reads back as the same double.
            lines_ += QByteArray::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
        else if (value.typeId() == QMetaType::QString)
            appendText(lines_, value.toString());
        else if (value.typeId() == QMetaType::QByteArray)
            // A bytea in its hex form, its backslash escaped: "\\x0a1b".
            lines_ += "\\\\x" + value.toByteArray().toHex();
        else
            lines_ += QByteArray::number(value.toLongLong());
    }
    lines_ += '\n';
    if (lines_.size() >= linesHandedOn)
        put();
}

void CopyIn::put()
{
    if (lines_.isEmpty())
        return;
    const int sent = libPq().putCopyData(connection_, lines_.constData(), int(lines_.size()));
    lines_.clear();
    if (sent != 1)
        throw CatalogError(serverMessage(connection_));
}

void CopyIn::finish()
{
    put();
    finished_ = true;
    const LibPq& pq = libPq();
    if (pq.putCopyEnd(connection_, nullptr) != 1)
        throw CatalogError(serverMessage(connection_));
    QString message;
    while (PGresult* result = pq.getResult(connection_)) {
        if (pq.resultStatus(result) != PGRES_COMMAND_OK && message.isEmpty())
            message = QString::fromUtf8(pq.resultErrorMessage(result)).trimmed();
        pq.clear(result);
    }
    if (!message.isEmpty())
        throw CatalogError(message);
}

} // namespace velmora
