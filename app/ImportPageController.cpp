#include "app/ImportPageController.h"

#include "app/BrowseDialog.h"
#include "app/ImportPage.h"
#include "app/ImportRunner.h"
#include "app/PathBox.h"
#include "catalog/Catalog.h"
#include "import/ComponentImport.h"
#include "import/PatternImport.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>

namespace velmora {

namespace {

// The progress line is painted at most this often while rows are being stored.
constexpr qint64 progressIntervalMs = 100;

} // namespace

ImportPageController::ImportPageController(ImportPage& page, Catalog& catalog, ImportRunner& runner)
    : QObject(&page), page_(page), catalog_(catalog), runner_(runner)
{
}

void ImportPageController::read()
{
    importPair(page_.exportBox()->text(), page_.libraryBox()->text(), QString());
}

ImportSummary ImportPageController::importPair(const QString& exportPath, const QString& libraryPath, const QString& prefix)
{
    ImportSummary summary;
    if (runner_.running())
        return summary;
    const ImportPageDesign& design = page_.design();
    const QString rows = QLatin1String(design.rowsName);
    int stored = 0;
    QElapsedTimer sincePaint;
    sincePaint.start();
    page_.showProgress(QStringLiteral("%1reading %2").arg(prefix, libraryPath));
    auto onRow = [&](int count) {
        stored = count;
        if (sincePaint.elapsed() >= progressIntervalMs) {
            page_.showProgress(QStringLiteral("%1reading %2: %3 %4 stored").arg(prefix, libraryPath, QString::number(count), rows));
            sincePaint.restart();
        }
    };
    try {
        runner_.run(
            [&](ImportObserver& observer) {
                summary = design.kind == ImportKind::Patterns
                              ? ReadASCIIPatterns(catalog_, exportPath, libraryPath, &observer)
                              : ReadASCIIComponents(catalog_, exportPath, libraryPath, &observer);
            },
            onRow);
    } catch (...) {
        page_.showProgress(QStringLiteral("%1%2: stopped after %3 %4 stored").arg(prefix, libraryPath, QString::number(stored), rows));
        throw;
    }
    page_.showProgress(QStringLiteral("%1%2: %3 %4 stored: %5%6")
                           .arg(prefix, libraryPath, QString::number(summary.rowsStored), rows, describeChanges(summary.changes),
                                summary.readerWarning.isEmpty() ? QString()
                                                                : QStringLiteral("; warning: ") + summary.readerWarning));
    return summary;
}

void ImportPageController::browseLibrary()
{
    const BrowseDesign& d = page_.design().library.dialog;
    writePathBox(page_.libraryBox(),
                 runBrowseDialog(page_.window(), QString::fromUtf8(d.title), QString::fromUtf8(d.description),
                                 QString::fromUtf8(d.extension), page_.libraryBox()->text()));
}

void ImportPageController::browseExport()
{
    const BrowseDesign& d = page_.design().exportFile.dialog;
    writePathBox(page_.exportBox(),
                 runBrowseDialog(page_.window(), QString::fromUtf8(d.title), QString::fromUtf8(d.description),
                                 QString::fromUtf8(d.extension), page_.exportBox()->text()));
}

void ImportPageController::validateFiles()
{
    page_.readButton()->setEnabled(filePairExists(page_.libraryBox()->text(), page_.exportBox()->text()));
}

void ImportPageController::readDirectory()
{
    // Events are let through between two library files; a second click on this button
    // there would walk the folder again inside the first walk.
    if (walking_ || runner_.running())
        return;
    const QScopedValueRollback walking(walking_, true);

    const QString exportDirectory = directoryPart(page_.exportBox()->text());
    const QString libraryDirectory = directoryPart(page_.libraryBox()->text());
    QString prefix;
    DirectoryImportHooks hooks;
    hooks.setLibraryPath = [&](const QString& path) { writePathBox(page_.libraryBox(), path); };
    hooks.setExportPath = [&](const QString& path) { writePathBox(page_.exportBox(), path); };
    hooks.starting = [&](int number, int total, const QString&) {
        prefix = QStringLiteral("library %1 of %2: ").arg(number).arg(total);
    };
    ChangeCounts total;
    int readInPart = 0;
    hooks.import = [&](const QString& exportPath, const QString& libraryPath) {
        const ImportSummary imported = importPair(exportPath, libraryPath, prefix);
        total += imported.changes;
        readInPart += !imported.readerWarning.isEmpty();
    };
    hooks.letEventsThrough = [] { QCoreApplication::processEvents(); };
    if (page_.changedOnlyBox()->isChecked()) {
        const char* kind = page_.design().kind == ImportKind::Patterns ? patternKind : componentKind;
        hooks.unchanged = [this, kind](const QString& exportPath, const QString& libraryPath) {
            return exportUnchanged(catalog_, kind, libraryPath, exportPath);
        };
    }
    const DirectoryImportSummary summary =
        importDirectory(page_.design().kind, libraryDirectory, exportDirectory, hooks);
    if (!summary.listed)
        page_.showProgress(QStringLiteral("no library files in %1").arg(libraryDirectory.isEmpty() ? QStringLiteral("/") : libraryDirectory));
    else
        page_.showProgress(QStringLiteral("%1 libraries imported, %2 passed over for want of an export%3: %4%5")
                               .arg(summary.imported)
                               .arg(summary.withoutExport)
                               .arg(hooks.unchanged ? QStringLiteral(", %1 as unchanged").arg(summary.unchanged) : QString())
                               .arg(describeChanges(total))
                               .arg(readInPart ? QStringLiteral("; warning: %1 of their exports held lines read only in "
                                                                "part (the check lists them)")
                                                     .arg(readInPart)
                                               : QString()));
}

} // namespace velmora
