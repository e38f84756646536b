/*
 * Runs one component search from the command line and prints the rows it finds. The search
 * controls are filled in two steps: parse sets what the text of the options decides, then
 * searchComponents adds what needs an open catalog, namely the name width and the library's UID.
 * The finished controls become a statement, and a callback adds three looked-up texts to a result
 * row.
 */
#include "tools/Commands.h"

#include "catalog/Catalog.h"
#include "catalog/CatalogError.h"
#include "catalog/Statements.h"
#include "search/ComponentDetails.h"
#include "search/ComponentFilter.h"
#include "tools/AbsolutePath.h"
#include "tools/SearchOptions.h"

#include <QFileInfo>

namespace velmora::cli {

namespace {

const SearchOptions options("search-components",
                            "usage: velmora-catalog [--alias NAME] search-components [--type smd|th] [--min-pitch X] "
                            "[--name1 TEXT] [--name2 TEXT] [--library UID|FILE] [--pattern NAME|UID] [--order KEY] "
                            "[--format tsv|csv|json] [--help]");

// A LibraryUID, or the path of a library file as the catalog holds it.
int libraryUID(Catalog& catalog, const QString& value)
{
    // A whole number is taken as a UID and returned without a look in the catalog, so "12" is
    // library 12 while "./12" is a file.
    bool number = false;
    const int uid = value.toInt(&number);
    if (number)
        return uid;
    Statement& q = catalog.statement(sql::qComponentLibraryOfFile);
    // A catalog of an earlier version may hold a path as it was typed; the tool now
    // stores them absolute.
    for (const QString& path : {value, absolutePath(value)}) {
        // Both paths share one statement, so the result of the first is closed before the second
        // is bound. The path as typed goes first and wins if both are stored.
        q.close();
        q.bind(QStringLiteral("FileName"), path).open();
        const bool found = q.next();
        // Read before the close below, which ends the result the row belongs to.
        const int stored = found ? q.value(0).toInt() : 0;
        q.close();
        if (found)
            return stored;
    }
    throw Error(QStringLiteral("The catalog holds no component library \"%1\"").arg(value));
}

// `library` receives the raw --library text and keeps its value when the option is absent. The
// caller turns it into a UID, since a file can only be resolved against an open catalog.
ComponentSearchControls parse(const QStringList& args, QString& library)
{
    ComponentSearchControls controls;
    options.read(args, [&](const QString& option, const QString& value) {
        if (option == QLatin1String("--type")) {
            controls.patternTypeIndex = options.patternTypeIndex(value);
        } else if (option == QLatin1String("--min-pitch")) {
            controls.minimumPitch = options.inches(value);
        } else if (option == QLatin1String("--name1")) {
            controls.nameSearch1 = value;
        } else if (option == QLatin1String("--name2")) {
            controls.nameSearch2 = value;
        } else if (option == QLatin1String("--library")) {
            controls.onlyThisLibrary = true;
            library = value;
        } else if (option == QLatin1String("--pattern")) {
            // Only a positive number counts as a UID: "12" sets patternUID to 12, while "0", "-3"
            // and "SO8" are searched as names.
            bool number = false;
            const int uid = value.toInt(&number);
            if (number && uid > 0)
                controls.patternUID = uid;
            else
                controls.patternName = value;
        } else if (option == QLatin1String("--order")) {
            controls.sortKey = options.sortKey(value, {{"hash", 0}, {"name", 1}, {"uid", 2}});
        } else {
            // Reports an option this command does not have; the branches above fall through to
            // true.
            return false;
        }
        return true;
    });
    return controls;
}

} // namespace

const char help[] =
    "List the components the component search page shows for these filters: a header, one\n"
    "line per component with its pattern's name, manufacturer and datasheet, then count<TAB>N.\n"
    "  --type smd|th     only components of surface-mount or through-hole patterns\n"
    "  --min-pitch X     only components of a pitch of at least X inches (0 to 999.999)\n"
    "  --name1 TEXT      only components whose name holds TEXT, in any case\n"
    "  --name2 TEXT      ... and TEXT after the first piece\n"
    "  --library L       only the library of UID L, or of the library file L\n"
    "  --pattern P       only the components that name the pattern of UID P, or of name P\n"
    "  --order KEY       hash, name or uid (the default), or 0 to 2\n"
    "  --format F        tsv (the default), csv or json\n"
    "  --help            print these options and read nothing\n";

int searchComponents(Context& context, const QStringList& args)
{
    // Help comes before everything else, so it works without a catalog.
    if (options.printedHelp(args, context.out, help))
        return 0;
    QString library;
    // takeFormat removes --format from this copy, so parse does not meet an option it would
    // reject.
    QStringList rest = args;
    const OutputFormat format = takeFormat(rest, options.usage());
    ComponentSearchControls controls = parse(rest, library);
    auto catalog = Catalog::openAlias(context.alias);
    controls.nameWidth = catalog->declaredWidth(QStringLiteral("Components"), QStringLiteral("ComponentName"));
    if (controls.onlyThisLibrary)
        controls.capturedLibraryUID = libraryUID(*catalog, library);

    // The UID columns are found by name, so their order may change, but the names must stay among
    // the result fields: indexOf gives -1 for a missing one.
    const QStringList columns = componentResultFields();
    const int patternUID = int(columns.indexOf(QStringLiteral("PatternUID")));
    const int manufacturerUID = int(columns.indexOf(QStringLiteral("ManufacturerUID")));
    const int dataSheetUID = int(columns.indexOf(QStringLiteral("DataSheetUID")));
    // On PostgreSQL the detail statements run on a connection of their own: it drops the
    // unread rows of a streamed result when another statement runs on the same connection.
    // SQLite reads both on one, in the result's snapshot; a second opening cost a fifth of
    // a search's whole run.
    std::unique_ptr<Catalog> ownConnection;
    if (catalog->engine() != Engine::SQLite)
        ownConnection = Catalog::openAlias(context.alias);
    // `details` refers to one of the two catalogs above, so both have to live until printSearch
    // returns.
    Catalog& details = ownConnection ? *ownConnection : *catalog;
    // The three headings and the three values the callback returns must stay in the same order.
    printSearch(context, format, *catalog, columns, {"XPatternName", "ManufacturerName", "DataSheetFileName"},
                componentStatement(controls), [&](const Statement& row) {
                    return QStringList{patternNameOf(details, row.value(patternUID).toInt()),
                                       manufacturerNameOf(details, row.value(manufacturerUID).toInt()),
                                       dataSheetFileNameOf(details, row.value(dataSheetUID).toInt())};
                });
    return 0;
}

} // namespace velmora::cli
