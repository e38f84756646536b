#include "tools/Commands.h"

#include "app/DirectoryImport.h"
#include "catalog/Catalog.h"
#include "catalog/CatalogError.h"
#include "import/ComponentImport.h"
#include "import/ImportSummary.h"
#include "import/PatternImport.h"
#include "tools/AbsolutePath.h"

#include <QFileInfo>
#include <algorithm>

namespace velmora::cli {

namespace {

// The window's file-pair check, which keeps its read button disabled: an import of a
// mistyped name would otherwise empty the library before the export fails to open.
void checkFilePair(const QString& exportPath, const QString& libraryPath)
{
    const QString problem = filePairProblem(libraryPath, exportPath);
    if (!problem.isEmpty())
        throw FileError(problem + QStringLiteral(": nothing was imported"));
}

void expectCount(const QStringList& args, qsizetype count, const char* usage)
{
    if (args.size() == count)
        return;
    const QString command = QString::fromLatin1(usage).section(QLatin1Char(' '), 0, 0);
    QString why;
    if (const auto option = std::find_if(args.begin(), args.end(),
                                         [](const QString& a) { return a.startsWith(QLatin1String("--")); });
        option != args.end())
        why = QStringLiteral("%1 has no option \"%2\"").arg(command, *option);
    else if (count == 0)
        why = QStringLiteral("%1 takes no arguments; %2 given").arg(command).arg(args.size());
    else
        why = QStringLiteral("%1 takes %2 arguments (%3); %4 given")
                  .arg(command)
                  .arg(count)
                  .arg(QString::fromLatin1(usage).section(QLatin1Char(' '), 1))
                  .arg(args.size());
    throw UsageError{QStringLiteral("%1\nusage: velmora-catalog [--alias NAME] %2").arg(why, QLatin1String(usage))};
}

} // namespace

QString storedLine(const ImportSummary& summary, const char* rows, const QString& libraryPath)
{
    return QStringLiteral("stored %1 %2 for library %3 (UID %4): %5")
        .arg(summary.rowsStored)
        .arg(QLatin1String(rows), libraryPath)
        .arg(summary.libraryUID)
        .arg(describeChanges(summary.changes));
}

void reportImport(Context& context, const ImportSummary& summary, const char* rows, const QString& libraryPath)
{
    context.out << storedLine(summary, rows, libraryPath) << Qt::endl;
    if (!summary.readerWarning.isEmpty())
        context.err << "velmora-catalog: warning: " << summary.readerWarning << Qt::endl;
}

int init(Context& context, const QStringList& args)
{
    expectCount(args, 0, "init");
    ConnectionSettings settings = resolveAlias(context.alias);
    // init is the one command that may bring a new SQLite file into being, and it makes
    // the tables a catalog lacks, all of them or those an interrupted making left out.
    settings.createIfMissing = true;
    Catalog catalog(settings);
    const auto madeByAnother = [&] {
        context.out << "another program made the catalog tables for alias " << context.alias
                    << " while this one waited for it" << Qt::endl;
        return 0;
    };
    if (catalog.tablesMadeByAnother())
        return madeByAnother();
    if (!catalog.madeTables() && catalog.missingTables().isEmpty()) {
        // A catalog an earlier version made: it gains the indexes and stored columns this
        // version's searches read, which are not made as it is opened on a shared server,
        // where a large table's index takes a while to build.
        const QStringList added = catalog.completeSchema();
        if (added.isEmpty())
            catalog.createSchema();  // refused: nothing is missing
        context.out << "completed the catalog of alias " << context.alias << " with " << added.join(QStringLiteral(", "))
                    << Qt::endl;
        return 0;
    }
    if (!catalog.madeTables() && !catalog.createSchema())
        return madeByAnother();
    context.out << "created the catalog tables for alias " << context.alias << Qt::endl;
    return 0;
}

int importPatterns(Context& context, const QStringList& args)
{
    expectCount(args, 2, "import-patterns EXPORT LIBRARY");
    const QString exportPath = absolutePath(args.at(0));
    const QString libraryPath = absolutePath(args.at(1));
    checkFilePair(exportPath, libraryPath);
    auto catalog = Catalog::openAlias(context.alias);
    const ImportSummary summary = ReadASCIIPatterns(*catalog, exportPath, libraryPath);
    reportImport(context, summary, "patterns", libraryPath);
    return 0;
}

int importComponents(Context& context, const QStringList& args)
{
    expectCount(args, 2, "import-components EXPORT LIBRARY");
    const QString exportPath = absolutePath(args.at(0));
    const QString libraryPath = absolutePath(args.at(1));
    checkFilePair(exportPath, libraryPath);
    auto catalog = Catalog::openAlias(context.alias);
    const ImportSummary summary = ReadASCIIComponents(*catalog, exportPath, libraryPath);
    reportImport(context, summary, "components", libraryPath);
    return 0;
}

} // namespace velmora::cli
