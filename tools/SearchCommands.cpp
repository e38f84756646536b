/*
 * Runs the search-patterns command from its arguments to the printed rows. The arguments are used
 * up in stages, first help, then the format, then the filters, and the catalog is opened only once
 * they have all been accepted. The filters gather in one PatternSearchControls, from which
 * patternStatement makes the query that printSearch runs and prints. A value that does not fit
 * leaves as the UsageError thrown by SearchOptions::fail.
 */
#include "tools/Commands.h"

#include "catalog/Catalog.h"
#include "search/PatternFilter.h"
#include "tools/SearchOptions.h"


namespace velmora::cli {

namespace {

const SearchOptions options("search-patterns",
                            "usage: velmora-catalog [--alias NAME] search-patterns [--pads N] [--type smd|th] "
                            "[--min-pitch X] [--name TEXT] [--order KEY] [--format tsv|csv|json] [--help]");

// Starts from default controls, so an option that is not given leaves its default in place. A
// repeated option overwrites the earlier value.
PatternSearchControls parse(const QStringList& args)
{
    PatternSearchControls controls;
    options.read(args, [&](const QString& option, const QString& value) {
        if (option == QLatin1String("--pads")) {
            // The flag tells --pads 0, a filter for patterns without pads, from no --pads at all.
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
            // The keys must run from 0 without gaps, because sortKey accepts a number by comparing
            // it with the length of this list.
            controls.sortKey = options.sortKey(
                value, {{"hash", 0}, {"name", 1}, {"pads", 2}, {"pitch", 3}, {"type", 4}, {"uid", 5}});
        } else {
            // Makes read fail with the unknown option's name.
            return false;
        }
        return true;
    });
    return controls;
}

} // namespace

const char help[] =
    "List the patterns the pattern search page shows for these filters: a header, one line per\n"
    "pattern, then count<TAB>N.\n"
    "  --pads N          only patterns of exactly N pads\n"
    "  --type smd|th     only surface-mount or through-hole patterns\n"
    "  --min-pitch X     only patterns of a pitch of at least X inches (0 to 999.999)\n"
    "  --name TEXT       only patterns whose name holds TEXT, in any case\n"
    "  --order KEY       hash, name, pads, pitch, type or uid (the default), or 0 to 5\n"
    "  --format F        tsv (the default), csv or json; pitch shows three decimals, as on\n"
    "                    the page, except in json, which keeps it whole\n"
    "  --help            print these options and read nothing\n";

int searchPatterns(Context& context, const QStringList& args)
{
    if (options.printedHelp(args, context.out, help))
        return 0;
    // A copy, because takeFormat changes the list. --format must be gone before parse, which does
    // not know it and would refuse it.
    QStringList rest = args;
    const OutputFormat format = takeFormat(rest, options.usage());
    PatternSearchControls controls = parse(rest);
    auto catalog = Catalog::openAlias(context.alias);
    // The width comes from the catalog, so it can be set only after opening and must be set before
    // patternStatement reads the controls.
    controls.nameWidth = catalog->declaredWidth(QStringLiteral("Patterns"), QStringLiteral("PatternName"));

    const QStringList columns = patternResultFields();
    // Were the column absent, this would be -1, which matches no column, and values would pass
    // unchanged.
    const qsizetype pitch = columns.indexOf(QStringLiteral("PitchInches"));
    printSearch(context, format, *catalog, columns, {}, patternStatement(controls), {},
                [&](qsizetype column, const QVariant& value) -> QVariant {
                    // The page's three decimals; json keeps the stored value whole.
                    if (column != pitch || format == OutputFormat::Json || value.isNull())
                        return value;
                    // A pitch of 0.05 becomes "0.050". The null test above matters here, since a
                    // null would convert to 0 and print as "0.000".
                    return QString::number(value.toDouble(), 'f', 3);
                });
    return 0;
}

} // namespace velmora::cli
