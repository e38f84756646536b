/*
 * Fetches the stored pads of one pattern and prints them as a table. storedPadsOf also serves
 * draw-pattern: it checks the UID, opens the catalog and turns each kind of drawing without kept
 * pads into an error, so its callers handle only the pads themselves.
 */
#include "catalog/Catalog.h"
#include "catalog/CatalogError.h"
#include "catalog/StoredPads.h"
#include "tools/Commands.h"
#include "tools/RowOutput.h"

namespace velmora::cli {

PatternDrawing storedPadsOf(Context& context, const QStringList& args, const char* command, const char* usage)
{
    bool number = false;
    // With no argument or several, toInt is not called and `number` stays false, so a wrong count
    // and a wrong value end in the same usage error.
    const int uid = args.size() == 1 ? args.front().toInt(&number) : 0;
    if (!number || uid <= 0)
        throw UsageError{
            QStringLiteral("%1 takes one pattern UID\n%2").arg(QLatin1String(command), QLatin1String(usage))};
    auto catalog = Catalog::openAlias(context.alias);
    PatternDrawing drawing = patternDrawing(*catalog, uid);
    switch (drawing.kind) {
    case PatternDrawing::Kind::NoPattern:
        throw Error(QStringLiteral("The catalog holds no pattern of UID %1").arg(uid));
    case PatternDrawing::Kind::Placeholder:
        throw Error(QStringLiteral("The pattern %1 of UID %2 is a placeholder of no library: it has no pads")
                        .arg(drawing.name)
                        .arg(uid));
    case PatternDrawing::Kind::NotKept:
        throw Error(QStringLiteral("The pads of pattern %1 (UID %2) are not in the catalog: it was imported before "
                                   "they were kept; import its library again")
                        .arg(drawing.name)
                        .arg(uid));
    // The one kind that returns to the caller; its list of pads may still be empty.
    case PatternDrawing::Kind::Pads:
        break;
    }
    return drawing;
}

int pads(Context& context, const QStringList& args)
{
    static const char usage[] = "usage: velmora-catalog [--alias NAME] pads PATTERN-UID [--format tsv|csv|json]";
    QStringList rest = args;
    // Takes --format out of the copy first, as storedPadsOf accepts a single argument.
    const OutputFormat format = takeFormat(rest, usage);
    const PatternDrawing drawing = storedPadsOf(context, rest, "pads", usage);
    // Millimetres as the export gives them; a round pad's height is its width.
    RowOutput output(context.out, format, {"Number", "X", "Y", "Shape", "Width", "Height"});
    // The values follow the order of the headings above. A pattern without pads gives a table
    // without rows, where draw-pattern refuses it.
    for (const Pad& pad : drawing.geometry.pads)
        output.row({pad.number, millimetres(pad.x), millimetres(pad.y), pad.shape, millimetres(pad.width),
                    millimetres(pad.height)});
    output.finish();
    return 0;
}

} // namespace velmora::cli
