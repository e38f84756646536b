/*
 * Drives the program's main window in-process with Qt's test events and checks what a user would
 * meet: places, captions, focus order, resizing, remembered state, imports and error boxes.
 * WindowTest joins a test catalog to a window on that catalog; the fixtures built on it differ in
 * when the window is shown and in the engine used. A test finds controls by object name, acts on
 * them with clicks, keys or resizes, then reads the widgets back or queries the catalog. A page
 * has to be shown before its controls are clicked, focused or measured, and an ErrorBoxWatch has
 * to exist before the action that raises a box.
 */
#include "app/VelmoraMain.h"
#include "catalog/Catalog.h"
#include "catalog/CatalogError.h"
#include "import/ComponentImport.h"
#include "import/PatternImport.h"
#include "search/ui/DesignLayout.h"
#include "tests/support/ErrorBoxWatch.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestCatalog.h"
#include "tests/support/WindowControls.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QScreen>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace velmora;
using velmora::test::ErrorBoxWatch;
using velmora::test::TestCatalog;

namespace {

// The build has to define the macro as a string literal, since QStringLiteral takes nothing else.
// The tests append parts that begin with a slash.
const QString samples = QStringLiteral(VELMORA_SAMPLES_DIR);
// The error box's caption: this test program's file name up to its first point.
const QString testProgramTitle = QStringLiteral("app_window_tests");

// The values are tab indexes handed straight to setCurrentIndex, so they have to follow the order
// of the tabs. The search pages lie between and after them and are written as Page(1) and Page(3).
enum Page { PatternImportPage = 0, ComponentImportPage = 2 };

// The controls of both import pages as designed: parent, caption, place, anchors.
struct ControlCase {
    Page page;
    const char* name;
    // Object name of the direct parent; the place below is relative to it, not to the window.
    const char* parent;
    const char* caption;
    // In designed pixels, as x, y, width, height; design::rect converts it before a comparison.
    QRect place;
    // The edges the control keeps its distance to. L with R stretches it, R alone moves it, and L
    // alone leaves it where it is. Each entry has T and none has an anchor to the bottom, so a
    // taller window moves nothing.
    const char* anchors;
};
// Two tests walk this table: one at the designed size, one after each resize. Within a group of
// width 1676 the path box runs from 25 to 1505 and the browse button from 1574 to 1649, so both
// fit with a gap between them. A new control on an import page needs an entry here to be checked
// for place and anchors.
const ControlCase importControls[] = {
    {PatternImportPage, "grpPatternSourceFile", "tabReadAsciiPatterns", "original .lib file", {13, 11, 1676, 62}, "LTR"},
    {PatternImportPage, "edPatternLibraryFileName", "grpPatternSourceFile", "", {25, 24, 1480, 24}, "LTR"},
    {PatternImportPage, "btnBrowsePatternLibraryFileName", "grpPatternSourceFile", "browse", {1574, 24, 75, 25}, "TR"},
    {PatternImportPage, "grpASCIIPatternFileName", "tabReadAsciiPatterns", "name of exported .asc file", {13, 82, 1676, 62}, "LTR"},
    {PatternImportPage, "edASCIIPatternFileName", "grpASCIIPatternFileName", "", {25, 24, 1480, 24}, "LTR"},
    {PatternImportPage, "btnBrowseASCIIPatternFileName", "grpASCIIPatternFileName", "browse", {1574, 24, 75, 25}, "TR"},
    {PatternImportPage, "btnReadASCIIPatterns", "tabReadAsciiPatterns", "read ASCII patterns", {49, 157, 279, 25}, "LT"},
    {PatternImportPage, "btnAllPatternsFromDirectory", "tabReadAsciiPatterns",
     "read all .asc files matching .lib files in that directory", {350, 158, 413, 25}, "LT"},
    {ComponentImportPage, "grpComponentSourceFile", "tabReadAsciiComponents", "original .eli file", {13, 11, 1676, 62}, "LTR"},
    {ComponentImportPage, "edComponentLibraryFileName", "grpComponentSourceFile", "", {25, 24, 1480, 24}, "LTR"},
    {ComponentImportPage, "btnBrowseComponentLibraryFileName", "grpComponentSourceFile", "browse", {1574, 24, 75, 25}, "TR"},
    {ComponentImportPage, "grpASCIIComponentFileName", "tabReadAsciiComponents", "name of exported .asc file", {13, 82, 1676, 62}, "LTR"},
    {ComponentImportPage, "edASCIIComponentFileName", "grpASCIIComponentFileName", "", {25, 24, 1480, 24}, "LTR"},
    {ComponentImportPage, "btnBrowseASCIIComponentFileName", "grpASCIIComponentFileName", "browse", {1574, 24, 75, 25}, "TR"},
    {ComponentImportPage, "btnReadASCIIComponents", "tabReadAsciiComponents", "read ASCII Components", {49, 157, 279, 25}, "LT"},
    {ComponentImportPage, "btnAllComponentsFromDirectory", "tabReadAsciiComponents",
     "read all .asc files matching .eli files in that directory", {381, 158, 396, 25}, "LT"},
};

// Group titles pass through visibleCaption before they are compared, while button texts are taken
// raw, so an ampersand added to a button's caption would show up as a difference from the table.
QString captionOf(const QWidget* widget)
{
    if (const auto* group = qobject_cast<const QGroupBox*>(widget))
        return velmora::test::visibleCaption(group->title());
    if (const auto* button = qobject_cast<const QPushButton*>(widget))
        return button->text();
    // Path boxes end here. A null QString equals an empty one, which is what the table gives as
    // their caption.
    return {};
}

// Where a control belongs when the window has grown by `growth` from its designed size.
QRect anchoredPlace(const ControlCase& c, QSize growth)
{
    const QString anchors = QLatin1String(c.anchors);
    // The designed place is converted first and the growth added afterwards, because the growth is
    // measured in the window's real pixels and must not be converted again.
    QRect r = design::rect(c.place);
    // With a growth of 300 and designed pixels taken one to one, a path box ("LTR") goes from 1480
    // to 1780 wide and its browse button ("TR") moves from 1574 to 1874, which keeps the gap
    // between them. The height of the growth is not used.
    if (anchors.contains(QLatin1Char('R'))) {
        if (anchors.contains(QLatin1Char('L')))
            r.setWidth(r.width() + growth.width());
        else
            r.translate(growth.width(), 0);
    }
    return r;
}

// Without a text it makes an empty file, which is enough where a test needs a path that exists. An
// existing file is overwritten.
void writeFile(const QString& path, const QString& text = QString())
{
    QFile file(path);
    // Throws instead of using an ASSERT, which would return from this helper only and let the test
    // run on without its file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        throw std::runtime_error("cannot write " + path.toStdString());
    // The temporary stream flushes into the file at the end of this statement and the file closes
    // when the function returns, so the caller finds the text complete on disk.
    QTextStream(&file) << text;
}

// A component export with `count` plain components.
void writeComponentExport(const QString& path, int count)
{
    QString text = QStringLiteral("(AsciiLibrary \"component\"\n  (Name \"Many\")\n  (Components\n");
    // The parts are named C1, C2 and so on, so no two components share a name. A count of 0 gives
    // an empty component list.
    for (int i = 1; i <= count; ++i)
        text += QStringLiteral("    (Component\n      (Part \"C%1\")\n    )\n").arg(i);
    text += QStringLiteral("  )\n)\n");
    writeFile(path, text);
}

// Holds what the window tests share but is no gtest fixture itself, so that a derived class can
// add either ::testing::Test or ::testing::TestWithParam without inheriting the test base twice.
class WindowTest {
protected:
    // The window's catalog comes from db_.connectAgain(), so db_ has to be built first. The order
    // of the member declarations decides that, not the order written here.
    explicit WindowTest(Engine engine) : db_(engine), window_(db_.connectAgain()) {}

