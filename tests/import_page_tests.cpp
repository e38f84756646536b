/*
 * Drives the main window as a user would, with mouse clicks, key strokes and edited boxes, and
 * then compares labels, buttons and database rows with the expected result. Tests of the
 * `ImportPages` fixture run once per engine in the list at the end; each gets its own catalog and
 * temporary folder, and `Window` opens the program on a further connection to that catalog, so a
 * test can look at rows or hold a lock beside it. Browse and import clicks may not return until a
 * modal box is closed, so `DialogAnswer`, `BoxAnswers` or `ErrorBoxWatch` has to be constructed
 * before the click.
 */
#include "app/VelmoraMain.h"
#include "catalog/Statements.h"
#include "search/ui/ComponentSearchPage.h"
#include "search/ui/PatternSearchPage.h"
#include "search/SearchState.h"
#include "tests/support/ErrorBoxWatch.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestCatalog.h"
#include "tests/support/WindowControls.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QAbstractButton>
#include <QMessageBox>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>

using namespace velmora;
using velmora::test::ErrorBoxWatch;
using velmora::test::TestCatalog;

namespace {

// The one-byte default content is for files that only have to exist, such as the libraries, whose
// content plays no part in the results checked here. Missing parent folders are made first, and
// the file is closed on return, so an import started afterwards sees the bytes.
void writeFile(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // WriteOnly empties an existing file, which lets a test replace an export between two imports.
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + path.toStdString());
    file.write(bytes);
}

// The counts expected in this file rest on these two patterns: one import stores 2, three
// libraries store 6. Tests also derive variants from the text by searching for `"B"`, so its
// layout and names must stay in step with those searches.
const QByteArray patternExport = "(L\n (P\n  (Pattern \"A\"\n  )\n  (Pattern \"B\"\n  )\n )\n)\n";

class Window {
public:
    // The window works on what `connectAgain` returns, not on the fixture's own connection; the
    // lock test needs the two to be separate.
    explicit Window(TestCatalog& db) : window(db.connectAgain()) {}

    void show()
    {
        // Clicks and key strokes need a window that is on screen, so this waits for exposure and
        // throws if it does not come, instead of letting later checks fail for an unrelated
        // reason.
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            throw std::runtime_error("the window was not shown");
    }

    template <class T = QWidget>
    T* control(const char* name)
    {
        return velmora::test::findControl<T>(window, name);
    }

    // Shows the pattern import page with both of its boxes filled.
    void choosePatternFiles(const QString& library, const QString& exportPath)
    {
        // Page 0 holds the pattern import and has to be the current one, since simulated clicks on
        // its buttons need them visible. Both boxes are overwritten, so nothing of an earlier case
        // stays in them.
        window.findChild<QTabWidget*>()->setCurrentIndex(0);
        control<QLineEdit>("edPatternLibraryFileName")->setText(library);
        control<QLineEdit>("edASCIIPatternFileName")->setText(exportPath);
    }

    tfmVelmora window;
};

// Answers the next open-file dialog: checks what it offers, then chooses `path` or cancels.
struct DialogAnswer {
    // Title and filters are copied while the dialog is open, so the test can check them after the
    // click has returned and the dialog is closed.
    QString title;
    QStringList filters;
    // Stays false if no file dialog came up; tests assert it first, because the other fields mean
    // nothing without it.
    bool seen = false;

    // The constructor only queues the look and returns; the timer fires inside the event loop that
    // the dialog runs during the click. The queued call holds `this`, so the object has to stay in
    // place until the dialog has been answered.
    explicit DialogAnswer(std::function<void(QFileDialog*)> answer)
    {
        QTimer::singleShot(0, [this, answer] { look(answer); });
    }
    void look(std::function<void(QFileDialog*)> answer)
    {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // The first look can come before the dialog is the active modal widget, so it is repeated
        // every 10 ms until one is found.
        if (!dialog) {
            QTimer::singleShot(10, [this, answer] { look(answer); });
            return;
        }
        // Everything is recorded before `answer` runs, as the answer closes the dialog.
        seen = true;
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        answer(dialog);
    }
};

// GoogleTest constructs the fixture anew for each test and engine, so neither rows nor files carry
// over from one test to the next.
class ImportPages : public ::testing::TestWithParam<Engine> {
protected:
    TestCatalog db{GetParam()};
    QTemporaryDir dir;
};

