/*
 * Prints one row per library the catalog lists, with the figures of its last import where there is
 * one. The format and kind options are taken out of a copy of the arguments first, so whatever
 * remains is an error. Values a library lacks become typed null variants, which RowOutput prints
 * as empty cells or JSON nulls. takeKind also serves the forget-library command.
 */
#include "catalog/Catalog.h"
#include "catalog/LibraryList.h"
#include "tools/Commands.h"
#include "tools/RowOutput.h"

namespace velmora::cli {

namespace {

const char librariesUsage[] =
    "usage: velmora-catalog [--alias NAME] libraries [--kind patterns|components] [--format tsv|csv|json]";

// Turns an empty string into a null variant, so JSON shows null instead of "".
QVariant textOrNull(const QString& text)
{
    return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}

// Reads one change count, picked by member pointer. Without an import record, or with one that
// holds no changes, the result is null and not 0, so "not known" stays distinct from "nothing
// changed".
QVariant count(const LibraryEntry& e, int ChangeCounts::*field)
{
    if (!e.lastImport || !e.lastImport->hasChanges)
        return QVariant(QMetaType::fromType<int>());
    return e.lastImport->changes.*field;
}

} // namespace

QString takeKind(QStringList& args, const char* usage)
{
    // Only the first --kind is taken. A second one stays in args, where both callers reject it as
    // a surplus argument.
    const qsizetype at = args.indexOf(QStringLiteral("--kind"));
    if (at < 0)
        return QString();
    // A --kind at the very end gives an empty string, which fails the test below; an empty result
    // therefore means only that the option was absent.
    const QString kind = at + 1 < args.size() ? args.at(at + 1) : QString();
    if (kind != QLatin1String(patternKind) && kind != QLatin1String(componentKind))
        throw UsageError{QStringLiteral("--kind is patterns or components\n%1").arg(QLatin1String(usage))};
    args.remove(at, 2);
    return kind;
}

int libraries(Context& context, const QStringList& args)
{
    QStringList rest = args;
    const OutputFormat format = takeFormat(rest, librariesUsage);
    const QString kind = takeKind(rest, librariesUsage);
    if (!rest.isEmpty())
        throw UsageError{QStringLiteral("unknown argument \"%1\"\n%2").arg(rest.front(), QLatin1String(librariesUsage))};
    auto catalog = Catalog::openAlias(context.alias);

    RowOutput output(context.out, format,
                     {"Kind", "UID", "FileName", "Name", "Hint", "Rows", "Started", "Ended", "Outcome", "Added", "Removed",
                      "Changed", "Unchanged", "ExportPath", "Message"});
    for (const LibraryEntry& e : listLibraries(*catalog, kind)) {
        // Points into the entry, which lives as long as this pass of the loop.
        const ImportRecord* r = e.lastImport ? &*e.lastImport : nullptr;
        output.row({e.kind, e.uid, e.fileName, textOrNull(e.name), textOrNull(e.hint), e.rowsHeld,
                    textOrNull(r ? r->startedAt : QString()), textOrNull(r ? r->endedAt : QString()),
                    textOrNull(r ? outcomeName(r->outcome) : QString()), count(e, &ChangeCounts::added),
                    count(e, &ChangeCounts::removed), count(e, &ChangeCounts::changed),
                    count(e, &ChangeCounts::unchanged), textOrNull(r ? r->exportPath : QString()),
                    textOrNull(r ? r->message : QString())});
    }
    output.finish();
    return 0;
}

} // namespace velmora::cli
