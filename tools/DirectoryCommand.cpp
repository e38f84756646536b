#include "app/DirectoryImport.h"
#include "catalog/Catalog.h"
#include "import/ComponentImport.h"
#include "import/PatternImport.h"
#include "tools/Commands.h"

namespace velmora::cli {

int importDirectory(Context& context, const QStringList& args)
{
    if (args.size() < 2 || args.size() > 3
        || (args.at(0) != QLatin1String("patterns") && args.at(0) != QLatin1String("components")))
        throw UsageError{QStringLiteral(
            "usage: velmora-catalog [--alias NAME] import-dir patterns|components LIBRARY_DIR [EXPORT_DIR]")};
    const bool patterns = args.at(0) == QLatin1String("patterns");
    const QString libraryDirectory = args.at(1);
    const QString exportDirectory = args.size() == 3 ? args.at(2) : libraryDirectory;
    auto catalog = Catalog::openAlias(context.alias);

    DirectoryImportHooks hooks;
    hooks.setLibraryPath = [](const QString&) {};
    hooks.setExportPath = [](const QString&) {};
    hooks.import = [&](const QString& exportFile, const QString& libraryFile) {
        const ImportSummary summary = patterns ? ReadASCIIPatterns(*catalog, exportFile, libraryFile)
                                               : ReadASCIIComponents(*catalog, exportFile, libraryFile);
        context.out << "stored " << summary.rowsStored << (patterns ? " patterns" : " components")
                    << " for library " << libraryFile << " (UID " << summary.libraryUID << ")" << Qt::endl;
    };
    hooks.passedOver = [&](const QString& libraryFile, const QString& exportFile) {
        context.out << "passed over " << libraryFile << ": no export " << exportFile << Qt::endl;
    };

    const DirectoryImportSummary summary = velmora::importDirectory(
        patterns ? ImportKind::Patterns : ImportKind::Components, libraryDirectory, exportDirectory, hooks);
    if (!summary.listed)
        context.out << "no " << (patterns ? "*.lib" : "*.eli") << " files in " << libraryDirectory << Qt::endl;
    else
        context.out << "imported " << summary.imported << " libraries, passed over " << summary.withoutExport
                    << " without an export" << Qt::endl;
    return 0;
}

} // namespace velmora::cli
