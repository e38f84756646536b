#include "tools/Commands.h"

#include "catalog/Catalog.h"
#include "catalog/CatalogError.h"
#include "search/ComponentDetails.h"
#include "search/ComponentFilter.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace velmora::cli {

namespace {

const char usageText[] = "usage: velmora-catalog [--alias NAME] search-components [--type smd|th] [--min-pitch X] "
                         "[--name1 TEXT] [--name2 TEXT] [--library UID] [--order KEY]";

[[noreturn]] void usageError(const QString& why)
{
    throw UsageError{QStringLiteral("velmora-catalog search-components: %1\n%2").arg(why, QLatin1String(usageText))};
}

int wholeNumber(const QString& option, const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok)
        usageError(QStringLiteral("%1 takes a whole number, not \"%2\"").arg(option, text));
    return value;
}

ComponentSearchControls parse(const QStringList& args)
{
    ComponentSearchControls controls;
    for (qsizetype i = 0; i < args.size(); i += 2) {
        const QString& option = args.at(i);
        if (i + 1 >= args.size())
            usageError(QStringLiteral("%1 needs a value").arg(option));
        const QString& value = args.at(i + 1);
        if (option == QLatin1String("--type")) {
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
        } else if (option == QLatin1String("--name1")) {
            controls.nameSearch1 = value;
        } else if (option == QLatin1String("--name2")) {
            controls.nameSearch2 = value;
        } else if (option == QLatin1String("--library")) {
            controls.onlyThisLibrary = true;
            controls.capturedLibraryUID = wholeNumber(option, value);
        } else if (option == QLatin1String("--order")) {
            controls.sortKey = wholeNumber(option, value);
            if (controls.sortKey < 0 || controls.sortKey > 2)
                usageError(QStringLiteral("--order is 0 (hash code), 1 (component) or 2 (UID)"));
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

QString cell(const QVariant& value)
{
    return value.isNull() ? QString() : value.toString();
}

} // namespace

int searchComponents(Context& context, const QStringList& args)
{
    const ComponentSearchControls controls = parse(args);
    auto catalog = Catalog::openAlias(context.alias);

    // The engine may fold the names of the result's columns; the header keeps the catalog's.
    const QStringList columns = componentResultFields();
    context.out << columns.join(QLatin1Char('\t')) << "\tXPatternName\tManufacturerName\tDataSheetFileName\n";

    const int patternUID = int(columns.indexOf(QStringLiteral("PatternUID")));
    const int manufacturerUID = int(columns.indexOf(QStringLiteral("ManufacturerUID")));
    const int dataSheetUID = int(columns.indexOf(QStringLiteral("DataSheetUID")));
    // The detail statements run on a connection of their own: PostgreSQL drops the unread
    // rows of a streamed result when another statement runs on the same connection.
    auto details = Catalog::openAlias(context.alias);
    QSqlQuery rows = openSearch(*catalog, componentStatement(controls));
    while (rows.next()) {
        QStringList line;
        for (qsizetype i = 0; i < columns.size(); ++i)
            line << cell(rows.value(int(i)));
        line << patternNameOf(*details, rows.value(patternUID).toInt())
             << openManufacturer(*details, rows.value(manufacturerUID).toInt())
             << openDataSheet(*details, rows.value(dataSheetUID).toInt());
        context.out << line.join(QLatin1Char('\t')) << '\n';
    }
    QSqlQuery count = openSearch(*catalog, componentCountStatement(controls));
    context.out << "count\t" << (count.next() ? count.value(0).toLongLong() : 0) << Qt::endl;
    return 0;
}

} // namespace velmora::cli
