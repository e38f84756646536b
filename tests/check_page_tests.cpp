/*
 * Drives the catalog check page through its real widgets, once on SQLite and once on PostgreSQL.
 * SetUp imports two pattern libraries and one component library whose contents conflict in known
 * ways. Each test then opens a window on a further connection, turns to tab 4 and compares what
 * the widgets show with those imports. Imports made while a window is open go through the
 * fixture's own catalog, so the list shows them only after a reload. Widgets are looked up by
 * object name, and mouse events go to exposed windows because click positions come from the
 * laid-out view.
 */
#include "app/VelmoraMain.h"
#include "catalog/Catalog.h"
#include "import/ComponentImport.h"
#include "import/PatternImport.h"
#include "tests/support/ErrorBoxWatch.h"
#include "tests/support/LibraryExports.h"
#include "tests/support/TestCatalog.h"
#include "tests/support/WindowControls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QHeaderView>
#include <QMessageBox>
#include <QSplitter>
#include <QTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::componentExport;
using velmora::test::patternExport;
using velmora::test::TestCatalog;

namespace {

class CheckPageTest : public ::testing::TestWithParam<Engine> {
protected:
    TestCatalog db{GetParam()};
    QTemporaryDir dir;

    // Creates the file or overwrites one of that name, which lets a test change an export and
    // import it again from the same path. The file is closed when the function returns, so an
    // import called with the result reads complete contents. The check is an EXPECT because an
    // ASSERT cannot be used in a function that returns a value.
    QString writeFile(const QString& name, const QByteArray& bytes = "library")
    {
        const QString p = dir.filePath(name);
        QFile file(p);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return p;
    }

    // The tests build on these numbers: three libraries, listed as a.lib, b.lib, parts.eli; two
    // findings for SO8, one in each pattern library; and one for LM358, which names QFN99. A
    // library added here changes the expected counts in several tests.
    void SetUp() override
    {
        // SO8 alike in two libraries; a component whose pattern no library holds.
        for (const char* name : {"a", "b"})
            ReadASCIIPatterns(db.catalog(), writeFile(QStringLiteral("%1.asc").arg(QLatin1String(name)), patternExport({{"SO8", 8}})),
                              writeFile(QStringLiteral("%1.lib").arg(QLatin1String(name))));
        ReadASCIIComponents(db.catalog(), writeFile(QStringLiteral("parts.asc"), componentExport({{"LM358", "QFN99", ""}})),
                            writeFile(QStringLiteral("parts.eli")));
    }

    template <class T = QWidget>
    T* control(QWidget& window, const char* name)
    {
        return velmora::test::findControl<T>(window, name);
    }

    void doubleClick(QTreeWidget* tree, QTreeWidgetItem* item)
    {
        // Scrolling first opens collapsed parents and brings the row into the viewport; without it
        // the rectangle could be empty or outside the visible area, and the clicks would miss the
        // item.
        tree->scrollToItem(item);
        const QPoint at = tree->visualItemRect(item).center();
        // As a hand does it: the first click of the two selects, the second is the double-click.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    }
};

TEST_P(CheckPageTest, ListsTheLibrariesChecksAndShowsAFindingOnItsSearchPage)
{
    tfmVelmora window(db.connectAgain());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* pages = control<QTabWidget>(window, "pgctlVelmora");
    pages->setCurrentIndex(4);
    ASSERT_EQ(pages->currentWidget()->objectName(), QStringLiteral("tabCheckCatalog"));

    // The library list: both kinds, rows held, the last import's outcome and changes.
    const QAbstractItemModel* libraries = control<QTableView>(window, "grdLibraries")->model();
    ASSERT_EQ(libraries->rowCount(), 3);
    // Columns as the tests read them: 0 kind, 1 numeric id, 2 library file, 4 rows held, 5 time of
    // the last import, 6 its outcome, 7 its changes. Column 2 holds the library's path, not that
    // of the .asc export.
    const auto text = [&](int row, int column) { return libraries->index(row, column).data().toString(); };
    EXPECT_EQ(text(0, 0), QStringLiteral("patterns"));
    EXPECT_EQ(text(0, 2), dir.filePath(QStringLiteral("a.lib")));
    EXPECT_EQ(text(0, 4), QStringLiteral("1"));
    EXPECT_EQ(text(0, 6), QStringLiteral("complete"));
    EXPECT_EQ(text(0, 7), QStringLiteral("1 added, 0 removed, 0 changed, 0 unchanged"));
    EXPECT_EQ(text(2, 0), QStringLiteral("components"));

    // Stands before the click so that it covers the whole check. The findings are read straight
    // after the click without waiting, so the check has to be finished when the click handler
    // returns.
    velmora::test::ErrorBoxWatch boxes;
    QTest::mouseClick(control<QPushButton>(window, "btnCheckCatalog"), Qt::LeftButton);
    EXPECT_TRUE(boxes.boxes().empty());
    auto* findings = control<QTreeWidget>(window, "tvFindings");
    // Two groups but three findings: SO8 counts once for a.lib and once for b.lib, QFN99 once for
    // LM358. The progress label gives 2 + 1 = 3, not the number of groups.
    ASSERT_EQ(findings->topLevelItemCount(), 2);
    EXPECT_EQ(findings->topLevelItem(0)->text(0), QStringLiteral("duplicate-pattern (2)"));
    EXPECT_EQ(findings->topLevelItem(1)->text(0), QStringLiteral("missing-pattern (1)"));
    EXPECT_EQ(control<QLabel>(window, "lbCheckProgress")->text(), QStringLiteral("3 findings"));
    EXPECT_TRUE(control<QPushButton>(window, "btnCheckCatalog")->isEnabled());

    // A group's own line leads nowhere; a pattern's finding to the pattern page.
    doubleClick(findings, findings->topLevelItem(0));
    EXPECT_EQ(pages->currentIndex(), 4);
    doubleClick(findings, findings->topLevelItem(0)->child(1));
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("tabSearchPatterns"));
    EXPECT_EQ(control<QLineEdit>(window, "edPatternNameSearch")->text(), QStringLiteral("SO8"));

