#include "tools/Commands.h"

#include "catalog/Catalog.h"
#include "catalog/CatalogError.h"
#include "search/PatternFilter.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace velmora::cli {

namespace {

const char usageText[] = "usage: velmora-catalog [--alias NAME] search-patterns [--pads N] [--type smd|th] "
                         "[--min-pitch X] [--name TEXT] [--order KEY]";

[[noreturn]] void usageError(const QString& why)
{
    throw UsageError{QStringLiteral("velmora-catalog search-patterns: %1\n%2").arg(why, QLatin1String(usageText))};
}

int wholeNumber(const QString& option, const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok)
        usageError(QStringLiteral("%1 takes a whole number, not \"%2\"").arg(option, text));
    return value;
}

PatternSearchControls parse(const QStringList& args)
{
    PatternSearchControls controls;
    for (qsizetype i = 0; i < args.size(); i += 2) {
        const QString& option = args.at(i);
        if (i + 1 >= args.size())
            usageError(QStringLiteral("%1 needs a value").arg(option));
        const QString& value = args.at(i + 1);
        if (option == QLatin1String("--pads")) {
            controls.padsRequired = true;
            controls.requiredPads = wholeNumber(option, value);
        } else if (option == QLatin1String("--type")) {
            if (value == QLatin1String("smd"))
                controls.patternTypeIndex = 0;
            else if (value == QLatin1String("th"))
                controls.patternTypeIndex = 1;
            else
                usageError(QStringLiteral("--type is smd or th, not \"%1\"").arg(value));
        } else if (option == QLatin1String("--min-pitch")) {
            bool ok = false;
            controls.minimumPitch = value.toDouble(&ok);  // a point, whatever the locale
            if (!ok)
                usageError(QStringLiteral("--min-pitch takes inches such as 0.05, not \"%1\"").arg(value));
        } else if (option == QLatin1String("--name")) {
            controls.nameSearch = value;
        } else if (option == QLatin1String("--order")) {
            controls.sortKey = wholeNumber(option, value);
            if (controls.sortKey < 0 || controls.sortKey > 5)
                usageError(QStringLiteral("--order is 0 (hash code), 1 (pattern), 2 (pads), 3 (pitch), 4 (type) or 5 (UID)"));
        } else {
            usageError(QStringLiteral("unknown option \"%1\"").arg(option));
        }
    }
    return controls;
}

QSqlQuery openSearch(Catalog& catalog, const QString& text)
{
    QSqlQuery query(catalog.database());
    query.setForwardOnly(true);
    if (!query.exec(catalog.dialect().translate(text)))
        throw CatalogError(engineMessage(query.lastError()));
    return query;
}

} // namespace

int searchPatterns(Context& context, const QStringList& args)
{
    const PatternSearchControls controls = parse(args);
    auto catalog = Catalog::openAlias(context.alias);

    // The engine may fold the names of the result's columns; the header keeps the catalog's.
    const QStringList columns{"VelmoraHint", "VelmoraName", "FileName",    "Hash", "Pads",
                              "PatternName", "PatternType", "PitchInches", "UID"};
    context.out << columns.join(QLatin1Char('\t')) << '\n';

    QSqlQuery rows = openSearch(*catalog, patternStatement(controls));
    while (rows.next()) {
        QStringList line;
        for (qsizetype i = 0; i < columns.size(); ++i) {
            const QVariant value = rows.value(int(i));
            line << (value.isNull() ? QString() : value.toString());
        }
        context.out << line.join(QLatin1Char('\t')) << '\n';
    }
    rows.finish();
    QSqlQuery count = openSearch(*catalog, patternCountStatement(controls));
    context.out << "count\t" << (count.next() ? count.value(0).toLongLong() : 0) << Qt::endl;
    return 0;
}

} // namespace velmora::cli
