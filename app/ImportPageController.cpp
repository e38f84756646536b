#include "app/ImportPageController.h"

#include "app/BrowseDialog.h"
#include "app/ImportPage.h"
#include "app/ImportRunner.h"
#include "app/PathBox.h"
#include "catalog/Catalog.h"
#include "catalog/CatalogError.h"
#include "catalog/Statements.h"
#include "import/ComponentImport.h"
#include "import/PatternImport.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopedValueRollback>

namespace velmora {

namespace {

// The progress line is painted at most this often while rows are being stored.
constexpr qint64 progressIntervalMs = 100;

// Asks whether a directory import goes on after one of its libraries failed.
bool goOnAfterFailure(QWidget* parent, const QString& libraryPath, const QString& message)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Velmora"),
                    QStringLiteral("Importing %1 failed: %2\n\nGo on with the other libraries of the folder?")
                        .arg(libraryPath, message),
                    QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("directoryImportFailure"));
    box.setTextFormat(Qt::PlainText);  // a path and a message, shown as they are
    QPushButton* goOn = box.addButton(QStringLiteral("&Go on"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("&Stop"), QMessageBox::RejectRole);
    box.setDefaultButton(goOn);
    box.exec();
    return box.clickedButton() == goOn;
}

// The libraries a directory import did not import, one a line with why.
QStringList problemLines(const DirectoryImportSummary& summary)
{
    QStringList lines;
    if (!summary.failed.empty()) {
        lines << QStringLiteral("%1 failed:").arg(summary.failed.size());
        for (const DirectoryImportProblem& p : summary.failed)
            lines << QStringLiteral("%1: %2").arg(p.libraryPath, p.message);
    }
    if (!summary.missingExport.empty()) {
        lines << QStringLiteral("%1 passed over for want of an export:").arg(summary.missingExport.size());
        for (const DirectoryImportProblem& p : summary.missingExport)
            lines << QStringLiteral("%1: %2").arg(p.libraryPath, p.message);
    }
    if (summary.stopped)
        lines << QStringLiteral("Stopped: the libraries after the last failure were not imported.");
    return lines;
}

// Tells at the end of a directory import in which some imports failed what it did not import.
void reportFailures(QWidget* parent, const QStringList& lines)
{
    // A dozen lines fit any screen; the whole list is in the box's scrolling details.
    constexpr qsizetype shownLines = 12;
    const QString shown = lines.mid(0, shownLines).join(QLatin1Char('\n')) +
                          (lines.size() > shownLines ? QStringLiteral("\n\u2026") : QString());
    // The list in the box's own text, which can be read as plain text: paths are shown as
    // they are, never as markup.
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Velmora"),
                    QStringLiteral("Some libraries of the folder were not imported.\n\n") + shown, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("directoryImportProblems"));
    box.setTextFormat(Qt::PlainText);
    box.setDetailedText(lines.join(QLatin1Char('\n')));
    box.exec();
}

} // namespace

// The page becomes the parent and deletes this object; the catalog and the runner are only
// referred to and must outlive its use.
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
    } catch (const Error& e) {
        // Nothing stored: the import was refused (another program imports the library, the
        // export is of the other kind or no file) or failed at once; the line says why.
        if (stored == 0)
            page_.showProgress(QStringLiteral("%1%2: refused: %3").arg(prefix, libraryPath, e.message()));
        else
            page_.showProgress(stoppedLine(prefix, libraryPath, stored));
        throw;
    } catch (...) {
        page_.showProgress(stoppedLine(prefix, libraryPath, stored));
        throw;
    }
    page_.showProgress(QStringLiteral("%1%2: %3 %4 stored: %5%6")
                           .arg(prefix, libraryPath, QString::number(summary.rowsStored), rows, describeChanges(summary.changes),
                                summary.readerWarning.isEmpty() ? QString()
                                                                : QStringLiteral("; warning: ") + summary.readerWarning));
    return summary;
}

QString ImportPageController::stoppedLine(const QString& prefix, const QString& libraryPath, int stored)
{
    const ImportPageDesign& design = page_.design();
    const QString rows = QLatin1String(design.rowsName);
    const QString head = QStringLiteral("%1%2: stopped after %3 %4 stored").arg(prefix, libraryPath, QString::number(stored), rows);
    // A commit reported may be lost with a server that went away: the line says only what
    // the catalog is known to hold.
    int held = -1;
    try {
        Statement& q = catalog_.statement(design.kind == ImportKind::Patterns ? sql::qPatternRowsOfLibraryFile
                                                                               : sql::qComponentRowsOfLibraryFile);
        q.close();
        q.bind(QStringLiteral("FileName"), libraryPath);
        q.open();
        held = q.next() ? q.value(0).toInt() : 0;
        q.close();
    } catch (const Error&) {
        return head + QStringLiteral("; the last of them may be lost, since the catalog cannot be reached to tell");
    }
    if (held >= stored)
        return head;
    return head + QStringLiteral(", of which the catalog holds %1: the others were lost").arg(held);
}

void ImportPageController::browseLibrary()
{
    const BrowseDesign& d = page_.design().library.dialog;
    const QString chosen = runBrowseDialog(page_.window(), QString::fromUtf8(d.title), QString::fromUtf8(d.description),
                                           QString::fromUtf8(d.extension), page_.libraryBox()->text());
    writePathBox(page_.libraryBox(), chosen);
    // The export usually lies beside its library under the same base name; a box that
    // names an existing file is the user's choice and stays.
    if (!chosen.isEmpty() && !nameExists(page_.exportBox()->text()))
        writePathBox(page_.exportBox(), exportBesideLibrary(chosen));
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
    const QString problem = filePairProblem(page_.libraryBox()->text(), page_.exportBox()->text());
    page_.readButton()->setEnabled(problem.isEmpty());
    // A grey button says why; the status line drops what it said of the last import.
    page_.readButton()->setToolTip(problem);
    page_.showProgress(problem);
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
    hooks.failed = [this](const QString& libraryPath, const QString& message) {
        return goOnAfterFailure(page_.window(), libraryPath, message);
    };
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
        page_.showProgress(QStringLiteral("%1 libraries imported, %2 passed over for want of an export%3%4%5: %6%7")
                               .arg(summary.imported)
                               .arg(summary.withoutExport)
                               .arg(hooks.unchanged ? QStringLiteral(", %1 as unchanged").arg(summary.unchanged) : QString())
                               .arg(summary.failed.empty() ? QString() : QStringLiteral(", %1 failed").arg(summary.failed.size()))
                               .arg(summary.stopped ? QStringLiteral(", stopped") : QString())
                               .arg(describeChanges(total))
                               .arg(readInPart ? QStringLiteral("; warning: %1 of their exports held lines read only in "
                                                                "part (the check lists them)")
                                                     .arg(readInPart)
                                               : QString()),
                           problemLines(summary).join(QLatin1Char('\n')));
    if (!summary.failed.empty())
        reportFailures(page_.window(), problemLines(summary));
}

} // namespace velmora
