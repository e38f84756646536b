#include "tools/Commands.h"

#include "catalog/Catalog.h"
#include "search/PatternFilter.h"
#include "tools/SearchOptions.h"


namespace velmora::cli {

namespace {

const SearchOptions options("search-patterns",
                            "usage: velmora-catalog [--alias NAME] search-patterns [--pads N] [--type smd|th] "
                            "[--min-pitch X] [--name TEXT] [--order KEY] [--format tsv|csv|json]");

PatternSearchControls parse(const QStringList& args)
{
    PatternSearchControls controls;
    options.read(args, [&](const QString& option, const QString& value) {
        if (option == QLatin1String("--pads")) {
            controls.padsRequired = true;
            controls.requiredPads = options.wholeNumber(option, value);
            // The page's pads box holds no negative count either.
            if (controls.requiredPads < 0)
                options.fail(QStringLiteral("--pads counts pads from 0, not \"%1\"").arg(value));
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
    QStringList rest = args;
    const OutputFormat format = takeFormat(rest, options.usage());
    PatternSearchControls controls = parse(rest);
    auto catalog = Catalog::openAlias(context.alias);
    controls.nameWidth = catalog->declaredWidth(QStringLiteral("Patterns"), QStringLiteral("PatternName"));

    printSearch(context, format, *catalog, patternResultFields(), {}, patternStatement(controls),
                patternCountStatement(controls));
    return 0;
}

} // namespace velmora::cli