    // The previous double-click left this page. The tree has to be on screen again to take clicks,
    // and its findings must have survived the change of page, as the check is not run a second
    // time.
    pages->setCurrentIndex(4);
    // A leftover from an earlier search: the jump has to clear this field as well as fill the
    // first one, which the last expectation shows.
    control<QLineEdit>(window, "lbedComponentNameSearch2")->setText(QStringLiteral("X"));
    doubleClick(findings, findings->topLevelItem(1)->child(0));
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("tabSearchComponents"));
    EXPECT_EQ(control<QLineEdit>(window, "lbedComponentNameSearch1")->text(), QStringLiteral("LM358"));
    EXPECT_EQ(control<QLineEdit>(window, "lbedComponentNameSearch2")->text(), QString());
}

// The library list's rows are as high as the search grids' rows: hundreds of libraries
// are read down it, and the style's default of nearly two lines showed a dozen at a time.
TEST_P(CheckPageTest, TheLibraryListHasTheGridsRowHeight)
{
    tfmVelmora window(db.connectAgain());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    control<QTabWidget>(window, "pgctlVelmora")->setCurrentIndex(4);
    auto* libraries = control<QTableView>(window, "grdLibraries");
    // Without a row, rowHeight(0) would be 0 and the comparison below would say nothing about real
    // rows.
    ASSERT_GT(libraries->model()->rowCount(), 0);
    EXPECT_EQ(libraries->rowHeight(0), control<QTableView>(window, "dbgridPatterns")->verticalHeader()->defaultSectionSize());
    EXPECT_GE(libraries->rowHeight(0), libraries->fontMetrics().height()) << "a row holds its text";
}

TEST_P(CheckPageTest, ACleanCatalogSaysSoAndTheListFollowsNewImports)
{
    tfmVelmora window(db.connectAgain());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* pages = control<QTabWidget>(window, "pgctlVelmora");
    pages->setCurrentIndex(4);
    EXPECT_EQ(control<QTableView>(window, "grdLibraries")->model()->rowCount(), 3);

    // Repaired: one duplicate library emptied by a re-import, the component pointed at a
    // pattern a library holds (the placeholder row it named goes with its last component),
    // and a further library.
    ReadASCIIPatterns(db.catalog(), writeFile(QStringLiteral("b.asc"), patternExport({})), dir.filePath(QStringLiteral("b.lib")));
    ReadASCIIComponents(db.catalog(), writeFile(QStringLiteral("parts.asc"), componentExport({{"LM358", "SO8", ""}})),
                        dir.filePath(QStringLiteral("parts.eli")));
    ReadASCIIPatterns(db.catalog(), writeFile(QStringLiteral("c.asc"), patternExport({{"DIP8", 8}})),
                      writeFile(QStringLiteral("c.lib")));
    // Selecting the tab that is already current emits no change signal, so the test leaves the
    // page and comes back to have the list read again.
    pages->setCurrentIndex(0);
    pages->setCurrentIndex(4);
    EXPECT_EQ(control<QTableView>(window, "grdLibraries")->model()->rowCount(), 4);

    QTest::mouseClick(control<QPushButton>(window, "btnCheckCatalog"), Qt::LeftButton);
    // SO8 is now only in a.lib, DIP8 only in c.lib, and LM358 names SO8, so not even an empty
    // group may remain.
    EXPECT_EQ(control<QTreeWidget>(window, "tvFindings")->topLevelItemCount(), 0);
    EXPECT_EQ(control<QLabel>(window, "lbCheckProgress")->text(), QStringLiteral("nothing to repair"));
}

