#include "catalog/Statement.h"

#include "catalog/CatalogError.h"
#include "catalog/Dialect.h"

#include <QMetaType>
#include <QSqlError>

namespace velmora {

QString engineMessage(const QSqlError& error)
{
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.driverText().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("The catalog engine reported an unknown error");
    return text;
}

Statement::Statement(const QSqlDatabase& db, const Dialect& dialect, QString text, bool* failed)
    : text_(std::move(text)), preparedText_(dialect.translate(text_)), query_(db), failed_(failed)
{
    query_.setForwardOnly(true);
}

void Statement::prepareOnce()
{
    if (prepared_)
        return;
    if (!query_.prepare(preparedText_)) {
        if (failed_)
            *failed_ = true;
        throw CatalogError(engineMessage(query_.lastError()));
    }
    prepared_ = true;
}

Statement& Statement::bind(const QString& name, const QVariant& value)
{
    // Neither engine keeps a NUL inside a text whole: PostgreSQL refuses it, SQLite's
    // functions end the text there, so lengths and searches would go wrong.
    if (value.typeId() == QMetaType::QString && value.toString().contains(QChar(0)))
        throw CatalogError(QStringLiteral("The text \"%1\" holds a NUL byte, which the catalog cannot store")
                               .arg(excerpt(value.toString().replace(QChar(0), QChar(0x2400)))));
    prepareOnce();
    query_.bindValue(QLatin1Char(':') + name, value);
    return *this;
}

Statement& Statement::bindNullInt(const QString& name)
{
    return bind(name, QVariant(QMetaType::fromType<int>()));
}

Statement& Statement::bindOptionalUid(const QString& name, int uid)
{
    return uid == 0 ? bindNullInt(name) : bind(name, uid);
}

void Statement::exec()
{
    prepareOnce();
    if (!query_.exec()) {
        if (failed_)
            *failed_ = true;
        throw CatalogError(engineMessage(query_.lastError()));
    }
}

void Statement::run()
{
    exec();
    query_.finish();
}

void Statement::open()
{
    query_.finish();
    exec();
}

void Statement::close()
{
    query_.finish();
}

} // namespace velmora