    // Returns void because ASSERT needs it. A failure in here ends only this function; gtest skips
    // the test body if that happened in SetUp, but a test that calls it directly goes on.
    void showWindow()
    {
        window_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    }

    // Searches from the window, not from the page on show, so a control on a hidden page is found
    // too. The default type serves callers that only need geometry or focus.
    template <class T = QWidget>
    T* control(const char* name)
    {
        return velmora::test::findControl<T>(window_, name);
    }
    QTabWidget* pages() { return control<QTabWidget>("pgctlVelmora"); }

    void showPage(Page page)
    {
        pages()->setCurrentIndex(page);
        // Lets pending layout and show events run, so that geometry and visibility read after this
        // belong to the new page.
        QCoreApplication::processEvents();
    }

    // Fills a page's two boxes and presses its read button, as the user would.
    void readPair(Page page, const QString& library, const QString& exportPath)
    {
        // The page goes first because the button has to be visible to be clicked, and both texts
        // go in before the click because the read button follows its file pair: a disabled button
        // ignores the click. The click is delivered directly, so the button's handler has finished
        // when this returns, and callers check the catalog at once.
        showPage(page);
        const bool patterns = page == PatternImportPage;
        control<QLineEdit>(patterns ? "edPatternLibraryFileName" : "edComponentLibraryFileName")->setText(library);
        control<QLineEdit>(patterns ? "edASCIIPatternFileName" : "edASCIIComponentFileName")->setText(exportPath);
        QTest::mouseClick(control<QPushButton>(patterns ? "btnReadASCIIPatterns" : "btnReadASCIIComponents"),
                          Qt::LeftButton);
    }

    // Declared before the window so that it is built earlier and destroyed later: the window never
    // outlives the catalog it was connected from.
    TestCatalog db_;
    tfmVelmora window_;
};

// For tests that need no rows before start-up: SetUp shows the window on SQLite, so each test body
// begins with an exposed window.
class MainWindow : public WindowTest, public ::testing::Test {
protected:
    MainWindow() : WindowTest(Engine::SQLite) {}
    void SetUp() override { showWindow(); }
};

// A window not yet shown, so that the catalog can be filled before its start-up runs.
class WindowBeforeStartUp : public WindowTest, public ::testing::Test {
protected:
    WindowBeforeStartUp() : WindowTest(Engine::SQLite) {}

    // Runs on db_'s own catalog, not on the window's. A failing statement is reported with the
    // driver's text, but the test that called this still continues after it.
    void exec(const QString& sql)
    {
        QSqlQuery q(db_.catalog().database());
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    }
};

TEST_F(WindowBeforeStartUp, ThePatternGridOpensInUIDOrder)
{
    // Hash order, the order of sort key 0, would list them the other way round.
    exec(QStringLiteral("insert into PatternFileNames (UID, FileName, VelmoraName, VelmoraHint) "
                        "values (1, '/lib/a.lib', 'A', 'a')"));
    // UID 1 has hash 300 and UID 2 has hash 100, so sorting by hash would give 2, 1 and sorting by
    // UID gives 1, 2. Equal or rising hashes would make the test pass in either order.
    exec(QStringLiteral("insert into Patterns (UID, LibraryUID, PatternName, PatternType, Pads, PitchInches, Hash) "
                        "values (1, 1, 'P1', 'S', 2, 0.05, 300), (2, 1, 'P2', 'S', 2, 0.05, 100)"));
    showWindow();
    const QAbstractItemModel* grid = control<QTableView>("dbgridPatterns")->model();
    // Stops here on a wrong count, since a missing row would give an invalid index and read as 0
    // below.
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->index(0, 0).data().toInt(), 1);
    EXPECT_EQ(grid->index(1, 0).data().toInt(), 2);
}

// Closing the window while the pattern page's count runs, or its answer is on its way:
// the window's catalog goes first, the count's own connection with the page; nothing waits
// for the count and nothing crashes.
TEST_F(WindowBeforeStartUp, ClosingWhileTheCountRunsNeitherWaitsNorCrashes)
{
    exec(QStringLiteral("insert into PatternFileNames (UID, FileName, VelmoraName, VelmoraHint) "
                        "values (1, '/lib/a.lib', 'A', 'a')"));
    // The recursive query yields i from 1 up to 3000: the last step taken is from 2999, after
    // which the condition stops it. Round 2 waits for exactly this number in the label, so the two
    // have to change together.
    exec(QStringLiteral("insert into Patterns (UID, LibraryUID, PatternName, PatternType, Pads, PitchInches, Hash) "
                        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
                        "select i, 1, 'P' || i, 'S', 2, 0.05, i from n"));
    // The rounds close the window at different moments: round 0 straight after it is exposed,
    // round 1 after one more pass of events, round 2 after the count is shown.
    for (int round = 0; round < 3; ++round) {
        // On the heap so that the test decides when the window dies. The fixture's own window_ is
        // never shown here.
        auto window = std::make_unique<tfmVelmora>(db_.connectAgain());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        auto* count = velmora::test::findControl<QLabel>(*window, "dbtxNPatterns");
        if (round == 2) {
            // Closed once the count is known, for the contrast.
            ASSERT_TRUE(QTest::qWaitFor([&] { return count->text() == QStringLiteral("N = 3,000"); }, 20000))
                << count->text().toStdString();
        } else if (round == 1) {
            QCoreApplication::processEvents();
        }
        // The clock covers both the close and the destruction, so a destructor that waited for the
        // count would be measured as well.
        QElapsedTimer closing;
        closing.start();
        window->close();
        window.reset();
        EXPECT_LT(closing.elapsed(), 5000) << round;
        // Anything still queued from the closed window is delivered now, so a crash it causes
        // falls into the round it belongs to.
        QCoreApplication::processEvents();
    }
}