// Answers the window's message boxes while it lives: a box with a button captioned
// `answer` with that button, any other (an error) with OK, noting its text.
struct Answers {
    QStringList seen;
    QTimer timer;
    // A modal box runs its own event loop inside the click that opened it, so the test cannot go
    // on to answer it; the timer still fires in that loop. Create this before the click. The
    // caption must match exactly, ampersand included.
    explicit Answers(const QString& answer)
    {
        QObject::connect(&timer, &QTimer::timeout, [this, answer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // The cast gives null when no modal widget is open or it is not a message box; the
            // next tick looks again.
            if (!box || !box->isVisible())
                return;
            seen << box->text();
            for (QAbstractButton* button : box->buttons())
                if (button->text() == answer) {
                    button->click();
                    // Returning here keeps done() from closing, with another result, a box that
                    // has just been answered.
                    return;
                }
            box->done(QMessageBox::Ok);
        });
        timer.start(5);
    }
};

// The list of hundreds of libraries: a splitter gives it the page's height, a typed text
// and the last outcome filter it, a title sorts it, times are local; its selection is
// imported again or forgotten, with the refusal of a library another program imports.
TEST_P(CheckPageTest, TheLibraryListFiltersSortsAndActsOnItsSelection)
{
    tfmVelmora window(db.connectAgain());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* pages = control<QTabWidget>(window, "pgctlVelmora");
    pages->setCurrentIndex(4);
    auto* splitter = control<QSplitter>(window, "splCheck");
    EXPECT_EQ(splitter->orientation(), Qt::Vertical);
    auto* grid = control<QTableView>(window, "grdLibraries");
    EXPECT_TRUE(splitter->isAncestorOf(grid));
    EXPECT_TRUE(splitter->isAncestorOf(control<QTreeWidget>(window, "tvFindings")));
    EXPECT_GT(grid->height(), 7 * grid->verticalHeader()->defaultSectionSize());
    const QAbstractItemModel* shown = grid->model();
    // Reads the view's own model from top to bottom, so the values come out as filtered and
    // sorted.
    const auto column = [&](int c) {
        QStringList values;
        for (int r = 0; r < shown->rowCount(); ++r)
            values << shown->index(r, c).data().toString();
        return values;
    };

    // The last import's time in local time, as the clock shows it.
    const QString ended = db.rows(QStringLiteral("select EndedAt from ImportRecords where LibraryUID = 1 and Kind = 'patterns'"));
    EXPECT_EQ(shown->index(0, 5).data().toString(),
              QDateTime::fromString(ended, Qt::ISODateWithMs).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));

    auto* filter = control<QLineEdit>(window, "edLibraryFilter");
    auto* outcome = control<QComboBox>(window, "cbOutcomeFilter");
    // "B.LIB" shows that case is ignored, "compo" that the kind is searched too and not just the
    // path. The last two outcomes match nothing, since the three imports completed.
    const struct {
        const char* typed;
        const char* outcome;
        QStringList files;
    } cases[] = {
        {"", "every outcome", {dir.filePath(QStringLiteral("a.lib")), dir.filePath(QStringLiteral("b.lib")), dir.filePath(QStringLiteral("parts.eli"))}},
        {"B.LIB", "every outcome", {dir.filePath(QStringLiteral("b.lib"))}},
        {"compo", "every outcome", {dir.filePath(QStringLiteral("parts.eli"))}},
        {"", "complete", {dir.filePath(QStringLiteral("a.lib")), dir.filePath(QStringLiteral("b.lib")), dir.filePath(QStringLiteral("parts.eli"))}},
        {"", "failed", {}},
        {"", "no import recorded", {}},
    };
    for (const auto& c : cases) {
        filter->setText(QLatin1String(c.typed));
        // setCurrentText changes nothing when a fixed list lacks the text, so the captions must
        // match the entries exactly. Both filters are set in each round, leaving nothing over from
        // the one before.
        outcome->setCurrentText(QLatin1String(c.outcome));
        EXPECT_EQ(column(2), c.files) << c.typed << " / " << c.outcome;
    }
    filter->clear();
    outcome->setCurrentIndex(0);

    // A click on a title sorts by that column, a second reverses it.
    QHeaderView* titles = grid->horizontalHeader();
    // Clicks the middle of the title, away from the edges where a press would start resizing: a
    // section at 100 that is 80 wide is clicked at 140.
    const auto clickTitle = [&](int c) {
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, {},
                          QPoint(titles->sectionViewportPosition(c) + titles->sectionSize(c) / 2, titles->height() / 2));
    };
    clickTitle(0);
    EXPECT_EQ(column(0), (QStringList{"components", "patterns", "patterns"}));
    clickTitle(0);
    EXPECT_EQ(column(0), (QStringList{"patterns", "patterns", "components"}));

    // Import again: the export its last import read, changed since.
    writeFile(QStringLiteral("a.asc"), patternExport({{"SO8", 8}, {"DIP8", 8}}));
    filter->setText(QStringLiteral("a.lib"));
    grid->selectRow(0);
    auto* again = control<QPushButton>(window, "btnImportAgain");
    ASSERT_TRUE(again->isEnabled());
    {
        // The braces matter: with QString() this line would declare a function instead of an
        // object.
        Answers boxes(QString{});
        QTest::mouseClick(again, Qt::LeftButton);
        EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join(QLatin1Char('\n')).toStdString();
    }
    EXPECT_EQ(shown->index(0, 4).data().toString(), QStringLiteral("2"));
    EXPECT_EQ(shown->index(0, 7).data().toString(), QStringLiteral("1 added, 0 removed, 0 changed, 1 unchanged"));

    // Forget, refused while another program imports the library, then done.
    filter->setText(QStringLiteral("b.lib"));
    grid->selectRow(0);
    auto* forget = control<QPushButton>(window, "btnForgetLibrary");
    ASSERT_TRUE(forget->isEnabled());
    const int b = shown->index(0, 1).data().toInt();
    {
        // The lock lives as long as this block. On leaving it, the lock goes before the connection
        // it was taken on, and the second attempt below finds the library free.
        const std::unique_ptr<Catalog> other = db.connectAgain();
        const auto lock = other->lockLibraryImport(QStringLiteral("PatternFileNames"), b, dir.filePath(QStringLiteral("b.lib")));
        Answers boxes(QStringLiteral("&Forget"));
        QTest::mouseClick(forget, Qt::LeftButton);
        // The first box is the confirmation, answered with Forget; the second is the refusal,
        // closed with OK. The ASSERT also guards the index 1 below.
        ASSERT_EQ(boxes.seen.size(), 2) << boxes.seen.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(boxes.seen[1].contains(QStringLiteral("Another program is importing"))) << boxes.seen[1].toStdString();
    }
    EXPECT_EQ(column(2), QStringList{dir.filePath(QStringLiteral("b.lib"))}) << "refused: still there";
    grid->selectRow(0);
    {
        Answers boxes(QStringLiteral("&Forget"));
        QTest::mouseClick(forget, Qt::LeftButton);
        EXPECT_EQ(boxes.seen.size(), 1);
    }
    // The filter still says b.lib, so the list is empty. Clearing it brings back a.lib and
    // parts.eli, while PatternFileNames counts only the pattern library, hence 1 there and 2 here.
    EXPECT_EQ(shown->rowCount(), 0);
    EXPECT_EQ(db.rows(QStringLiteral("select count(*) from PatternFileNames")), QStringLiteral("1"));
    filter->clear();
    EXPECT_EQ(shown->rowCount(), 2);
    EXPECT_FALSE(forget->isEnabled()) << "nothing selected";
}

INSTANTIATE_TEST_SUITE_P(Engines, CheckPageTest, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         velmora::test::engineName<::testing::TestParamInfo<Engine>>);

} // namespace