TEST_P(ImportPages, BrowseFillsTheBoxAndCancellingEmptiesIt)
{
    Window w(db);
    w.show();
    const QString library = dir.filePath(QStringLiteral("chosen.lib"));
    const QString exportPath = dir.filePath(QStringLiteral("chosen.asc"));
    writeFile(library);
    writeFile(exportPath);
    auto* libraryBox = w.control<QLineEdit>("edPatternLibraryFileName");
    auto* exportBox = w.control<QLineEdit>("edASCIIPatternFileName");
    auto* read = w.control<QPushButton>("btnReadASCIIPatterns");
    // With an existing export in its box from the start, the state of the read button in the first
    // three cases depends on the library alone.
    exportBox->setText(exportPath);

    // The order of the cases matters, as they share one window. The missing file greys the button,
    // choosing the library again enables it, and only then can the last case show that cancelling
    // the export greys it.
    const struct {
        const char* name;
        const char* button;
        QString choice;  // empty: cancel
        QLineEdit* box;
        const char* title;
        const char* firstFilter;
        bool enabled;
    } cases[] = {
        {"ChoosingTheLibrary", "btnBrowsePatternLibraryFileName", library, libraryBox, "pattern source files",
         "pattern files (*.lib)", true},
        {"ATypedNameOfAMissingFile", "btnBrowsePatternLibraryFileName", dir.filePath(QStringLiteral("typed.lib")),
         libraryBox, "pattern source files", "pattern files (*.lib)", false},
        {"ChoosingTheLibraryAgain", "btnBrowsePatternLibraryFileName", library, libraryBox, "pattern source files",
         "pattern files (*.lib)", true},
        {"CancellingTheExport", "btnBrowseASCIIPatternFileName", QString(), exportBox,
         "patterns exported from Velmora", "Velmora export (*.asc)", false},
    };
    for (const auto& c : cases) {
        // The lambda refers to the loop's `c`, which is still alive when it runs, because the
        // click below returns only after the dialog has closed.
        DialogAnswer answer([&](QFileDialog* dialog) {
            if (c.choice.isEmpty()) {
                dialog->reject();
            } else {
                dialog->selectFile(c.choice);
                // `accept` is protected in QFileDialog, so it is called by name through the
                // meta-object.
                QMetaObject::invokeMethod(dialog, "accept");
            }
        });
        QTest::mouseClick(w.control<QPushButton>(c.button), Qt::LeftButton);
        ASSERT_TRUE(answer.seen) << c.name;
        EXPECT_EQ(answer.title, QLatin1String(c.title)) << c.name;
        EXPECT_EQ(answer.filters, QStringList({QLatin1String(c.firstFilter), QStringLiteral("all files (*)")})) << c.name;
        // One comparison covers both outcomes: a cancelled case has an empty `choice`, and the box
        // is expected to be empty too.
        EXPECT_EQ(c.box->text(), c.choice) << c.name;
        EXPECT_EQ(read->isEnabled(), c.enabled) << c.name;
    }
}