TEST_F(WindowBeforeStartUp, ADesktopWithoutAnApplicationForTheDatasheetSaysSoInAnErrorBox)
{
    // The samples' component library in a folder of its own, with the datasheet its
    // first component names by a relative path.
    QTemporaryDir folder;
    // Copied instead of used in place, because the test puts a datasheet folder beside the library
    // and the samples folder must stay as it is.
    for (const char* name : {"analog.eli", "analog.asc"})
        ASSERT_TRUE(QFile::copy(samples + QStringLiteral("/components/") + QLatin1String(name),
                                folder.filePath(QLatin1String(name))));
    QDir().mkpath(folder.filePath(QStringLiteral("datasheets")));
    const QString sheet = folder.filePath(QStringLiteral("datasheets/lm358.pdf"));
    // The first line of a PDF is enough: the opener written below never looks at its argument.
    writeFile(sheet, QStringLiteral("%PDF-1.4\n"));
    // Takes the export first and the library second, the reverse of readPair's arguments.
    ReadASCIIComponents(db_.catalog(), folder.filePath(QStringLiteral("analog.asc")),
                        folder.filePath(QStringLiteral("analog.eli")));
    // An opener that finds no application, as xdg-open ends then.
    QDir().mkpath(folder.filePath(QStringLiteral("bin")));
    const QString opener = folder.filePath(QStringLiteral("bin/xdg-open"));
    // xdg-open says much on its way out (17 lines on a desktop without an application).
    writeFile(opener, QStringLiteral("#!/bin/sh\nfor i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16; do echo \"line $i\" >&2; "
                                     "done\necho 'xdg-open: no method available' >&2\nexit 3\n"));
    // writeFile makes a plain file; without the execute bit a search along PATH would pass over it
    // and could reach the desktop's real opener.
    QFile::setPermissions(opener, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Saves PATH when it is built and puts it back when the scope ends, also when an ASSERT
    // returns early, so that later tests in this process do not see the changed value. It is
    // declared after the folder and so is destroyed before it: PATH never names a deleted folder.
    const struct RestoredPath {
        QByteArray saved = qgetenv("PATH");
        ~RestoredPath() { qputenv("PATH", saved); }
    } path;
    // The test's folder comes first so that its xdg-open wins over an installed one; the rest of
    // PATH stays usable behind it.
    qputenv("PATH", QFile::encodeName(folder.filePath(QStringLiteral("bin"))) + ":" + path.saved);

    showWindow();
    pages()->setCurrentIndex(3);
    QCoreApplication::processEvents();
    auto* dataSheet = control<QLabel>("dbtxDataSheet");
    // Makes sure the label shows the first component's sheet before it is clicked. It holds the
    // relative path as imported, whereas the message checked below names the full path.
    ASSERT_EQ(dataSheet->text(), QStringLiteral("datasheets/lm358.pdf"));
    ErrorBoxWatch boxes;
    QTest::mouseDClick(dataSheet, Qt::LeftButton);
    // The opener is a process of its own, so its failure arrives some time after the double click.
    // The wait keeps events running and ends as soon as a box is there; the ASSERT after it
    // protects the calls of front().
    EXPECT_TRUE(QTest::qWaitFor([&] { return !boxes.boxes().empty(); }, 15000));
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes().front().text, QStringLiteral("The desktop has no application that opens %1.").arg(sheet));
    // The first two lines and the last one together show that the opener's output was not cut at
    // either end. The script's final echo also writes a line break, which the details must not
    // keep, or endsWith would fail.
    EXPECT_TRUE(boxes.boxes().front().details.startsWith(QLatin1String("line 1\nline 2")));
    EXPECT_TRUE(boxes.boxes().front().details.endsWith(QLatin1String("xdg-open: no method available")));
    EXPECT_EQ(boxes.boxes().front().title, testProgramTitle);
}

TEST_F(MainWindow, OpensWithItsCaptionPlaceSizeFontAndIcon)
{
    EXPECT_EQ(window_.objectName(), QStringLiteral("fmVelmora"));
    EXPECT_EQ(window_.windowTitle(), QStringLiteral("Velmora"));
    EXPECT_EQ(window_.pos(), QPoint(design::px(70), design::px(41)));
    // The size without the frame. It leaves 7 designed pixels to the right of the page control
    // (1714 - 1 - 1706) and 5 below it (977 - 13 - 959).
    EXPECT_EQ(window_.size(), design::size({1714, 977}));
    EXPECT_EQ(window_.font().pixelSize(), design::px(13));
    EXPECT_TRUE(window_.font().bold());
    // A button deep inside a page stands for the rest: it has to inherit the window's font, not
    // bring its own.
    EXPECT_EQ(control("btnReadASCIIComponents")->font(), window_.font());
    // The icon has to carry these sizes itself; scaling one picture would not put them into
    // availableSizes.
    const QList<QSize> iconSizes = window_.windowIcon().availableSizes();
    for (const int pixels : {16, 32, 48})
        EXPECT_TRUE(iconSizes.contains(QSize(pixels, pixels))) << pixels;
}

TEST_F(MainWindow, HoldsItsPagesInOrderAndOpensOnTheThird)
{
    // In tab order: the index in this table is the expected page index, and the loop below runs to
    // the count asserted before it.
    const struct {
        const char* name;
        const char* caption;
    } expected[] = {
        {"tabReadAsciiPatterns", "read ASCII patterns"},
        {"tabSearchPatterns", "search patterns"},
        {"tabReadAsciiComponents", "read ASCII components"},
        {"tabSearchComponents", "search components"},
        {"tabCheckCatalog", "check catalog"},
    };
    // The four pages keep their order; the catalog check comes after them.
    ASSERT_EQ(pages()->count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(pages()->widget(i)->objectName(), QLatin1String(expected[i].name)) << i;
        EXPECT_EQ(pages()->tabText(i), QLatin1String(expected[i].caption)) << i;
    }
    EXPECT_EQ(pages()->currentIndex(), 2);
    EXPECT_EQ(pages()->geometry(), design::rect({1, 13, 1706, 959}));
}

// Ctrl+F goes to the name box of the page shown (or its library box on an import page);
// Ctrl+Q closes the window.
TEST_F(MainWindow, CtrlFGoesToThePagesNameBoxAndCtrlQQuits)
{
    // The box is the one expected to take the focus on that page; the second box of an import page
    // or of the component search must not get it.
    const struct {
        int page;
        const char* box;
    } cases[] = {{1, "edPatternNameSearch"}, {3, "lbedComponentNameSearch1"}, {0, "edPatternLibraryFileName"},
                 {2, "edComponentLibraryFileName"}};
    for (const auto& c : cases) {
        showPage(Page(c.page));
        auto* box = control<QLineEdit>(c.box);
        // Some text is needed so that the check of the selection means something: in an empty box
        // the selected text is empty whether or not the shortcut selects it.
        box->setText(QStringLiteral("abc"));
        // Takes the focus away from the box first, so that a shortcut that does nothing cannot
        // pass on a focus left over from earlier.
        pages()->tabBar()->setFocus();
        // Sent to the window and not to the focused widget, as the shortcut has to work wherever
        // the focus is.
        QTest::keyClick(&window_, Qt::Key_F, Qt::ControlModifier);
        EXPECT_EQ(QApplication::focusWidget(), box) << c.box;
        EXPECT_EQ(box->selectedText(), QStringLiteral("abc")) << c.box;
    }
    ASSERT_TRUE(window_.isVisible());
    QTest::keyClick(&window_, Qt::Key_Q, Qt::ControlModifier);
    // Closing only hides the window here: window_ is a member of the fixture and is destroyed with
    // it.
    EXPECT_FALSE(window_.isVisible());
}

