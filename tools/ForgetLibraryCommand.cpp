/*
 * Removes one library of the given kind from the catalog and prints what went with it. takeKind
 * must run first, since it leaves only the LIBRARY argument to be counted.
 */
#include "catalog/Catalog.h"
#include "catalog/ForgetLibrary.h"
#include "tools/AbsolutePath.h"
#include "tools/Commands.h"

namespace velmora::cli {

int forgetLibrary(Context& context, const QStringList& args)
{
    static const char usage[] = "usage: velmora-catalog [--alias NAME] forget-library --kind patterns|components LIBRARY";
    QStringList rest = args;
    const QString kind = takeKind(rest, usage);
    if (kind.isEmpty())
        throw UsageError{QStringLiteral("forget-library needs --kind patterns or --kind components\n%1").arg(QLatin1String(usage))};
    if (rest.size() != 1)
        throw UsageError{QStringLiteral("forget-library takes one LIBRARY (its UID or its file); %1 given\n%2")
                             .arg(rest.size())
                             .arg(QLatin1String(usage))};
    auto catalog = Catalog::openAlias(context.alias);
    // The argument is passed both as typed and as an absolute path, because it may be a UID or a
    // file.
    const ForgottenLibrary f = velmora::forgetLibrary(*catalog, kind, rest.front(), absolutePath(rest.front()));
    // Dropping the last letter gives the singular: "patterns" becomes "pattern".
    context.out << "forgot " << kind.chopped(1) << " library " << f.fileName << " (UID " << f.uid << ") with its "
                << f.rowsRemoved << ' ' << kind;
    if (kind == QLatin1String("patterns"))
        context.out << "; " << f.componentsReresolved << " components that named them re-resolved";
    context.out << Qt::endl;
    return 0;
}

} // namespace velmora::cli
