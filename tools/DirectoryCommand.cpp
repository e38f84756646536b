/*
 * Imports the libraries of a folder from their export files and reports on each one and on the
 * whole. The arguments and both folders are checked before the catalog is opened; then the walk
 * over the files is left to velmora::importDirectory, which is given this command's work as hooks.
 * The hooks share the open catalog, the output streams and a running total of changes, which the
 * closing line prints.
 */
#include "app/DirectoryImport.h"
#include "catalog/CatalogError.h"
#include "catalog/Catalog.h"
#include "catalog/ImportRecord.h"
#include "import/ImportSummary.h"
#include "import/ComponentImport.h"
#include "import/PatternImport.h"
#include "tools/AbsolutePath.h"
#include "tools/Commands.h"

#include <QFileInfo>
#include <utility>

namespace velmora::cli {

int importDirectory(Context& context, const QStringList& given)
{
    QStringList args = given;
    // Both flags are taken out wherever they stand, even when repeated, so that the positions
    // checked below hold only the kind and the folders.
    const bool changedOnly = args.removeAll(QStringLiteral("--changed-only")) > 0;
    const bool keepGoing = args.removeAll(QStringLiteral("--keep-going")) > 0;
    const QString usage = QStringLiteral(
        "usage: velmora-catalog [--alias NAME] import-dir [--changed-only] [--keep-going] patterns|components LIBRARY_DIR [EXPORT_DIR]");
    // Comes before the check of the kind, so that a mistyped option is named as an option and not
    // as a wrong kind.
    if (!args.isEmpty() && args.at(0).startsWith(QLatin1String("--")))
        throw UsageError{QStringLiteral("import-dir has no option \"%1\"\n%2").arg(args.at(0), usage)};
    // The message uses value(0), which gives an empty string for an empty list, where at(0) needs
    // an element.
    if (args.isEmpty() || (args.at(0) != QLatin1String("patterns") && args.at(0) != QLatin1String("components")))
        throw UsageError{QStringLiteral("import-dir takes patterns or components first, not \"%1\"\n%2")
                             .arg(args.value(0), usage)};
    // The kind is not counted in the message: "patterns A B C" has four arguments and reports 3
    // given.
    if (args.size() < 2 || args.size() > 3)
        throw UsageError{QStringLiteral("import-dir takes LIBRARY_DIR and at most EXPORT_DIR after %1; %2 given\n%3")
                             .arg(args.at(0))
                             .arg(args.size() - 1)
                             .arg(usage)};
    const bool patterns = args.at(0) == QLatin1String("patterns");
    const QString libraryDirectory = absolutePath(args.at(1));
    const QString exportDirectory = args.size() == 3 ? absolutePath(args.at(2)) : libraryDirectory;
    // A mistyped folder is no folder without libraries: the command did nothing it was asked.
    for (const auto& [folder, what] : {std::pair{libraryDirectory, "library"}, std::pair{exportDirectory, "export"}}) {
        const QFileInfo info(folder);
        if (!info.exists())
            throw FileError(QStringLiteral("The %1 folder %2 does not exist: nothing was imported")
                                .arg(QLatin1String(what), folder));
        if (!info.isDir())
            throw FileError(QStringLiteral("The %1 folder %2 is no folder: nothing was imported")
                                .arg(QLatin1String(what), folder));
    }
    auto catalog = Catalog::openAlias(context.alias);

    // Added up by the import hook, so it covers only libraries whose import returned; one that
    // throws adds nothing.
    ChangeCounts total;
    DirectoryImportHooks hooks;
    // The command has no path fields to update, so these two hooks do nothing.
    hooks.setLibraryPath = [](const QString&) {};
    hooks.setExportPath = [](const QString&) {};
    // This hook takes the export first and the library second, the reverse of passedOver below.
    // Both are strings, so the compiler would not notice a swap.
    hooks.import = [&](const QString& exportFile, const QString& libraryFile) {
        const ImportSummary summary = patterns ? ReadASCIIPatterns(*catalog, exportFile, libraryFile)
                                               : ReadASCIIComponents(*catalog, exportFile, libraryFile);
        reportImport(context, summary, patterns ? "patterns" : "components", libraryFile);
        total += summary.changes;
    };
    if (changedOnly) {
        const char* kind = patterns ? patternKind : componentKind;
        // `kind` is captured by value because it ends with this block, while the hook is called
        // later; the catalog outlives the call and can be held by reference.
        hooks.unchanged = [&, kind](const QString& exportFile, const QString& libraryFile) {
            return exportUnchanged(*catalog, kind, libraryFile, exportFile);
        };
        hooks.passedOverUnchanged = [&](const QString& libraryFile) {
            context.out << "passed over " << libraryFile << ": its export is unchanged since its last import" << Qt::endl;
        };
    }
    hooks.passedOver = [&](const QString& libraryFile, const QString& exportFile) {
        context.out << "passed over " << libraryFile << ": no export " << exportFile << Qt::endl;
    };
    // Declared outside the condition because the failed hook keeps a reference to it and the
    // closing list writes to it too.
    QTextStream err(stderr);
    if (keepGoing)
        hooks.failed = [&](const QString& libraryFile, const QString& message) {
            err << "velmora-catalog: import-dir: " << libraryFile << " failed: " << message << Qt::endl;
            return true;
        };

    // Qualified to name the function of the outer namespace, not this command of the same name.
    const DirectoryImportSummary summary = velmora::importDirectory(
        patterns ? ImportKind::Patterns : ImportKind::Components, libraryDirectory, exportDirectory, hooks);
    if (!summary.listed)
        context.out << "no " << (patterns ? "*.lib" : "*.eli") << " files in " << libraryDirectory << Qt::endl;
    else
        context.out << "imported " << summary.imported << " libraries, passed over " << summary.withoutExport
                    << " without an export"
                    << (changedOnly ? QStringLiteral(" and %1 unchanged").arg(summary.unchanged) : QString()) << ": "
                    << describeChanges(total) << Qt::endl;
    // Libraries passed over, or a folder with none, still count as success.
    if (summary.failed.empty())
        return 0;
    // Flushed so that the summary comes before the list of failures when both streams go to one
    // terminal.
    context.out.flush();
    err << "velmora-catalog: import-dir: " << summary.failed.size() << " of the libraries failed:" << Qt::endl;
    for (const DirectoryImportProblem& problem : summary.failed)
        err << "  " << problem.libraryPath << ": " << problem.message << Qt::endl;
    return 1;
}

} // namespace velmora::cli
