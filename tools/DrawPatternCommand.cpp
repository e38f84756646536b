#include "catalog/Catalog.h"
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
    rest.remove(svgAt, 2);
    bool number = false;
    const int uid = rest.size() == 1 ? rest.front().toInt(&number) : 0;
    if (!number || uid <= 0)
        throw UsageError{QStringLiteral("draw-pattern takes one pattern UID\n%1").arg(QLatin1String(usage))};
    auto catalog = Catalog::openAlias(context.alias);
    const PatternDrawing drawing = patternDrawing(*catalog, uid);
    switch (drawing.kind) {
    case PatternDrawing::Kind::NoPattern:
        throw Error(QStringLiteral("The catalog holds no pattern of UID %1").arg(uid));
    case PatternDrawing::Kind::Placeholder:
        throw Error(QStringLiteral("The pattern %1 of UID %2 is a placeholder of no library: it has no pads to draw")
                        .arg(drawing.name)
                        .arg(uid));
    case PatternDrawing::Kind::NotKept:
        throw Error(QStringLiteral("The pads of pattern %1 (UID %2) are not in the catalog: it was imported before "
                                   "they were kept; import its library again")
                        .arg(drawing.name)
                        .arg(uid));
    case PatternDrawing::Kind::Pads:
        break;
    }
    if (drawing.geometry.pads.empty())
        throw Error(QStringLiteral("The pattern %1 (UID %2) has no pad to draw").arg(drawing.name).arg(uid));
    writeFootprintSvg(drawing.geometry, drawing.name, file);
    return 0;
}

} // namespace velmora::cli
