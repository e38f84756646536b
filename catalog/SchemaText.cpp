/*
 * Cuts a schema script into single statements with regular expressions rather than an SQL parser,
 * and finds one by how its text begins, so the lookup relies on the trimmed, comment-free pieces
 * that the split yields.
 */
#include "catalog/SchemaText.h"

#include "catalog/CatalogError.h"

#include <QFile>
#include <QRegularExpression>

namespace velmora {

QStringList splitSchema(const QString& resource)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        throw CatalogError(QStringLiteral("The catalog schema %1 is missing from the program").arg(resource));
    QString text = QString::fromUtf8(file.readAll());
    // Comments go before the split, since a semicolon inside one would otherwise cut a statement
    // in two.
    text.remove(QRegularExpression(QStringLiteral("--[^\n]*")));
    static const QRegularExpression trigger(QStringLiteral("^create\\s+trigger\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    // Matches only a piece that is nothing but "end": a body "begin delete from a; end;" splits
    // into "begin delete from a", "end" and "", while the end of a case expression inside a longer
    // statement closes nothing.
    static const QRegularExpression end(QStringLiteral("^end$"), QRegularExpression::CaseInsensitiveOption);
    QStringList statements;
    QString pending;  // a trigger whose body has not ended yet
    for (const QString& piece : text.split(QLatin1Char(';'))) {
        const QString statement = piece.trimmed();
        if (!pending.isEmpty()) {
            pending += QLatin1String(";\n") + statement;
            if (end.match(statement).hasMatch()) {
                statements << pending;
                pending.clear();
            }
        } else if (trigger.match(statement).hasMatch()) {
            pending = statement;
        } else if (!statement.isEmpty()) {
            statements << statement;
        }
    }
    if (!pending.isEmpty())
        throw CatalogError(QStringLiteral("The catalog schema %1 has a trigger without its end").arg(resource));
    return statements;
}

QString creationOf(const QStringList& statements, const QString& name)
{
    // The closing \b keeps a search for "Log" from finding "LogEntries".
    const QRegularExpression creation(
        QStringLiteral("^create\\s+(virtual\\s+table|table|index|trigger)\\s+%1\\b").arg(QRegularExpression::escape(name)),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString& statement : statements)
        if (creation.match(statement).hasMatch())
            return statement;
    throw CatalogError(QStringLiteral("The catalog schema does not create %1").arg(name));
}

} // namespace velmora
