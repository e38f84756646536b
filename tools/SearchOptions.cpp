/*
 * Turns a search command's arguments into checked values and prints the rows its statement finds.
 * read hands each pair to the command's callback, which calls the converters here for the values
 * that need checking. Whatever does not fit goes through fail, which throws, so a converter
 * returns only values it has accepted. printSearch then streams the rows from the catalog to the
 * output one at a time.
 */
#include "tools/SearchOptions.h"

#include "catalog/Catalog.h"
#include "tools/Commands.h"

#include <QVariant>
#include <cmath>

namespace velmora::cli {

void SearchOptions::fail(const QString& why) const
{
    // The three texts are filled in by one arg call, so a "%1" typed by the user inside `why` is
    // printed as it stands.
    throw UsageError{QStringLiteral("velmora-catalog %1: %2\n%3").arg(QLatin1String(command_), why, QLatin1String(usage_))};
}

void SearchOptions::read(const QStringList& args,
                         const std::function<bool(const QString& option, const QString& value)>& take) const
{
    // Steps by pairs, so a value is never taken for an option: "--name --pads" searches for the
    // text "--pads".
    for (qsizetype i = 0; i < args.size(); i += 2) {
        const QString& option = args.at(i);
        if (i + 1 >= args.size())
            fail(QStringLiteral("%1 needs a value").arg(option));
        if (!take(option, args.at(i + 1)))
            fail(QStringLiteral("unknown option \"%1\"").arg(option));
    }
}

int SearchOptions::wholeNumber(const QString& option, const QString& value) const
{
    bool ok = false;
    // toInt also reports failure for a number beyond int, so 3000000000 is refused like "2.5".
    // Negative numbers pass; the caller sets any lower bound.
    const int number = value.toInt(&ok);
    if (!ok)
        fail(QStringLiteral("%1 takes a whole number, not \"%2\"").arg(option, value));
    return number;
}

// With the six names of search-patterns, "PADS" and "2" both give 2, while "6" fails with a
// message listing every choice.
int SearchOptions::sortKey(const QString& value, const QList<std::pair<const char*, int>>& names) const
{
    QStringList choices;
    for (const auto& [name, key] : names) {
        if (value.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return key;
        choices << QStringLiteral("%1 (%2)").arg(QLatin1String(name)).arg(key);
    }
    bool number = false;
    const int key = value.toInt(&number);
    if (number && key >= 0 && key < names.size())
        return key;
    // Taken off so that the message can put "or" before the last choice. This needs at least one
    // entry in `names`.
    const QString last = choices.takeLast();
    fail(QStringLiteral("--order is %1 or %2, not \"%3\"").arg(choices.join(QStringLiteral(", ")), last, value));
}

bool SearchOptions::printedHelp(const QStringList& args, QTextStream& out, const char* help) const
{
    // Looks through the whole list, because --help has no value and would break the pairs that
    // read expects.
    if (!args.contains(QLatin1String("--help")))
        return false;
    out << usage_ << "\n\n" << help;
    return true;
}

double SearchOptions::inches(const QString& value) const
{
    bool ok = false;
    const double number = value.toDouble(&ok);  // a point, whatever the locale
    // The range of the pages' pitch boxes; beyond it, and for infinities and NaN, the
    // statement would hold no number.
    constexpr double largest = 999.999;
    // The finiteness test is needed for NaN, which is neither below 0 nor above the limit and
    // would pass both comparisons.
    if (!ok || !std::isfinite(number) || number < 0 || number > largest)
        fail(QStringLiteral("--min-pitch takes inches from 0 to %1 such as 0.05, not \"%2\"").arg(largest).arg(value));
    return number;
}

// Case matters here, unlike in sortKey: "SMD" is refused.
int SearchOptions::patternTypeIndex(const QString& value) const
{
    if (value == QLatin1String("smd"))
        return 0;
    if (value == QLatin1String("th"))
        return 1;
    fail(QStringLiteral("--type is smd or th, not \"%1\"").arg(value));
}

void printSearch(Context& context, OutputFormat format, Catalog& catalog, const QStringList& columns, const QStringList& moreColumns,
                 const QString& statement, const std::function<QStringList(const Statement& row)>& moreCells,
                 const std::function<QVariant(qsizetype column, const QVariant& value)>& shown)
{
    // The engine may fold the names of the result's columns; the header keeps the catalog's.
    RowOutput output(context.out, format, columns + moreColumns);
    const auto rows = catalog.select(statement);
    while (rows->next()) {
        QVariantList line;
        // Values are fetched by position, so the statement must select its first columns in the
        // order of `columns`.
        for (qsizetype i = 0; i < columns.size(); ++i)
            line << (shown ? shown(i, rows->value(int(i))) : rows->value(int(i)));
        // These cells go in after the statement's own, matching the header, and do not pass
        // through `shown`.
        if (moreCells)
            for (const QString& cell : moreCells(*rows))
                line << cell;
        output.row(line);
    }
    rows->close();
    output.finish();
}

} // namespace velmora::cli
