/*
 * Draws the stored pads of one pattern into an SVG file. The --svg pair is taken out first,
 * because storedPadsOf accepts nothing but the UID.
 */
#include "catalog/CatalogError.h"
#include "catalog/StoredPads.h"
#include "search/FootprintSvg.h"
#include "tools/Commands.h"

namespace velmora::cli {

int drawPattern(Context& context, const QStringList& args)
{
    static const char usage[] = "usage: velmora-catalog [--alias NAME] draw-pattern PATTERN-UID --svg FILE";
    QStringList rest = args;
    const qsizetype svgAt = rest.indexOf(QStringLiteral("--svg"));
    if (svgAt < 0 || svgAt + 1 >= rest.size() || rest.at(svgAt + 1).isEmpty())
        throw UsageError{QStringLiteral("draw-pattern needs --svg FILE\n%1").arg(QLatin1String(usage))};
    const QString file = rest.at(svgAt + 1);
    // "12 --svg a.svg" leaves "12", which the message below also uses as the UID.
    rest.remove(svgAt, 2);
    const PatternDrawing drawing = storedPadsOf(context, rest, drawPatternCommand, usage);
    // A pattern can have its pads kept and still have none.
    if (drawing.geometry.pads.empty())
        throw Error(QStringLiteral("The pattern %1 (UID %2) has no pad to draw").arg(drawing.name, rest.front()));
    writeFootprintSvg(drawing.geometry, drawing.name, file);
    return 0;
}

} // namespace velmora::cli