// Alt and a caption's marked letter go to the box the caption names; on each page a letter
// marks one caption only.
TEST_F(MainWindow, AltAndACaptionsLetterGoToItsBox)
{
    // Two letters may lead to one box, as S and 1 do on page 3, but no letter may appear twice on
    // a page. Alt+T names the type group and is expected to land on one of its items, not on the
    // group box.
    const struct {
        int page;
        Qt::Key key;
        const char* box;
    } cases[] = {
        {0, Qt::Key_O, "edPatternLibraryFileName"},   {0, Qt::Key_N, "edASCIIPatternFileName"},
        {1, Qt::Key_D, "ckbxPadsNotRequired"},        {1, Qt::Key_T, "rgPatternType_2"},
        {1, Qt::Key_M, "spinMinimumPitch"},           {1, Qt::Key_N, "edPatternNameSearch"},
        {1, Qt::Key_H, "dbedPatternLibraryHint"},     {1, Qt::Key_F, "dbedPatternLibraryFileName"},
        {2, Qt::Key_O, "edComponentLibraryFileName"}, {2, Qt::Key_N, "edASCIIComponentFileName"},
        {3, Qt::Key_T, "rgComponentPatternType_2"},   {3, Qt::Key_M, "spinComponentMinimumPitch"},
        {3, Qt::Key_S, "lbedComponentNameSearch1"},   {3, Qt::Key_1, "lbedComponentNameSearch1"},
        {3, Qt::Key_2, "lbedComponentNameSearch2"},   {3, Qt::Key_H, "dbedComponentHint"},
        {3, Qt::Key_F, "dbedComponentFileName"},
    };
    for (const auto& c : cases) {
        showPage(Page(c.page));
        pages()->tabBar()->setFocus();
        QTest::keyClick(&window_, c.key, Qt::AltModifier);
        // The message asks for the focus widget again and handles its absence, since a shortcut
        // that fails may leave none.
        EXPECT_EQ(QApplication::focusWidget(), control(c.box))
            << c.box << " got " << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
    }

    for (int page = 0; page < pages()->count(); ++page) {
        // A fresh map for each page, because only captions on the same page compete for a letter.
        // It leads from the letter to the name of the widget that has it.
        std::map<QChar, QString> marked;
        const auto mark = [&](const QString& caption, const QString& owner) {
            // A doubled ampersand shows as a plain one and marks nothing. It is replaced by two
            // blanks, not removed, so that positions still fit the original caption: in "A && &B"
            // the mark is found at 5 and the letter B at 6.
            const qsizetype at = QString(caption).replace(QLatin1String("&&"), QLatin1String("  ")).indexOf(QLatin1Char('&'));
            // No mark at all, or an ampersand at the very end with no letter after it.
            if (at < 0 || at + 1 >= caption.size())
                return;
            // In lower case because Alt with a letter makes no difference between cases: "&Name"
            // and "u&nit" would clash.
            const QChar letter = caption.at(at + 1).toLower();
            EXPECT_FALSE(marked.count(letter)) << "page " << page << ": " << owner.toStdString() << " and "
                                               << marked[letter].toStdString() << " share Alt+" << QString(letter).toStdString();
            marked[letter] = owner;
        };
        // In a label without a buddy the ampersand is ordinary text and starts no shortcut, so
        // such labels are left out.
        for (const QLabel* label : pages()->widget(page)->findChildren<QLabel*>())
            if (label->buddy())
                mark(label->text(), label->objectName());
        for (const QGroupBox* group : pages()->widget(page)->findChildren<QGroupBox*>())
            mark(group->title(), group->objectName());
        // Covers push buttons, check boxes and radio buttons alike. Hidden and disabled ones are
        // found too and count as owners of their letter.
        for (const QAbstractButton* button : pages()->widget(page)->findChildren<QAbstractButton*>())
            mark(button->text(), button->objectName());
    }
}