// A grey read button says which file is wrong and how, in its tooltip and on the status
// line, which drops what it said of the last import once a box changes; choosing a
// library fills an export box that names no file with the export beside the library.
TEST_P(ImportPages, TheReadButtonSaysWhyItIsGreyAndBrowseFindsTheExportBeside)
{
    const QString library = dir.filePath(QStringLiteral("parts.lib"));
    const QString besides = dir.filePath(QStringLiteral("parts.asc"));
    const QString elsewhere = dir.filePath(QStringLiteral("other/parts-export.asc"));
    writeFile(library);
    writeFile(besides, patternExport);
    writeFile(elsewhere, patternExport);
    Window w(db);
    w.show();
    auto* read = w.control<QPushButton>("btnReadASCIIPatterns");
    auto* progress = w.control<QLabel>("lbPatternImportProgress");
    // Each faulty case has one wrong box and one good one, so the expected message shows which box
    // was judged. An appended `x` makes a missing file: `parts.lib` becomes `parts.libx`.
    const struct {
        const char* name;
        QString library, exportPath;
        QString says;  // the tooltip and the status line; empty: enabled
    } cases[] = {
        {"NoLibrary", QString(), besides, QStringLiteral("No library file was named")},
        {"MissingLibrary", library + QStringLiteral("x"), besides,
         QStringLiteral("The library file \"%1x\" does not exist").arg(library)},
        {"MissingExport", library, besides + QStringLiteral("x"),
         QStringLiteral("The export \"%1x\" does not exist").arg(besides)},
        {"ExportIsAFolder", library, dir.path(), QStringLiteral("The export \"%1\" is a folder").arg(dir.path())},
        {"BothThere", library, besides, QString()},
    };
    // The tooltip and the status line must carry the same text, and both must be empty exactly
    // when the button is enabled.
    for (const auto& c : cases) {
        w.choosePatternFiles(c.library, c.exportPath);
        EXPECT_EQ(read->isEnabled(), c.says.isEmpty()) << c.name;
        EXPECT_EQ(read->toolTip(), c.says) << c.name;
        EXPECT_EQ(progress->text(), c.says) << c.name;
    }
    // The loop ended with the case in which both files exist, so this click runs a real import and
    // puts its result on the status line.
    QTest::mouseClick(read, Qt::LeftButton);
    ASSERT_TRUE(progress->text().startsWith(library + QStringLiteral(": 2 patterns stored")));
    // A trailing space is enough to name another file. It is not trimmed, as the message quotes
    // the name with the space, and the message takes the place of the import's result.
    w.control<QLineEdit>("edPatternLibraryFileName")->setText(library + QStringLiteral(" "));
    EXPECT_EQ(progress->text(), QStringLiteral("The library file \"%1 \" does not exist").arg(library));

    // Browse: an export box naming no file gets the export beside the chosen library; one
    // naming a file keeps it.
    const struct {
        const char* name;
        QString exportBefore, exportAfter;
    } browsing[] = {
        {"Empty", QString(), besides},
        {"NoFile", dir.filePath(QStringLiteral("gone.asc")), besides},
        {"AFile", elsewhere, elsewhere},
    };
    for (const auto& b : browsing) {
        // The library box is emptied for each case, so the path found in it afterwards must come
        // from the dialog and not from the round before.
        w.choosePatternFiles(QString(), b.exportBefore);
        DialogAnswer answer([&](QFileDialog* dialog) {
            dialog->selectFile(library);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        QTest::mouseClick(w.control<QPushButton>("btnBrowsePatternLibraryFileName"), Qt::LeftButton);
        ASSERT_TRUE(answer.seen) << b.name;
        EXPECT_EQ(w.control<QLineEdit>("edPatternLibraryFileName")->text(), library) << b.name;
        // Choosing `parts.lib` puts `parts.asc` from the same folder into the box in the first two
        // cases; in the third, `other/parts-export.asc` exists and stays although a matching
        // export lies beside the library.
        EXPECT_EQ(w.control<QLineEdit>("edASCIIPatternFileName")->text(), b.exportAfter) << b.name;
        EXPECT_TRUE(read->isEnabled()) << b.name;
    }
}

// A browse dialog opens in the folder of its box's path when that names one, else where a
// dialog opens by itself (the folder of the last dialog, at first the working folder).
TEST(BrowseDialogs, OpenInTheFolderOfTheBoxesPath)
{
    // This test is not part of the fixture, so it makes its own catalog and folder and runs once,
    // on SQLite.
    TestCatalog db(Engine::SQLite);
    QTemporaryDir dir;
    const QString libraries = dir.filePath(QStringLiteral("libraries"));
    const QString exports = dir.filePath(QStringLiteral("exports"));
    writeFile(libraries + QStringLiteral("/general.lib"));
    // The folder is made but left empty, so `exports/general.asc` is a missing file in an existing
    // folder, unlike `gone/analog.asc`, whose folder is missing as well.
    QDir().mkpath(exports);
    Window w(db);
    w.show();
    const struct {
        const char* name;
        // Index of the tab holding the box: 0 for the pattern import, 2 for the component import.
        int page;
        const char* box;
        const char* button;
        QString text;
        QString folder;  // empty: where a dialog opens by itself
    } cases[] = {
        {"AnExistingFile", 0, "edPatternLibraryFileName", "btnBrowsePatternLibraryFileName",
         libraries + QStringLiteral("/general.lib"), libraries},
        {"AMissingFileInAFolder", 0, "edASCIIPatternFileName", "btnBrowseASCIIPatternFileName",
         exports + QStringLiteral("/general.asc"), exports},
        {"AFolder", 2, "edComponentLibraryFileName", "btnBrowseComponentLibraryFileName", exports, exports},
        {"AMissingFolder", 2, "edASCIIComponentFileName", "btnBrowseASCIIComponentFileName",
         dir.filePath(QStringLiteral("gone/analog.asc")), QString()},
        {"AnEmptyBox", 0, "edPatternLibraryFileName", "btnBrowsePatternLibraryFileName", QString(), QString()},
    };
    for (const auto& c : cases) {
        w.window.findChild<QTabWidget*>()->setCurrentIndex(c.page);
        w.control<QLineEdit>(c.box)->setText(c.text);
        // The default folder is asked of a fresh dialog in each round and before the click,
        // because each dialog that was opened can move it. A value read once before the loop could
        // be out of date by the fourth case.
        const QString expected = c.folder.isEmpty() ? QFileDialog().directory().absolutePath() : c.folder;
        QString opened;
        DialogAnswer answer([&](QFileDialog* dialog) {
            opened = dialog->directory().absolutePath();
            // The folder is all that is checked here. Cancelling empties the box, which does no
            // harm because each case writes its own text first.
            dialog->reject();
        });
        QTest::mouseClick(w.control<QPushButton>(c.button), Qt::LeftButton);
        ASSERT_TRUE(answer.seen) << c.name;
        EXPECT_EQ(opened, expected) << c.name;
    }
}

TEST_P(ImportPages, LibraryBoxesLimitTypingToTheirColumnAndExportBoxesDoNot)
{
    Window w(db);
    w.show();
    // 140 characters are more than the 127 a library box takes, so a limited box ends at 127 and
    // an unlimited one keeps all 140.
    const QString typed(140, QLatin1Char('p'));
    const struct {
        const char* box;
        qsizetype kept;
    } cases[] = {
        {"edPatternLibraryFileName", 127},
        {"edComponentLibraryFileName", 127},
        {"edASCIIPatternFileName", 140},
        {"edASCIIComponentFileName", 140},
    };
    for (const auto& c : cases) {
        // Key strokes need a visible box, so the page follows from the box's name: those
        // containing `Pattern` are on page 0, the two component boxes on page 2.
        w.window.findChild<QTabWidget*>()->setCurrentIndex(QLatin1String(c.box).contains(QLatin1String("Pattern")) ? 0 : 2);
        auto* box = w.control<QLineEdit>(c.box);
        box->clear();
        QTest::keyClicks(box, typed);
        EXPECT_EQ(box->text().size(), c.kept) << c.box;
    }
    // A path the program writes stays whole, and the user may still shorten it.
    const QString longPath = dir.filePath(QString(150, QLatin1Char('l')) + QStringLiteral(".lib"));
    // The file name alone has 154 characters (150 and `.lib`), so the path is over the typing
    // limit of 127 whatever the temporary folder is called. The file does not exist, which the
    // dialog accepts.
    DialogAnswer answer([&](QFileDialog* dialog) {
        dialog->selectFile(longPath);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    w.window.findChild<QTabWidget*>()->setCurrentIndex(0);
    QTest::mouseClick(w.control<QPushButton>("btnBrowsePatternLibraryFileName"), Qt::LeftButton);
    auto* libraryBox = w.control<QLineEdit>("edPatternLibraryFileName");
    EXPECT_EQ(libraryBox->text(), longPath);
    // Puts the cursor at the end without selecting anything, so that Backspace takes one character
    // and not the whole text.
    libraryBox->end(false);
    QTest::keyClick(libraryBox, Qt::Key_Backspace);
    EXPECT_EQ(libraryBox->text(), longPath.chopped(1));
    // After the Backspace the path is still longer than 127, so a typed character must be refused:
    // the user can shorten such a text but not lengthen it.
    QTest::keyClick(libraryBox, Qt::Key_A);
    EXPECT_EQ(libraryBox->text(), longPath.chopped(1));
}

TEST_P(ImportPages, TheDirectoryButtonImportsTheFolderAndSaysWhatItDid)
{
    // Three libraries have an export in a separate folder; `lonely.lib`, written below, has none
    // and has to be counted as passed over.
    for (const char* name : {"a", "b", "c"}) {
        writeFile(dir.filePath(QStringLiteral("libs/%1.lib").arg(QLatin1String(name))));
        writeFile(dir.filePath(QStringLiteral("exports/%1.asc").arg(QLatin1String(name))), patternExport);
    }
    writeFile(dir.filePath(QStringLiteral("libs/lonely.lib")));

    Window w(db);
    w.show();
    w.window.findChild<QTabWidget*>()->setCurrentIndex(0);
    auto* libraryBox = w.control<QLineEdit>("edPatternLibraryFileName");
    auto* exportBox = w.control<QLineEdit>("edASCIIPatternFileName");
    // The files named here do not exist. The directory import takes only the two folders from the
    // boxes and finds the libraries itself.
    libraryBox->setText(dir.filePath(QStringLiteral("libs/whatever.lib")));
    exportBox->setText(dir.filePath(QStringLiteral("exports/whatever.asc")));
    ErrorBoxWatch boxes;
    QTest::mouseClick(w.control<QPushButton>("btnAllPatternsFromDirectory"), Qt::LeftButton);

    EXPECT_TRUE(boxes.boxes().empty());
    // Columns come back separated by a tab: 6 patterns, which is 3 libraries of 2, under 3
    // different libraries. `lonely` adds no patterns.
    EXPECT_EQ(db.rows(QStringLiteral("select count(*), count(distinct LibraryUID) from Patterns")), QStringLiteral("6\t3"));
    EXPECT_EQ(w.control<QLabel>("lbPatternImportProgress")->text(),
              QStringLiteral("3 libraries imported, 1 passed over for want of an export: 6 added, 0 removed, 0 changed, 0 unchanged"));
    // The boxes hold the last entry's pair and the read button says whether it exists.
    const QString last = QFileInfo(libraryBox->text()).completeBaseName();
    EXPECT_EQ(libraryBox->text(), dir.filePath(QStringLiteral("libs/%1.lib").arg(last)));
    EXPECT_EQ(exportBox->text(), dir.filePath(QStringLiteral("exports/%1.asc").arg(last)));
    // No order of the folder's entries is assumed: `last` is read from the box, and the button has
    // to be grey only if that entry was `lonely`, the one without an export.
    EXPECT_EQ(w.control<QPushButton>("btnReadASCIIPatterns")->isEnabled(), last != QLatin1String("lonely"));
}

// Answers every message box the program shows while it lives: the question after a failed
// library of a directory import with the button captioned `answer`, any other with OK.
struct BoxAnswers {
    // What one box showed, copied before it is answered, since the box may be gone by the time the
    // test looks.
    struct Seen {
        QString name, text, details;
        bool plain;  // every text of the box is read as plain text, never as markup
    };
    std::vector<Seen> seen;
    // Declared after `seen`, so it is destroyed first and no tick can add to a list that is
    // already gone. Its end also ends the answering.
    QTimer timer;

    // Unlike `DialogAnswer`, this keeps ticking and so answers several boxes in a row. The lambda
    // holds `this`, so the object must not be moved.
    explicit BoxAnswers(const QString& answer)
    {
        QObject::connect(&timer, &QTimer::timeout, [this, answer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // A tick that finds no message box on screen does nothing; the next one looks again 5
            // ms later.
            if (!box || !box->isVisible())
                return;
            bool plain = true;
            // Qt builds a message box's texts from labels, so they are checked one by one. An
            // empty label is let through whatever its format, as it shows nothing that could be
            // read as markup.
            for (const QLabel* label : box->findChildren<QLabel*>())
                plain = plain && (label->text().isEmpty() || label->textFormat() == Qt::PlainText);
            // Main and informative text are joined by a line break, so a check on `text` finds a
            // path in either of them.
            seen.push_back({box->objectName(), box->text() + QLatin1Char('\n') + box->informativeText(), box->detailedText(),
                            plain});
            // Captions are compared with their mnemonic sign, so the answer has to be given as
            // `&Go on`, not `Go on`.
            for (QAbstractButton* button : box->buttons())
                if (button->text() == answer) {
                    // The click ends the box, so the loop must stop here and must not go on to
                    // dismiss it a second time below.
                    button->click();
                    return;
                }
            // Reached by boxes without the wanted button, such as the closing list of problems.
            box->done(QMessageBox::Ok);
        });
        timer.start(5);
    }
};

// A cut export in the middle of a folder: the window asks whether to go on, and at the end
// lists what failed and which libraries had no export.
TEST_P(ImportPages, ADirectoryImportAsksWhetherToGoOnAfterAFailureAndListsWhatFailed)
{
    // Of the four libraries, `a` and `c` have a whole export, that of `b` breaks off inside its
    // first pattern's name, and `d` has none.
    for (const char* name : {"a", "b", "c", "d"}) {
        writeFile(dir.filePath(QStringLiteral("libs/%1.lib").arg(QLatin1String(name))));
        if (QLatin1String(name) != QLatin1String("d"))
            writeFile(dir.filePath(QStringLiteral("libs/%1.asc").arg(QLatin1String(name))),
                      QLatin1String(name) == QLatin1String("b") ? QByteArray("(L\n (P\n  (Pattern \"cut") : patternExport);
    }
    // Both answers run over the same files, but each with its own catalog, so the patterns stored
    // in the first round cannot count in the second.
    for (const QString& answer : {QStringLiteral("&Go on"), QStringLiteral("&Stop")}) {
        SCOPED_TRACE(answer.toStdString());
        TestCatalog fresh(GetParam());
        Window w(fresh);
        w.show();
        w.choosePatternFiles(dir.filePath(QStringLiteral("libs/x.lib")), dir.filePath(QStringLiteral("libs/x.asc")));
        BoxAnswers boxes(answer);
        QTest::mouseClick(w.control<QPushButton>("btnAllPatternsFromDirectory"), Qt::LeftButton);
        const bool goOn = answer == QLatin1String("&Go on");
        // Going on stores 2 patterns each from `a` and `c`, so 4; stopping leaves the 2 from `a`.
        // The broken `b` adds none, as its first pattern is already incomplete.
        EXPECT_EQ(fresh.count(QStringLiteral("Patterns")), goOn ? 4 : 2) << "a, and c after b failed";
        // One question about `b` and one closing list. The list comes after stopping too, and the
        // size is asserted because the lines below index both entries.
        ASSERT_EQ(boxes.seen.size(), 2u);
        EXPECT_EQ(boxes.seen[0].name, QStringLiteral("directoryImportFailure"));
        EXPECT_TRUE(boxes.seen[0].text.contains(dir.filePath(QStringLiteral("libs/b.lib")))) << boxes.seen[0].text.toStdString();
        EXPECT_EQ(boxes.seen[1].name, QStringLiteral("directoryImportProblems"));
        for (const BoxAnswers::Seen& box : boxes.seen)
            EXPECT_TRUE(box.plain) << box.name.toStdString() << " reads paths as markup";
        EXPECT_TRUE(boxes.seen[1].details.contains(QStringLiteral("1 failed:\n") + dir.filePath(QStringLiteral("libs/b.lib"))))
            << boxes.seen[1].details.toStdString();
        // After a stop at `b` the import never gets to `d`, so its missing export is listed only
        // when the import went on. The counts in the status line differ for the same reason.
        EXPECT_EQ(boxes.seen[1].details.contains(dir.filePath(QStringLiteral("libs/d.lib")) + QStringLiteral(": no export")), goOn)
            << boxes.seen[1].details.toStdString();
        auto* progress = w.control<QLabel>("lbPatternImportProgress");
        EXPECT_TRUE(progress->text().startsWith(goOn ? QStringLiteral("2 libraries imported, 1 passed over for want of an export, 1 failed:")
                                                     : QStringLiteral("1 libraries imported, 0 passed over for want of an export, 1 failed, stopped:")))
            << progress->text().toStdString();
        // The status line gives the counts, and its tooltip keeps the full list once the box is
        // closed.
        EXPECT_EQ(progress->toolTip(), boxes.seen[1].details);
    }
}

TEST_P(ImportPages, OnlyChangedExportsPassesOverWhatTheLastCompleteImportRead)
{
    for (const char* name : {"a", "b", "c"}) {
        writeFile(dir.filePath(QStringLiteral("libs/%1.lib").arg(QLatin1String(name))));
        writeFile(dir.filePath(QStringLiteral("libs/%1.asc").arg(QLatin1String(name))), patternExport);
    }
    Window w(db);
    w.show();
    w.window.findChild<QTabWidget*>()->setCurrentIndex(0);
    auto* changedOnly = w.control<QCheckBox>("cbChangedPatternExportsOnly");
    EXPECT_FALSE(changedOnly->isChecked()) << "the directory button reads every export unless asked otherwise";
    EXPECT_EQ(changedOnly->text(), QStringLiteral("only changed exports"));
    w.control<QLineEdit>("edPatternLibraryFileName")->setText(dir.filePath(QStringLiteral("libs/x.lib")));
    w.control<QLineEdit>("edASCIIPatternFileName")->setText(dir.filePath(QStringLiteral("libs/x.asc")));
    auto* progress = w.control<QLabel>("lbPatternImportProgress");
    ErrorBoxWatch boxes;
    QTest::mouseClick(w.control<QPushButton>("btnAllPatternsFromDirectory"), Qt::LeftButton);
    EXPECT_EQ(progress->text(),
              QStringLiteral("3 libraries imported, 0 passed over for want of an export: 6 added, 0 removed, 0 changed, 0 unchanged"));

    // Unchecked, everything again; checked, only the export whose content changed (same
    // size, another pattern name).
    QTest::mouseClick(w.control<QPushButton>("btnAllPatternsFromDirectory"), Qt::LeftButton);
    EXPECT_EQ(progress->text(),
              QStringLiteral("3 libraries imported, 0 passed over for want of an export: 0 added, 0 removed, 0 changed, 6 unchanged"));
    // Replacing `"B"` by `"C"` keeps the length, so a comparison of file sizes alone would miss
    // the change and fail this test.
    QByteArray changed = patternExport;
    changed.replace("\"B\"", "\"C\"");
    writeFile(dir.filePath(QStringLiteral("libs/b.asc")), changed);
    changedOnly->setChecked(true);
    QTest::mouseClick(w.control<QPushButton>("btnAllPatternsFromDirectory"), Qt::LeftButton);
    EXPECT_TRUE(boxes.boxes().empty());
    // Only `b` is read again: `C` is added, `B` removed and `A` unchanged. The first "unchanged"
    // counts the libraries passed over, `a` and `c`; the last counts patterns within the library
    // that was read.
    EXPECT_EQ(progress->text(), QStringLiteral("1 libraries imported, 0 passed over for want of an export, 2 as unchanged: "
                                               "1 added, 1 removed, 0 changed, 1 unchanged"));
}

TEST_P(ImportPages, TheProgressLineShowsThePathAsItStands)
{
    // A path may hold what looks like a placeholder of the progress text.
    const QString library = dir.filePath(QStringLiteral("100%3 %1.lib"));
    const QString exportPath = dir.filePath(QStringLiteral("100%3 %1.asc"));
    writeFile(library);
    writeFile(exportPath, patternExport);
    Window w(db);
    w.show();
    w.choosePatternFiles(library, exportPath);
    ErrorBoxWatch boxes;
    QTest::mouseClick(w.control<QPushButton>("btnReadASCIIPatterns"), Qt::LeftButton);
    EXPECT_TRUE(boxes.boxes().empty());
    // The expected text is joined with `+`, not with `arg`, which would itself replace the `%1`
    // and `%3` in the path. The path must come through unaltered although the program's text has
    // numbers to fill in.
    EXPECT_EQ(w.control<QLabel>("lbPatternImportProgress")->text(), library + QStringLiteral(": 2 patterns stored: 2 added, 0 removed, 0 changed, 0 unchanged"));
}

TEST_P(ImportPages, TheProgressLineEndsWithWhatTheReaderReadOnlyInPart)
{
    const QString library = dir.filePath(QStringLiteral("odd.lib"));
    const QString exportPath = dir.filePath(QStringLiteral("odd.asc"));
    writeFile(library);
    writeFile(exportPath, "(L\n (P\n  (Pattern \"A\" (Pad 1) (Pad 2))\n  )\n  (Pattern \"B\"\n  )\n )\n)\n");
    Window w(db);
    w.show();
    w.choosePatternFiles(library, exportPath);
    ErrorBoxWatch boxes;
    QTest::mouseClick(w.control<QPushButton>("btnReadASCIIPatterns"), Qt::LeftButton);
    // A partly read line is a warning and not a failure: it stands after the counts on the status
    // line and brings up no box.
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(w.control<QLabel>("lbPatternImportProgress")->text(),
              library + QStringLiteral(": 1 patterns stored: 1 added, 0 removed, 0 changed, 0 unchanged; warning: the "
                                       "export \"%1\": 1 line was read only in part; the first, line 3 (an element after "
                                       "the line's first word): (Pattern \"A\" (Pad 1) (Pad 2))")
                            .arg(exportPath));
}

// At the window's least size a long progress line (a warning after the counts) is read
// whole, wrapped onto the lines below it; a path is shown as it is, not as markup.
TEST_P(ImportPages, TheProgressLineIsReadWholeAtTheLeastSize)
{
    // The slash in `</i>` splits the name, so this is the file `i>.lib` in a folder `<i>odd<`,
    // which `writeFile` creates. The whole path still looks like markup to a label that guesses
    // its format.
    const QString library = dir.filePath(QStringLiteral("<i>odd</i>.lib"));
    const QString exportPath = dir.filePath(QStringLiteral("<i>odd</i>.asc"));
    writeFile(library);
    writeFile(exportPath, "(L\n (P\n  (Pattern \"A\" (Pad 1) (Pad 2))\n  )\n  (Pattern \"B\"\n  )\n )\n)\n");
    Window w(db);
    w.show();
    // Qt does not let a window shrink below its minimum size, so asking for 1 by 1 gives the least
    // size.
    w.window.resize(1, 1);
    w.choosePatternFiles(library, exportPath);
    QTest::mouseClick(w.control<QPushButton>("btnReadASCIIPatterns"), Qt::LeftButton);
    auto* progress = w.control<QLabel>("lbPatternImportProgress");
    ASSERT_TRUE(progress->text().startsWith(library + QStringLiteral(": 1 patterns stored"))) << progress->text().toStdString();
    EXPECT_EQ(progress->textFormat(), Qt::PlainText);
    const QFontMetrics metrics(progress->font());
    const QRect room = progress->contentsRect();
    // With wrapping, the text is laid out at the label's width in a rectangle of practically
    // unlimited height, and the height it needs must fit the label. Without wrapping, the single
    // line must fit the width.
    if (progress->wordWrap()) {
        EXPECT_LE(metrics.boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap, progress->text()).height(),
                  room.height());
    } else {
        EXPECT_LE(metrics.horizontalAdvance(progress->text()), room.width()) << "the line is cut";
    }
    // The text fitting its label is not enough, as the label itself could reach past the window's
    // edge. Its rectangle is therefore mapped to window coordinates and has to lie wholly inside.
    const QRect inWindow(progress->mapTo(&w.window, QPoint(0, 0)), progress->size());
    EXPECT_TRUE(w.window.rect().contains(inWindow));
}

TEST_P(ImportPages, ALibraryAnotherProgramIsImportingIsRefusedInAnErrorBoxAndKeepsItsRows)
{
    const QString library = dir.filePath(QStringLiteral("busy.lib"));
    const QString exportPath = dir.filePath(QStringLiteral("busy.asc"));
    writeFile(library);
    writeFile(exportPath, patternExport);
    Window w(db);
    w.show();
    w.choosePatternFiles(library, exportPath);
    // This first import gives the library its row, whose UID the lock below needs, and the
    // patterns that the refused import has to leave alone.
    QTest::mouseClick(w.control<QPushButton>("btnReadASCIIPatterns"), Qt::LeftButton);
    const QString before = db.rows(QStringLiteral("select UID, PatternName from Patterns order by UID"));
    ASSERT_EQ(before, QStringLiteral("1\tA\n2\tB"));
    {
        // The test's own connection stands for the other program.
        const auto held = db.catalog().lockLibraryImport(QStringLiteral("PatternFileNames"),
                                                         db.rows(QStringLiteral("select UID from PatternFileNames")).toInt(),
                                                         library);
        // `held` is still in scope, so the click meets the lock. It goes at the end of this block,
        // which is why the import after it can succeed.
        ErrorBoxWatch boxes;
        QTest::mouseClick(w.control<QPushButton>("btnReadASCIIPatterns"), Qt::LeftButton);
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_TRUE(boxes.boxes().front().text.contains(QStringLiteral("Another program is importing the library ") + library))
            << boxes.boxes().front().text.toStdString();
        EXPECT_EQ(db.rows(QStringLiteral("select UID, PatternName from Patterns order by UID")), before);
    }
    // Once the other program has finished, the library is imported again.
    db.catalog().statement(sql::qEmptyPatternLibrary).bind(QStringLiteral("LibraryUID"), 1).run();
    ErrorBoxWatch boxes;
    QTest::mouseClick(w.control<QPushButton>("btnReadASCIIPatterns"), Qt::LeftButton);
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(db.rows(QStringLiteral("select UID, PatternName from Patterns order by UID")), before);
}

TEST_P(ImportPages, AnExportThatCannotBeReadWholeShowsABoxAndWhatTheLibraryThenHolds)
{
    const QString library = dir.filePath(QStringLiteral("general.lib"));
    writeFile(library);
    const QString pipe = dir.filePath(QStringLiteral("pipe.asc"));
    // A pipe exists and is no folder, so the read button accepts it. Opening one for reading
    // normally blocks until a writer comes, so an import that did not refuse it first could hang
    // the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString cut = dir.filePath(QStringLiteral("cut.asc"));
    // The 10 is the length of the two spaces and `(Pattern`, so the text breaks off right after
    // that word, with `A` complete and `B` not yet named.
    writeFile(cut, patternExport.left(patternExport.indexOf("  (Pattern \"B\"") + 10));
    // Markup in a path is shown as it is.
    const QString components = dir.filePath(QStringLiteral("<b>components</b>.asc"));
    // As its name contains a slash, this is the file `b>.asc` in a folder `<b>components<`.
    writeFile(components, "(AsciiLibrary \"component\"\n (Components\n  (Component\n  )\n )\n)\n");
    const struct {
        const char* name;
        QString exportPath;
        const char* boxSays;
        const char* progress;  // after the library path; a refusal goes on with the box's message
        const char* patterns;  // the library's patterns afterwards
    } cases[] = {
        {"TheOtherKind", components, "is a component library's export, not a pattern library's", ": refused: ", "A\nB"},
        {"APipe", pipe, "is not a regular file", ": refused: ", "A\nB"},
        {"ACutExport", cut, "ends inside an element and may be cut short", ": stopped after 1 patterns stored", "A"},
    };
    Window w(db);
    w.show();
    // Each round starts with a whole import, so the library holds `A` and `B` before the faulty
    // export. A refusal must leave both, while the cut export leaves just `A`: it was read in
    // part, and what it did not reach is gone.
    for (const auto& c : cases) {
        const QString whole = dir.filePath(QStringLiteral("whole.asc"));
        writeFile(whole, patternExport);
        w.choosePatternFiles(library, whole);
        QTest::mouseClick(w.control<QPushButton>("btnReadASCIIPatterns"), Qt::LeftButton);
        w.control<QLineEdit>("edASCIIPatternFileName")->setText(c.exportPath);
        // These faults are not visible to the check behind the read button, which sees an existing
        // file; they come out only when the export is read.
        ASSERT_TRUE(w.control<QPushButton>("btnReadASCIIPatterns")->isEnabled()) << c.name;
        ErrorBoxWatch boxes;
        QTest::mouseClick(w.control<QPushButton>("btnReadASCIIPatterns"), Qt::LeftButton);
        ASSERT_EQ(boxes.boxes().size(), 1u) << c.name;
        EXPECT_TRUE(boxes.boxes().front().text.contains(QLatin1String(c.boxSays))) << c.name << ": "
                                                                                   << boxes.boxes().front().text.toStdString();
        EXPECT_TRUE(boxes.boxes().front().text.contains(c.exportPath)) << c.name;
        EXPECT_EQ(boxes.boxes().front().format, Qt::PlainText) << c.name;
        const QString progress = w.control<QLabel>("lbPatternImportProgress")->text();
        const QString refused = library + QStringLiteral(": refused: ");
        if (QLatin1String(c.progress) == QLatin1String(": refused: ")) {
            ASSERT_TRUE(progress.startsWith(refused)) << c.name << ": " << progress.toStdString();
            // The status line repeats the box's message after "refused: ". The box may say more,
            // so what is left of the line is compared with the start of the box's text.
            EXPECT_TRUE(boxes.boxes().front().text.startsWith(progress.mid(refused.size()))) << c.name;
        } else
            EXPECT_EQ(progress, library + QLatin1String(c.progress)) << c.name;
        EXPECT_EQ(db.rows(QStringLiteral("select PatternName from Patterns order by UID")), QLatin1String(c.patterns))
            << c.name;
        // A wait cursor set for the import has to be taken back on the failing paths too,
        // otherwise it would stay over the whole application.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << c.name;
    }
}

TEST_P(ImportPages, AFailingPatternRefreshEndsTheStartBeforeTheComponentBoxesAreLimited)
{
    // A catalog without its Patterns table does not open at all; one whose table lacks a
    // column the pattern count reads does, and its pattern refresh fails.
    db.rows(QStringLiteral("alter table Patterns rename column LibraryUID to NoLibrary"));
    // Set up before the window, as the failure occurs while the program starts and no click brings
    // it about.
    ErrorBoxWatch boxes;
    Window w(db);
    w.show();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_TRUE(boxes.boxes().front().text.contains(QStringLiteral("LibraryUID"), Qt::CaseInsensitive))
        << boxes.boxes().front().text.toStdString();
    // The failed refresh costs one box, not the program: the window is still shown.
    EXPECT_TRUE(w.window.isVisible());
    const QString typed(140, QLatin1Char('c'));
    w.window.findChild<QTabWidget*>()->setCurrentIndex(2);
    w.control<QLineEdit>("edComponentLibraryFileName")->clear();
    QTest::keyClicks(w.control<QLineEdit>("edComponentLibraryFileName"), typed);
    // All 140 characters stay, so the start broke off before this box was limited. The pattern box
    // below stops at 127, so its limit is set before the refresh that fails. Changing the order of
    // the start steps changes these two numbers.
    EXPECT_EQ(w.control<QLineEdit>("edComponentLibraryFileName")->text().size(), 140);
    w.window.findChild<QTabWidget*>()->setCurrentIndex(0);
    w.control<QLineEdit>("edPatternLibraryFileName")->clear();
    QTest::keyClicks(w.control<QLineEdit>("edPatternLibraryFileName"), typed);
    EXPECT_EQ(w.control<QLineEdit>("edPatternLibraryFileName")->text().size(), 127);
}

TEST_P(ImportPages, TheStartFillsEachSearchPageOnceAndThenFollowsTheFilters)
{
    Window w(db);
    int patternRefreshes = 0;
    int componentRefreshes = 0;
    // Connected between construction and `show`, so the counts of 1 below mean that the first
    // filling happens on showing the window.
    QObject::connect(w.window.findChild<PatternSearchPage*>(), &PatternSearchPage::refreshed, [&] { ++patternRefreshes; });
    QObject::connect(w.window.findChild<ComponentSearchPage*>(), &ComponentSearchPage::refreshed,
                     [&] { ++componentRefreshes; });
    w.show();
    EXPECT_EQ(patternRefreshes, 1);
    EXPECT_EQ(componentRefreshes, 1);
    // The two pages start with different minimum pitches, 0.05 for components and 0 for patterns,
    // and each has still been filled only once.
    EXPECT_DOUBLE_EQ(w.control<QDoubleSpinBox>("spinComponentMinimumPitch")->value(), 0.05);
    EXPECT_DOUBLE_EQ(w.control<QDoubleSpinBox>("spinMinimumPitch")->value(), 0.0);
    // A second show (after minimising, say) runs nothing again.
    w.window.hide();
    w.window.show();
    EXPECT_EQ(patternRefreshes + componentRefreshes, 2);

    // From now on every filter change refreshes its page.
    auto* pages = w.window.findChild<QTabWidget*>();
    pages->setCurrentIndex(1);
    // Each key stroke counts as a filter change: two letters raise the pattern count from 1 to 3.
    QTest::keyClicks(w.control<QLineEdit>("edPatternNameSearch"), QStringLiteral("so"));
    EXPECT_EQ(patternRefreshes, 3);
    pages->setCurrentIndex(3);
    QTest::keyClicks(w.control<QLineEdit>("lbedComponentNameSearch1"), QStringLiteral("l"));
    // One letter takes this from 1 to 2, which also shows that typing on the pattern page did not
    // refresh the component page.
    EXPECT_EQ(componentRefreshes, 2);
}

// Runs each `TEST_P` above once per engine, with `engineName` supplying the suffix of the test's
// name. Both engines have to be reachable for the whole suite to pass.
INSTANTIATE_TEST_SUITE_P(Engines, ImportPages, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         velmora::test::engineName<::testing::TestParamInfo<Engine>>);

} // namespace
