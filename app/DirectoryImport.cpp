/*
 * Pairs library files with their ASCII exports by name and walks a whole folder of such pairs. The
 * walk itself imports nothing: it lists and sorts the names, then for each one fills the boxes and
 * calls the caller's hooks to skip, import or report it. Results gather in a summary that is
 * returned at the end. The hooks for the two boxes and the import are called without a test, so
 * the caller must set them; the others may be left empty.
 */
#include "app/DirectoryImport.h"

#include "catalog/CatalogError.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <exception>
#include <optional>

namespace velmora {

QString directoryPart(const QString& path)
{
    const qsizetype last = path.lastIndexOf(QLatin1Char('/'));
    if (last < 0)
        return QString();
    // "/parts/a.lib" gives "/parts", while "/a.lib" gives "/" and "x//a.lib" gives "x//".
    if (last >= 1 && path.at(last - 1) != QLatin1Char('/'))
        return path.left(last);
    return path.left(last + 1);
}

bool nameExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

bool filePairExists(const QString& libraryPath, const QString& exportPath)
{
    return filePairProblem(libraryPath, exportPath).isEmpty();
}

namespace {

QString nameProblem(const QString& what, const QString& path)
{
    if (path.isEmpty())
        return QStringLiteral("No %1 was named").arg(what);
    // Asked before existence, because nameExists() is false for a folder too and the message would
    // then call it missing.
    if (QFileInfo(path).isDir())
        return QStringLiteral("The %1 \"%2\" is a folder").arg(what, path);
    if (!nameExists(path))
        return QStringLiteral("The %1 \"%2\" does not exist").arg(what, path);
    return QString();
}

} // namespace

QString exportBesideLibrary(const QString& libraryPath)
{
    const QFileInfo library(libraryPath);
    // Only the last suffix is replaced, so "a.b.lib" leads to "a.b.asc".
    return QDir(library.path()).filePath(library.completeBaseName() + QStringLiteral(".asc"));
}

QString filePairProblem(const QString& libraryPath, const QString& exportPath)
{
    QString problem = nameProblem(QStringLiteral("library file"), libraryPath);
    if (problem.isEmpty())
        problem = nameProblem(QStringLiteral("export"), exportPath);
    return problem;
}

namespace {

QString exportNameOf(const QString& libraryName)
{
    const qsizetype point = libraryName.lastIndexOf(QLatin1Char('.'));
    return (point < 0 ? libraryName : libraryName.left(point)) + QStringLiteral(".asc");
}

} // namespace

namespace {

// Runs one import; nothing when it succeeded, else its error's message.
std::optional<QString> importedOrWhyNot(const DirectoryImportHooks& hooks, const QString& exportPath,
                                        const QString& libraryPath)
{
    try {
        hooks.import(exportPath, libraryPath);
        return std::nullopt;
    } catch (const Error& e) {
        // This type comes first for its own message text. Something thrown that is neither this
        // nor a std::exception passes through and ends the walk.
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    }
}

} // namespace

DirectoryImportSummary importDirectory(ImportKind kind, const QString& libraryDirectory,
                                       const QString& exportDirectory, const DirectoryImportHooks& hooks)
{
    DirectoryImportSummary summary;
    // The listing names "<directory>/*.lib"; an empty directory part therefore lists the root.
    QDir dir(libraryDirectory + QLatin1Char('/'));
    dir.setNameFilters({kind == ImportKind::Patterns ? QStringLiteral("*.lib") : QStringLiteral("*.eli")});
    // Folders are listed too and dropped below, so a folder whose name matches still counts as a
    // match for `listed`.
    dir.setFilter(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    dir.setSorting(QDir::Unsorted);  // sorted below, by the names alone
    const QFileInfoList entries = dir.entryInfoList();
    if (entries.isEmpty())
        return summary;
    summary.listed = true;

    QStringList names;
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (entry.isDir())
            continue;
        if (kind == ImportKind::Components && name.contains(QLatin1Char('~')))
            continue;
        names << name;
    }
    // Code-point order: the same on every machine and under every locale.
    std::sort(names.begin(), names.end());

    int number = 0;
    for (const QString& name : names) {
        const QString libraryPath = libraryDirectory + QLatin1Char('/') + name;
        const QString exportPath = exportDirectory + QLatin1Char('/') + exportNameOf(name);
        ++number;
        if (hooks.starting)
            hooks.starting(number, int(names.size()), libraryPath);
        hooks.setLibraryPath(libraryPath);
        hooks.setExportPath(exportPath);
        // The hook is asked only about an export that exists; a missing one falls through to the
        // last branch.
        if (nameExists(exportPath) && hooks.unchanged && hooks.unchanged(exportPath, libraryPath)) {
            ++summary.unchanged;
            if (hooks.passedOverUnchanged)
                hooks.passedOverUnchanged(libraryPath);
        } else if (nameExists(exportPath)) {
            // Without a `failed` hook the exception leaves this function, and the caller gets no
            // summary.
            if (!hooks.failed) {
                hooks.import(exportPath, libraryPath);
                ++summary.imported;
            } else if (const std::optional<QString> message = importedOrWhyNot(hooks, exportPath, libraryPath); !message) {
                ++summary.imported;
            } else {
                summary.failed.push_back({libraryPath, *message});
                if (!hooks.failed(libraryPath, *message)) {
                    // True only if libraries remain: a stop at number 3 of 5 sets it, a stop at
                    // number 5 of 5 does not.
                    summary.stopped = number < names.size();
                    break;
                }
            }
        } else {
            ++summary.withoutExport;
            summary.missingExport.push_back({libraryPath, QStringLiteral("no export %1").arg(exportPath)});
            if (hooks.passedOver)
                hooks.passedOver(libraryPath, exportPath);
        }
        // Also runs after a skipped library and after the last one, but not after a stop, which
        // leaves the loop above.
        if (hooks.letEventsThrough)
            hooks.letEventsThrough();
    }
    return summary;
}

} // namespace velmora