// The window does not shrink below a size at which every filter control can be reached;
// grown beyond its designed width, the grids give the growth to their name columns.
TEST_F(MainWindow, KeepsEveryFilterReachableAndGivesGrowthToTheNameColumns)
{
    const QSize designed = window_.size();
    // Asks for less than the window allows, so that it stops at its minimum size; the next checks
    // prove that such a minimum exists.
    window_.resize(400, 300);
    QCoreApplication::processEvents();
    EXPECT_GT(window_.width(), 400);
    EXPECT_GT(window_.height(), 300);
    EXPECT_LT(window_.width(), design::px(1100)) << "the filter rows break instead of setting the least width";
    const struct {
        Page page;
        const char* name;
    } reachable[] = {
        {Page(1), "edPatternNameSearch"}, {Page(1), "btnPatternNameSearchClear"}, {Page(1), "spinMinimumPitch"},
        {Page(1), "dbgridPatterns"},      {Page(3), "btnComponentNameSearchClear"},
        {Page(3), "lbedComponentNameSearch2"}, {Page(3), "dbgridComponents"}, {Page(3), "lbComponentDataSheet"},
        {PatternImportPage, "btnAllPatternsFromDirectory"}, {PatternImportPage, "btnBrowseASCIIPatternFileName"},
    };
    for (const auto& c : reachable) {
        showPage(c.page);
        QWidget* w = control(c.name);
        // Mapped to the window because each control's own geometry is relative to its parent.
        const QRect inWindow(w->mapTo(&window_, QPoint(0, 0)), w->size());
        EXPECT_TRUE(window_.rect().contains(inWindow)) << c.name;
        EXPECT_GT(w->width(), 0) << c.name;
        EXPECT_GT(w->height(), 0) << c.name;
    }

    // The widths below are the base for the comparison, so the window must be back at its designed
    // size before they are read.
    window_.resize(designed);
    showPage(Page(1));
    auto* patterns = control<QTableView>("dbgridPatterns");
    const int patternName = patterns->columnWidth(1);
    showPage(Page(3));
    auto* components = control<QTableView>("dbgridComponents");
    const int componentName = components->columnWidth(1);
    const int itsPattern = components->columnWidth(2);
    const int uid = components->columnWidth(0);
    // An odd growth shows how the remainder is shared. In GrowthKeeper::spread, 301 over two
    // columns is 150 each with 1 left over, and the first column takes it: 151 for the name and
    // 150 for the pattern. The UID column is not in the list and keeps its width.
    window_.resize(designed + QSize(301, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(components->columnWidth(1), componentName + 151);
    EXPECT_EQ(components->columnWidth(2), itsPattern + 150);
    EXPECT_EQ(components->columnWidth(0), uid);
    // The pattern grid was on a hidden page during the resize; showing the page lets it take its
    // new size. It has one growing column, which gets the whole 301.
    showPage(Page(1));
    EXPECT_EQ(patterns->columnWidth(1), patternName + 301);
    window_.resize(designed);
    QCoreApplication::processEvents();
    // Exact equality holds because spread adds the growth to the widths stored at the start, not
    // to the current ones, so repeated resizing cannot add up.
    EXPECT_EQ(patterns->columnWidth(1), patternName) << "back at the designed width";
}

// The controls of a page a user sees and works: buttons, boxes, grids, captions; not the
// parts a control is made of (a spin box's editor, a grid's scroll bars).
std::vector<QWidget*> controlsOf(QWidget* page)
{
    // Callers must show the page first: widgets on a hidden page are not visible and would all be
    // left out. The pointers stay owned by the page.
    std::vector<QWidget*> found;
    for (QWidget* w : page->findChildren<QWidget*>()) {
        bool part = false;
        // Climbs from the widget's parent up to the page and looks for an enclosing composite
        // control. The type of the widget alone is not enough: a spin box's editor is a QLineEdit
        // and a grid's header is an item view, so both would pass as controls.
        for (QWidget* up = w->parentWidget(); up && up != page; up = up->parentWidget())
            part = part || qobject_cast<QAbstractScrollArea*>(up) || qobject_cast<QAbstractSpinBox*>(up) ||
                   qobject_cast<QComboBox*>(up);
        // A label without text shows nothing that could be cut, so it is not counted.
        const auto* label = qobject_cast<QLabel*>(w);
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                             qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w) ||
                             qobject_cast<QAbstractItemView*>(w) || qobject_cast<QGroupBox*>(w) ||
                             (label && !label->text().isEmpty());
        if (control && !part && w->isVisible())
            found.push_back(w);
    }
    return found;
}

// At its least size the window shows every control of every page whole: the pattern page's
// filter row breaks in two below its designed width, and no control covers another.
TEST_F(MainWindow, AtItsLeastSizeEveryControlIsWholeAndUncovered)
{
    const QSize designed = window_.size();
    // Far below any minimum, so the window takes the least size it allows.
    window_.resize(1, 1);
    QCoreApplication::processEvents();
    EXPECT_LT(window_.width(), design::px(1100)) << "a screen of 1024 pixels holds it";
    for (int page = 0; page < pages()->count(); ++page) {
        showPage(Page(page));
        const std::vector<QWidget*> controls = controlsOf(pages()->widget(page));
        // Guards the loops below, which would pass without checking anything if the list came back
        // empty.
        ASSERT_GT(controls.size(), 3u) << "page " << page;
        for (QWidget* w : controls) {
            const QRect inWindow(w->mapTo(&window_, QPoint(0, 0)), w->size());
            EXPECT_TRUE(window_.rect().contains(inWindow)) << w->objectName().toStdString() << " on page " << page;
            EXPECT_GT(w->width(), 0) << w->objectName().toStdString();
            EXPECT_GT(w->height(), 0) << w->objectName().toStdString();
            // A label is never resized to fit its text by itself, so a width below its size hint
            // means that some of the text is not shown.
            if (qobject_cast<QLabel*>(w)) {
                EXPECT_GE(w->width(), w->sizeHint().width()) << w->objectName().toStdString() << " cuts its text";
            }
            for (QWidget* other : controls) {
                // Geometries can be compared only between children of one parent. This also leaves
                // out a group and the controls inside it, which overlap by design.
                if (other == w || other->parentWidget() != w->parentWidget())
                    continue;
                EXPECT_FALSE(w->geometry().intersects(other->geometry()))
                    << w->objectName().toStdString() << " covers " << other->objectName().toStdString();
            }
        }
    }
    // Narrower than designed, the pattern grid keeps its designed width (its columns stay
    // in sight) and the drawing beside it gives up its own.
    for (const int narrower : {100, designed.width()}) {
        window_.resize(designed - QSize(narrower, 0));
        showPage(Page(1));
        // At the designed size the grid ends at 706 and the drawing starts at 714 with a width of
        // 975. Narrowing must come out of the 975 and leave the 700 as they are.
        EXPECT_EQ(control("dbgridPatterns")->width(), design::rect({6, 232, 700, 684}).width()) << narrower;
        EXPECT_LT(control("viewPatternFootprint")->width(), design::rect({714, 232, 975, 466}).width()) << narrower;
    }
    // Back at its designed size, the row is one again.
    window_.resize(designed);
    showPage(Page(1));
    // Exact places, because the breaking of the row must be undone completely, not just roughly.
    EXPECT_EQ(control("grpPatternNameSearch")->geometry(), design::rect({1069, 27, 487, 60}));
    EXPECT_EQ(control("dbgridPatterns")->geometry(), design::rect({6, 232, 700, 684}));
}

// At the designed size, and as the grid keeps its width narrower than that, every column
// of the pattern grid is in sight, the short ones (all but the name and the hash code)
// with their whole titles; so is every column of the component grid.
TEST_F(MainWindow, TheGridsShowEveryColumn)
{
    const QSize designed = window_.size();
    // Column numbers whose titles must fit. In the pattern grid this leaves out 1 and 2, the name
    // and the hash code; for the component grid no title is checked, only the sum of the widths.
    const struct {
        Page page;
        const char* grid;
        std::vector<int> shortColumns;
    } grids[] = {{Page(1), "dbgridPatterns", {0, 3, 4, 5}}, {Page(3), "dbgridComponents", {}}};
    for (const QSize size : {designed, designed - QSize(100, 0)}) {
        window_.resize(size);
        for (const auto& g : grids) {
            showPage(g.page);
            auto* grid = control<QTableView>(g.grid);
            const QHeaderView* titles = grid->horizontalHeader();
            int sum = 0;
            for (int column = 0; column < titles->count(); ++column)
                sum += titles->sectionSize(column);
            // The viewport is the area left without the frame, the headers and a visible scroll
            // bar, so a sum within it means no column has to be scrolled to.
            EXPECT_LE(sum, grid->viewport()->width()) << g.grid << " at " << size.width();
            // The size hint is the width the header needs to show its title whole.
            for (const int column : g.shortColumns)
                EXPECT_GE(titles->sectionSize(column), titles->sectionSizeHint(column)) << g.grid << " column " << column;
        }
    }
}

// With a memory, the window starts at its last size and place with the import pages'
// last paths, and still on its designed page.
TEST(WindowMemory, KeepsThePlaceAndThePathsButNotThePage)
{
    TestCatalog db(Engine::SQLite);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("velmora.conf"));
    // Each window gets its own QSettings on the same file and owns it, so what the second window
    // knows has passed through the stored settings and not through a shared object.
    const auto memory = [&] {
        return std::make_unique<velmora::WindowMemory>(std::make_unique<QSettings>(file, QSettings::IniFormat));
    };
    // Entry i belongs to entry i of the box names below. None of these files is created: a path is
    // remembered as text.
    const QString paths[] = {dir.filePath(QStringLiteral("p.lib")), dir.filePath(QStringLiteral("p.asc")),
                             dir.filePath(QStringLiteral("c.eli")), dir.filePath(QStringLiteral("c.asc"))};
    const char* boxes[] = {"edPatternLibraryFileName", "edASCIIPatternFileName", "edComponentLibraryFileName",
                           "edASCIIComponentFileName"};
    QSize designedSize;
    QString designedPath;
    const QSize chosenSize(1300, 700);
    {
        tfmVelmora first(db.connectAgain(), memory());
        first.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&first));
        designedSize = first.size();
        designedPath = velmora::test::findControl<QLineEdit>(first, boxes[0])->text();
        for (int i = 0; i < 4; ++i)
            velmora::test::findControl<QLineEdit>(first, boxes[i])->setText(paths[i]);
        // Leaves the window on a page other than the opening one; otherwise the last check on the
        // second window could not tell a forgotten page from a remembered one.
        first.findChild<QTabWidget*>(QStringLiteral("pgctlVelmora"))->setCurrentIndex(1);
        first.resize(chosenSize);
        first.close();
    }
    // If the chosen size were the designed one, the size check below would hold even with no
    // memory at work.
    ASSERT_NE(designedSize, chosenSize);
    tfmVelmora second(db.connectAgain(), memory());
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    EXPECT_EQ(second.size(), chosenSize);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(velmora::test::findControl<QLineEdit>(second, boxes[i])->text(), paths[i]) << boxes[i];
    EXPECT_EQ(second.findChild<QTabWidget*>(QStringLiteral("pgctlVelmora"))->currentIndex(), 2);

    // Without a memory: the designed size and paths.
    tfmVelmora plain(db.connectAgain());
    plain.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain));
    EXPECT_EQ(plain.size(), designedSize);
    EXPECT_EQ(velmora::test::findControl<QLineEdit>(plain, boxes[0])->text(), designedPath);
}

// A place remembered from a larger screen opens fitted into this one.
TEST(WindowMemory, APlaceFromALargerScreenIsFittedIntoThisOne)
{
    TestCatalog db(Engine::SQLite);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("velmora.conf"));
    const auto memory = [&] {
        return std::make_unique<velmora::WindowMemory>(std::make_unique<QSettings>(file, QSettings::IniFormat));
    };
    // The part of the screen that panels and docks leave free, which is what the window has to fit
    // into.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    {
        tfmVelmora first(db.connectAgain(), memory());
        first.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&first));
        // Stands for a larger screen: starting 200 to the right and 100 down with 300 by 200 more
        // than the available size, it reaches 500 past the right edge and 300 past the lower one.
        // Both the place and the size have to be corrected.
        first.setGeometry(QRect(available.topLeft() + QPoint(200, 100), available.size() + QSize(300, 200)));
        first.close();
    }
    tfmVelmora second(db.connectAgain(), memory());
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    // Tests the frame and not just the content, since a title bar outside the screen could not be
    // grasped.
    EXPECT_TRUE(available.contains(second.frameGeometry())) << "the frame lies outside the screen";
}

