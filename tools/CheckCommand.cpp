/*
 * Runs the check command: it settles the output format, opens the catalog under the context's
 * alias, and prints each finding as one row of kind, library, name and detail.
 */
#include "catalog/Catalog.h"
#include "catalog/CatalogCheck.h"
#include "tools/Commands.h"
#include "tools/RowOutput.h"

namespace velmora::cli {

int check(Context& context, const QStringList& args)
{
    static const char usage[] = "usage: velmora-catalog [--alias NAME] check [--format tsv|csv|json]";
    QStringList rest = args;
    const OutputFormat format = takeFormat(rest, usage);
    // Only the format option is accepted; anything left over is refused before the catalog is
    // opened.
    if (!rest.isEmpty())
        throw UsageError{QStringLiteral("unknown argument \"%1\"\n%2").arg(rest.front(), QLatin1String(usage))};
    auto catalog = Catalog::openAlias(context.alias);
    const std::vector<Finding> findings = checkCatalog(*catalog);

    RowOutput output(context.out, format, {"kind", "library", "name", "detail"});
    for (const Finding& f : findings)
        output.row({f.kind, f.library, f.name, f.detail});
    output.finish();
    return findings.empty() ? 0 : foundSomething;
}

} // namespace velmora::cli
