/*
 * Finds the declared width of the column that a statement's parameter is written to. Loading fills
 * a map from system.Columns, while a statement's text is parsed into its table and a map from
 * parameter to column. Both sides build their keys with the same function, so the widthKey kept
 * with a parameter finds its width directly, without parsing the statement again for each row.
 */
#include "catalog/ColumnWidths.h"

#include "catalog/CatalogError.h"
#include "catalog/Statement.h"
#include "catalog/StatementRewriter.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace velmora {

namespace {

// Gives the name without its colon only when the whole value is one parameter: :Name gives Name,
// while upper(:Name) or a literal gives an empty string, which the insert branch below skips.
QString parameterName(const QString& value)
{
    static const QRegularExpression parameter(QStringLiteral("^:([A-Za-z_][A-Za-z0-9_]*)$"));
    const QRegularExpressionMatch m = parameter.match(value.trimmed());
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

QString ColumnWidths::key(const QString& table, const QString& column)
{
    return table.toLower() + QLatin1Char('.') + column.toLower();
}

void ColumnWidths::load(QSqlDatabase& db)
{
    // Cleared before the query, so a load that fails leaves no widths of an earlier one behind.
    widths_.clear();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("select Parent, Name, Field_Length from system.Columns where Field_Length > 0")))
        throw CatalogError(engineMessage(q.lastError()));
    while (q.next())
        widths_[key(q.value(0).toString(), q.value(1).toString())] = q.value(2).toInt();
}

int ColumnWidths::width(const QString& key) const
{
    // Columns without a positive length were never loaded, so a missing key means no declared
    // width rather than an error.
    const auto it = widths_.find(key);
    return it == widths_.end() ? 0 : it->second;
}

WrittenColumns writtenColumns(const QString& statement)
{
    // The value list ends at the first closing parenthesis, so values (upper(:A), :B) would be cut
    // short after :A and lose :B.
    static const QRegularExpression insert(
        QStringLiteral("^\\s*insert\\s+into\\s+(\\w+)\\s*\\(([^)]*)\\)\\s*values\\s*\\(([^)]*)\\)"),
        QRegularExpression::CaseInsensitiveOption);
    // The same with values that are expressions (a subquery), when the list of values is
    // all that follows.
    static const QRegularExpression insertOfExpressions(
        QStringLiteral("^\\s*insert\\s+into\\s+(\\w+)\\s*\\(([^)]*)\\)\\s*values\\s*\\((.*)\\)\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // The assignments end at the first from or where: update T set A = :P where UID = :U records
    // only P, under the key t.a.
    static const QRegularExpression update(QStringLiteral("^\\s*update\\s+(\\w+)\\s+set\\s+(.*?)(\\s+from\\s|\\s+where\\s|$)"),
                                           QRegularExpression::CaseInsensitiveOption |
                                               QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression assignment(QStringLiteral("^\\s*(\\w+)\\s*=\\s*(:\\w+)\\s*$"));
    WrittenColumns written;
    const QRegularExpressionMatch expressions = insertOfExpressions.match(statement);
    const std::optional<QStringList> items =
        expressions.hasMatch() ? listItems(expressions.capturedView(3)) : std::nullopt;
    if (const QRegularExpressionMatch m = items ? expressions : insert.match(statement); m.hasMatch()) {
        written.table = m.captured(1);
        const QStringList columns = m.captured(2).split(QLatin1Char(','));
        const QStringList values = items ? *items : m.captured(3).split(QLatin1Char(','));
        for (qsizetype i = 0; i < columns.size() && i < values.size(); ++i) {
            const QString parameter = parameterName(values.at(i));
            const QString column = columns.at(i).trimmed();
            if (!parameter.isEmpty())
                written.columnOfParameter[parameter] = {column, ColumnWidths::key(written.table, column)};
        }
    } else if (const QRegularExpressionMatch u = update.match(statement); u.hasMatch()) {
        written.table = u.captured(1);
        for (const QString& piece : u.captured(2).split(QLatin1Char(','))) {
            const QRegularExpressionMatch a = assignment.match(piece);
            if (a.hasMatch())
                written.columnOfParameter[parameterName(a.captured(2))] = {
                    a.captured(1), ColumnWidths::key(written.table, a.captured(1))};
        }
    }
    return written;
}

} // namespace velmora