TEST_F(MainWindow, ImportControlsSitWhereDesignedInsideTheirParents)
{
    for (const ControlCase& c : importControls) {
        // Needed for each entry because isVisible is false for a control on a page that is not on
        // show.
        showPage(c.page);
        const QWidget* widget = control(c.name);
        EXPECT_EQ(widget->parentWidget()->objectName(), QLatin1String(c.parent)) << c.name;
        EXPECT_EQ(captionOf(widget), QLatin1String(c.caption)) << c.name;
        EXPECT_EQ(widget->geometry(), design::rect(c.place)) << c.name;
        EXPECT_TRUE(widget->parentWidget()->rect().contains(widget->geometry())) << c.name << " is clipped";
        EXPECT_TRUE(widget->isVisible()) << c.name;
        // The read buttons follow their file pairs (the example files do not exist here).
        if (!QLatin1String(c.name).startsWith(QLatin1String("btnRead"))) {
            EXPECT_TRUE(widget->isEnabled()) << c.name;
        }
    }
    // The two path rows of each page line up: boxes and browse buttons at the same left
    // and right edges in the window.
    const auto inWindow = [this](const char* name) {
        // The boxes of a pair sit in different groups, so their edges are comparable only in
        // window coordinates.
        QWidget* w = control(name);
        return QRect(w->mapTo(&window_, QPoint(0, 0)), w->size());
    };
    // Each pair deduces to two const char pointers, not arrays, so names of different lengths can
    // stand in one list.
    for (const auto& [upper, lower] : {std::pair("edPatternLibraryFileName", "edASCIIPatternFileName"),
                                       std::pair("btnBrowsePatternLibraryFileName", "btnBrowseASCIIPatternFileName"),
                                       std::pair("edComponentLibraryFileName", "edASCIIComponentFileName"),
                                       std::pair("btnBrowseComponentLibraryFileName", "btnBrowseASCIIComponentFileName")}) {
        // The page follows from the name: the pattern controls contain "Pattern" and the component
        // controls do not.
        showPage(QLatin1String(upper).contains(QLatin1String("Pattern")) ? PatternImportPage : ComponentImportPage);
        EXPECT_EQ(inWindow(upper).left(), inWindow(lower).left()) << upper << " and " << lower;
        EXPECT_EQ(inWindow(upper).right(), inWindow(lower).right()) << upper << " and " << lower;
        EXPECT_EQ(inWindow(upper).height(), inWindow(lower).height()) << upper << " and " << lower;
    }
}

TEST_F(MainWindow, PathBoxesStartWithALibraryInTheSuitesFolderAndItsExport)
{
    const struct {
        const char* library;
        const char* exportBox;
        const char* extension;
    } cases[] = {
        {"edPatternLibraryFileName", "edASCIIPatternFileName", ".lib"},
        {"edComponentLibraryFileName", "edASCIIComponentFileName", ".eli"},
    };
    for (const auto& c : cases) {
        const QString library = control<QLineEdit>(c.library)->text();
        EXPECT_TRUE(library.startsWith(QLatin1String("/opt/velmora/lib/"))) << library.toStdString();
        // An ASSERT because the next step cuts off four characters and relies on them being the
        // extension: "x.lib" becomes "x" and then "x.asc".
        ASSERT_TRUE(library.endsWith(QLatin1String(c.extension))) << library.toStdString();
        EXPECT_EQ(control<QLineEdit>(c.exportBox)->text(), library.chopped(4) + QStringLiteral(".asc"));
    }
}

TEST_F(MainWindow, ResizingKeepsEveryAnchoredDistance)
{
    const QSize designed = window_.size();
    // Smaller than designed, down to the window's minimum width.
    const QSize growths[] = {{300, 200}, {-100, -120}, {0, 0}};
    // The last growth of zero brings the window back to its designed size, which shows that
    // growing and shrinking leave no drift behind.
    for (const QSize growth : growths) {
        window_.resize(designed + growth);
        QCoreApplication::processEvents();
        QRect pageControl = design::rect({1, 13, 1706, 959});
        // The page control takes the whole growth both ways: with 300 by 200 it goes from 1706 by
        // 959 to 2006 by 1159 in designed pixels taken one to one. The import controls inside
        // follow its width only.
        pageControl.setSize(pageControl.size() + growth);
        EXPECT_EQ(pages()->geometry(), pageControl) << growth.width() << "x" << growth.height();
        for (const ControlCase& c : importControls) {
            showPage(c.page);
            EXPECT_EQ(control(c.name)->geometry(), anchoredPlace(c, growth))
                << c.name << " after growing by " << growth.width() << "x" << growth.height();
        }
    }
}

TEST_F(MainWindow, TabVisitsEachImportPageInItsFocusOrder)
{
    // The orders are not those of the eye: the pattern page starts at its read button and visits
    // the export row before the library row, whereas the component page goes from top to bottom.
    const struct {
        Page page;
        std::vector<const char*> order;
    } cases[] = {
        {PatternImportPage,
         {"btnReadASCIIPatterns", "edASCIIPatternFileName", "btnBrowseASCIIPatternFileName",
          "edPatternLibraryFileName", "btnBrowsePatternLibraryFileName", "btnAllPatternsFromDirectory"}},
        {ComponentImportPage,
         {"edComponentLibraryFileName", "btnBrowseComponentLibraryFileName", "edASCIIComponentFileName",
          "btnBrowseASCIIComponentFileName", "btnReadASCIIComponents", "btnAllComponentsFromDirectory"}},
    };
    // Qt reports a focus widget only while one of the program's windows is active, so the test has
    // to wait for that before it reads any focus.
    window_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    // Existing pairs, so that the read buttons are enabled and take the focus.
    control<QLineEdit>("edPatternLibraryFileName")->setText(samples + "/patterns/general.lib");
    control<QLineEdit>("edASCIIPatternFileName")->setText(samples + "/patterns/general.asc");
    control<QLineEdit>("edComponentLibraryFileName")->setText(samples + "/components/analog.eli");
    control<QLineEdit>("edASCIIComponentFileName")->setText(samples + "/components/analog.asc");
    for (const auto& c : cases) {
        showPage(c.page);
        control(c.order.front())->setFocus(Qt::TabFocusReason);
        for (std::size_t i = 1; i < c.order.size(); ++i) {
            // The key goes to whatever has the focus, so after one wrong stop the following steps
            // are reported as wrong as well; the first failure is the one to read.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            ASSERT_NE(QApplication::focusWidget(), nullptr);
            EXPECT_EQ(QApplication::focusWidget()->objectName(), QLatin1String(c.order[i])) << "step " << i;
        }
    }
}

