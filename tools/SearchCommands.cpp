#include "tools/Commands.h"

#include "catalog/Catalog.h"
#include "search/PatternFilter.h"
#include "tools/SearchOptions.h"


namespace velmora::cli {

namespace {

const SearchOptions options("search-patterns",
                            "usage: velmora-catalog [--alias NAME] search-patterns [--pads N] [--type smd|th] "
                            "[--min-pitch X] [--name TEXT] [--order KEY]");

PatternSearchControls parse(const QStringList& args)
{
    PatternSearchControls controls;
    options.read(args, [&](const QString& option, const QString& value) {
        if (option == QLatin1String("--pads")) {
            controls.padsRequired = true;
            controls.requiredPads = options.wholeNumber(option, value);
        } else if (option == QLatin1String("--type")) {
            controls.patternTypeIndex = options.patternTypeIndex(value);
        } else if (option == QLatin1String("--min-pitch")) {
            controls.minimumPitch = options.inches(value);
        } else if (option == QLatin1String("--name")) {
            controls.nameSearch = value;
        } else if (option == QLatin1String("--order")) {
            controls.sortKey = options.sortKey(value, 5, "0 (hash code), 1 (pattern), 2 (pads), 3 (pitch), 4 (type) or 5 (UID)");
        } else {
            return false;
        }
        return true;
    });
    return controls;
}

} // namespace

int searchPatterns(Context& context, const QStringList& args)
{
    const PatternSearchControls controls = parse(args);
    auto catalog = Catalog::openAlias(context.alias);

    // The engine may fold the names of the result's columns; the header keeps the catalog's.
    const QStringList columns = patternResultFields();
    context.out << columns.join(QLatin1Char('\t')) << '\n';

    // The rows and their count from one snapshot, whatever an import stores meanwhile.
    CatalogTransaction snapshot(*catalog, CatalogTransaction::Reading);
    const auto rows = catalog->select(patternStatement(controls));
    while (rows->next()) {
        QStringList line;
        for (qsizetype i = 0; i < columns.size(); ++i)
            line << cell(rows->value(int(i)));
        context.out << line.join(QLatin1Char('\t')) << '\n';
    }
    rows->close();
    context.out << countLine(*catalog, patternCountStatement(controls)) << Qt::endl;
    snapshot.commit();
    return 0;
}

} // namespace velmora::cli