// On the search pages Tab and Shift+Tab leave the grid along the page's focus order, which
// passes over what is disabled (a navigator button that cannot move, the pads box under
// "don't care") and stops in the type group at its selected item; the arrow keys move in
// the grid, and Ctrl+Tab goes to the next page as in any page control.
TEST_F(WindowBeforeStartUp, TabLeavesTheSearchGridsAlongTheirPagesFocusOrder)
{
    // Imported before the window is shown so that the grids open with rows: the test needs a
    // current cell in row 0 and another row below it.
    ReadASCIIPatterns(db_.catalog(), samples + QStringLiteral("/patterns/general.asc"),
                      samples + QStringLiteral("/patterns/general.lib"));
    ReadASCIIComponents(db_.catalog(), samples + QStringLiteral("/components/analog.asc"),
                        samples + QStringLiteral("/components/analog.eli"));
    showWindow();
    window_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    // The page control's tabs, the window's stop between the end of a page and its start.
    const char* const pageTabs = "qt_tabwidget_tabbar";
    // Each list begins and ends with the grid, so that one full round is walked. Which navigator
    // button appears depends on the current row: on the first row of several, the button to the
    // last one can move.
    const struct {
        int page;
        const char* grid;
        std::vector<const char*> order;  // from the grid round to it again
    } cases[] = {
        {1, "dbgridPatterns",
         {"dbgridPatterns", "ckbxPadsNotRequired", "rgPatternType_2", "spinMinimumPitch", "edPatternNameSearch",
          "btnPatternNameSearchClear", "dbedPatternLibraryHint", "dbedPatternLibraryFileName", "tvPatternUses", pageTabs,
          "navPatternsLast", "dbgridPatterns"}},
        {3, "dbgridComponents",
         {"dbgridComponents", "navComponentsLast", "rgComponentPatternType_2", "spinComponentMinimumPitch",
          "lbedComponentNameSearch1", "btnComponentNameSearchClear", "lbedComponentNameSearch2",
          "ckbxOnlyThisComponentLibrary", "dbedComponentHint", "dbedComponentFileName", pageTabs,
          "dbgridComponents"}},
    };
    for (const auto& c : cases) {
        showPage(Page(c.page));
        auto* grid = control<QTableView>(c.grid);
        grid->setFocus(Qt::TabFocusReason);
        const QModelIndex start = grid->currentIndex();
        // With no current cell the checks that Tab moved nothing would compare two invalid indexes
        // and pass.
        ASSERT_EQ(start.row(), 0) << c.grid;
        for (std::size_t i = 1; i < c.order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            ASSERT_NE(QApplication::focusWidget(), nullptr);
            EXPECT_EQ(QApplication::focusWidget()->objectName(), QLatin1String(c.order[i])) << c.grid << " Tab " << i;
        }
        // Walks the same list backwards. The test compares first and decrements afterwards, so for
        // the 12 entries of the pattern page the body sees 10 down to 0 and the unsigned index is
        // never used below 0.
        for (std::size_t i = c.order.size() - 1; i-- > 0;) {
            // Qt delivers Shift+Tab as the key Backtab with Shift held, not as Tab with a
            // modifier.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            ASSERT_NE(QApplication::focusWidget(), nullptr);
            EXPECT_EQ(QApplication::focusWidget()->objectName(), QLatin1String(c.order[i])) << c.grid << " Shift+Tab " << i;
        }
        EXPECT_EQ(grid->currentIndex(), start) << c.grid << ": Tab moved no cell";

        QTest::keyClick(grid, Qt::Key_Down);
        EXPECT_EQ(grid->currentIndex().row(), start.row() + 1) << c.grid;
        QTest::keyClick(grid, Qt::Key_Right);
        EXPECT_EQ(grid->currentIndex().column(), start.column() + 1) << c.grid;
        // Taken after the arrow keys, so that Ctrl+Tab is tested from a cell other than the first
        // and a jump back to the start would be noticed.
        const QModelIndex moved = grid->currentIndex();
        grid->setFocus(Qt::TabFocusReason);
        QTest::keyClick(grid, Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(grid->currentIndex(), moved) << c.grid << ": Ctrl+Tab moved no cell";
        EXPECT_EQ(pages()->currentIndex(), (c.page + 1) % pages()->count()) << c.grid << ": Ctrl+Tab goes to the next page";
    }
}

// Runs its test once for each engine, since the import has to store the same rows in both
// databases.
class ReadButtons : public WindowTest, public ::testing::TestWithParam<Engine> {
protected:
    // GetParam may be called this early, before the TestWithParam base is built, because it is
    // static and gtest sets the parameter before it creates the fixture.
    ReadButtons() : WindowTest(GetParam()) {}
    void SetUp() override { showWindow(); }
};

TEST_P(ReadButtons, EachImportsTheBoxTextsOfItsPageUnchanged)
{
    QTemporaryDir dir;
    // Has a blank at both ends of the file name. Trimming anywhere between the box and the catalog
    // would register another key, and the query by name would come back empty.
    const QString blanks = dir.filePath(QStringLiteral(" other.lib "));
    // The library only has to exist for the button to be enabled; its content is empty and the
    // rows come from the export.
    writeFile(blanks);
    const struct {
        const char* name;
        Page page;
        QString library;
        QString exportPath;
        const char* libraries;
        const char* rows;
        int rowCount;
    } cases[] = {
        {"patterns", PatternImportPage, samples + "/patterns/general.lib", samples + "/patterns/general.asc",
         "PatternFileNames", "Patterns", 4},
        {"components", ComponentImportPage, samples + "/components/analog.eli", samples + "/components/analog.asc",
         "ComponentFileNames", "Components", 5},
        // The library path is only a key: blanks around it stay part of it.
        {"patterns, library path with blanks", PatternImportPage, blanks,
         samples + "/patterns/general.asc", "PatternFileNames", "Patterns", 4},
    };
    for (const auto& c : cases) {
        ErrorBoxWatch boxes;
        readPair(c.page, c.library, c.exportPath);
        // The message is built only on failure, when there is a first box to quote.
        EXPECT_TRUE(boxes.boxes().empty()) << c.name << ": " << boxes.boxes().front().text.toStdString();
        const QString libraries = QLatin1String(c.libraries);
        // Quotes in the path are doubled because the path stands inside an SQL literal. The text
        // must match exactly, blanks included.
        const QString library =
            db_.rows(QStringLiteral("select UID from %1 where FileName = '%2'").arg(libraries, QString(c.library).replace("'", "''")));
        ASSERT_FALSE(library.isEmpty()) << c.name << ": the library was not registered under its box text";
        // Counted by library and not over the whole table, because the first and the third case
        // read the same export under different library paths.
        EXPECT_EQ(db_.rows(QStringLiteral("select count(*) from %1 where LibraryUID = %2").arg(QLatin1String(c.rows), library)),
                  QString::number(c.rowCount))
            << c.name;
        // WaitCursor takes the hourglass back in its destructor; one left over would stay on top
        // of the whole program after the import.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ReadButtons, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         velmora::test::engineName<::testing::TestParamInfo<Engine>>);

TEST_F(MainWindow, AFailingImportShowsItsErrorAndTheProgramGoesOn)
{
    QTemporaryDir dir;
    // 60 characters, used as a pattern name the catalog refuses. The same text is expected in the
    // message, so the user can find the pattern.
    const QString tooLong(60, QLatin1Char('X'));
    writeFile(dir.filePath(QStringLiteral("toolong.asc")),
              QStringLiteral("(AsciiLibrary \"pattern\"\n  (Patterns\n    (Pattern \"%1\"\n      (Pad 1)\n    )\n  )\n)\n").arg(tooLong));
    const struct {
        const char* name;
        Page page;
        QString exportPath;
        QString shownInMessage;
        QString goodLibrary;
        QString goodExport;
        const char* rows;
        int rowCount;
    } cases[] = {
        {"pattern export missing", PatternImportPage, dir.filePath("missing.asc"), dir.filePath("missing.asc"),
         samples + "/patterns/general.lib", samples + "/patterns/general.asc", "Patterns", 4},
        {"pattern that cannot be stored", PatternImportPage, dir.filePath("toolong.asc"), tooLong,
         samples + "/patterns/general.lib", samples + "/patterns/general.asc", "Patterns", 4},
        {"component export missing", ComponentImportPage, dir.filePath("gone.asc"), dir.filePath("gone.asc"),
         samples + "/components/analog.eli", samples + "/components/analog.asc", "Components", 5},
    };
    writeFile(dir.filePath(QStringLiteral("some.lib")));
    for (const auto& c : cases) {
        {
            // The button was enabled by its check; the export went away after it.
            const bool vanishes = !QFileInfo::exists(c.exportPath);
            if (vanishes)
                writeFile(c.exportPath);
            const bool patterns = c.page == PatternImportPage;
            showPage(c.page);
            control<QLineEdit>(patterns ? "edPatternLibraryFileName" : "edComponentLibraryFileName")
                ->setText(dir.filePath(QStringLiteral("some.lib")));
            control<QLineEdit>(patterns ? "edASCIIPatternFileName" : "edASCIIComponentFileName")->setText(c.exportPath);
            if (vanishes)
                QFile::remove(c.exportPath);
            // Created after the texts are set, so that only boxes raised by the click are counted.
            // The inner scope ends it before the second watch begins.
            ErrorBoxWatch boxes;
            QTest::mouseClick(control<QPushButton>(patterns ? "btnReadASCIIPatterns" : "btnReadASCIIComponents"),
                              Qt::LeftButton);
            ASSERT_EQ(boxes.boxes().size(), 1u) << c.name;
            const ErrorBoxWatch::Box& box = boxes.boxes().front();
            EXPECT_EQ(box.title, testProgramTitle) << c.name;
            EXPECT_TRUE(box.text.contains(c.shownInMessage)) << c.name << ": " << box.text.toStdString();
            EXPECT_TRUE(box.text.endsWith(QLatin1Char('.'))) << c.name << ": " << box.text.toStdString();
        }
        // The failure leaves the import early, so the cursor is restored only if that is done on
        // every way out, as a WaitCursor on the stack does.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << c.name << ": the hourglass stayed";
        EXPECT_TRUE(window_.isVisible()) << c.name;

        // The same button works again.
        ErrorBoxWatch boxes;
        readPair(c.page, c.goodLibrary, c.goodExport);
        EXPECT_TRUE(boxes.boxes().empty()) << c.name;
        // Counts the whole table: nothing may be left from the failed import, and the second
        // pattern case, which reads the same good library again, must end with 4 rows and not 8.
        EXPECT_EQ(db_.count(QLatin1String(c.rows)), c.rowCount) << c.name;
    }
}

TEST_F(MainWindow, ClicksWhileAComponentImportLetsEventsThroughStartNoOtherImport)
{
    QTemporaryDir dir;
    const QString exportPath = dir.filePath(QStringLiteral("many.asc"));
    writeComponentExport(exportPath, 25);
    // Fills the pattern page beforehand, so that its files give no reason for the click made
    // during the component import to fail.
    control<QLineEdit>("edPatternLibraryFileName")->setText(samples + "/patterns/general.lib");
    control<QLineEdit>("edASCIIPatternFileName")->setText(samples + "/patterns/general.asc");

    bool reachedImport = false;
    Qt::CursorShape cursorDuringImport = Qt::ArrowCursor;
    QTimer user;
    // The timer fires whenever the event loop runs. The override cursor is the sign that an import
    // is under way; ticks before that, such as those while readPair switches the page, do nothing.
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (reachedImport || !QApplication::overrideCursor())
            return;
        // Set before the clicks because showPage processes events: the user's actions are to
        // happen once, not on each later tick.
        reachedImport = true;
        cursorDuringImport = QApplication::overrideCursor()->shape();
        // The user goes to the pattern page and presses its read button, then comes back
        // and presses the component read button again.
        showPage(PatternImportPage);
        QTest::mouseClick(control<QPushButton>("btnReadASCIIPatterns"), Qt::LeftButton);
        showPage(ComponentImportPage);
        QTest::mouseClick(control<QPushButton>("btnReadASCIIComponents"), Qt::LeftButton);
    });
    // An interval of 0 means as soon as events are processed, so the first chance the import gives
    // is used. It has to start before readPair, which returns only after the import.
    user.start(0);
    ErrorBoxWatch boxes;
    writeFile(dir.filePath(QStringLiteral("many.eli")));
    readPair(ComponentImportPage, dir.filePath(QStringLiteral("many.eli")), exportPath);
    user.stop();

    // Without this the checks below would pass even if no click had ever been made during the
    // import.
    ASSERT_TRUE(reachedImport) << "the import never let events through";
    EXPECT_EQ(cursorDuringImport, Qt::WaitCursor);
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(db_.count(QStringLiteral("Components")), 25);
    // The pattern library would have been registered by a successful click; zero shows that the
    // click was dropped and not merely put off until the import ended.
    EXPECT_EQ(db_.count(QStringLiteral("PatternFileNames")), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Once the import has ended, the pattern button imports again.
    readPair(PatternImportPage, samples + "/patterns/general.lib", samples + "/patterns/general.asc");
    EXPECT_EQ(db_.count(QStringLiteral("Patterns")), 4);
}

TEST_F(MainWindow, ClosingTheWindowDuringAComponentImportLetsTheImportFinish)
{
    QTemporaryDir dir;
    const QString exportPath = dir.filePath(QStringLiteral("many.asc"));
    writeComponentExport(exportPath, 35);
    bool closed = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (closed || !QApplication::overrideCursor())
            return;
        // close returns false when the window refuses, and the next tick then tries again. The
        // window object lives on in the fixture, so the running import still has its window.
        closed = window_.close();
    });
    user.start(0);
    writeFile(dir.filePath(QStringLiteral("many.eli")));
    readPair(ComponentImportPage, dir.filePath(QStringLiteral("many.eli")), exportPath);
    user.stop();

    ASSERT_TRUE(closed);
    EXPECT_FALSE(window_.isVisible());
    // All 35 components of the export, so the import neither stopped at the close nor lost the
    // rows after it.
    EXPECT_EQ(db_.count(QStringLiteral("Components")), 35);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(ErrorBox, ShowsAnUncaughtErrorWithAFullStopAfterALetterOrDigitAndTheProgramGoesOn)
{
    enum Kind { VelmoraError, StandardError };
    // Besides letters and digits, the table expects a point after a question mark, a slash and a
    // colon, but none after a point, an exclamation mark, a comma, a closing bracket or a
    // quotation mark. An empty message stays empty, and the letter with an umlaut case shows that
    // letters outside ASCII count as well.
    const struct {
        Kind kind;
        QString message;
        QString shown;
    } cases[] = {
        {VelmoraError, "The catalog is gone", "The catalog is gone."},
        {VelmoraError, "error 42", "error 42."},
        {VelmoraError, "Stopped.", "Stopped."},
        {VelmoraError, "Stop!", "Stop!"},
        {VelmoraError, "Really?", "Really?."},
        {VelmoraError, "(see above)", "(see above)"},
        {VelmoraError, "said \"no\"", "said \"no\""},
        {VelmoraError, "ends with a comma,", "ends with a comma,"},
        {VelmoraError, "the folder /tmp/", "the folder /tmp/."},
        {VelmoraError, "after a colon:", "after a colon:."},
        {VelmoraError, QString::fromUtf8("Gr\u00f6\u00dfe"), QString::fromUtf8("Gr\u00f6\u00dfe.")},
        {VelmoraError, "", ""},
        {StandardError, "from the standard library", "from the standard library."},
    };
    QWidget window;
    QPushButton button(QStringLiteral("fail"), &window);
    // The handler holds a reference to this pointer, so one connection serves every case: the loop
    // moves the pointer before each click.
    const auto* current = &cases[0];
    // Nothing in the test catches the exception. That mouseClick returns and the loop goes on to
    // the next case shows it was caught above the slot and turned into a box.
    QObject::connect(&button, &QPushButton::clicked, [&] {
        if (current->kind == VelmoraError)
            throw Error(current->message);
        throw std::runtime_error(current->message.toStdString());
    });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const auto& c : cases) {
        current = &c;
        ErrorBoxWatch boxes;
        QTest::mouseClick(&button, Qt::LeftButton);
        // Exactly one box for each click; the watch is new in each round, so earlier boxes do not
        // count.
        ASSERT_EQ(boxes.boxes().size(), 1u) << c.message.toStdString();
        EXPECT_EQ(boxes.boxes().front().text, c.shown);
        EXPECT_EQ(boxes.boxes().front().title, testProgramTitle);
    }
}

} // namespace
