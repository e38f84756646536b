/*
 * Checks that the pattern page lists the components that use the current pattern, with a line
 * telling how many there are. The fixture imports sample patterns and components, and the tests
 * compare what the widgets show with a plain query on the same catalog. Further tests follow a
 * double-click from that list to the component page, and check that a catalog without the index on
 * PatternUID gains it when it is opened.
 */
#include "app/VelmoraMain.h"
#include "catalog/Catalog.h"
#include "catalog/PatternUses.h"
#include "import/ComponentImport.h"
#include "import/PatternImport.h"
#include "search/SearchState.h"
#include "search/ui/PatternSearchPage.h"
#include "search/ui/PatternUsesView.h"
#include "tests/support/PostgresServer.h"
#include "tests/support/TestCatalog.h"
#include "tests/support/WindowControls.h"

#include <QAbstractItemModel>
#include <QLineEdit>
#include <QLocale>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::TestCatalog;

namespace {

const QString samples = QStringLiteral(VELMORA_SAMPLES_DIR);
// Stored as the library's file name at the import and expected again in the list's second column.
const QString componentLibrary = QStringLiteral("/samples/components/analog.eli");

class PatternUsesTest : public ::testing::TestWithParam<Engine> {
protected:
    TestCatalog db{GetParam()};
    // The page works from this state: a test sets the sort key here after making the page, and the
    // next refresh uses it.
    SearchState state;

    void SetUp() override
    {
        ReadASCIIPatterns(db.catalog(), samples + QStringLiteral("/patterns/general.asc"),
                          QStringLiteral("/samples/patterns/general.lib"));
        ReadASCIIComponents(db.catalog(), samples + QStringLiteral("/components/analog.asc"), componentLibrary);
    }

    // What the list should hold for a pattern, read here as a plain join.
    QString usesOf(int patternUID)
    {
        // Ordering by UID gives the import order, which the page's list has to keep as well.
        return db.rows(QStringLiteral("select c.ComponentName, f.FileName from Components c join ComponentFileNames f "
                                      "on f.UID = c.LibraryUID where c.PatternUID = %1 order by c.UID")
                           .arg(patternUID));
    }

    // Joins the two columns with a tab and the items with a line feed, the form in which usesOf()
    // returns its rows, so that both compare as text. An empty list gives an empty string.
    static QString listed(const QTreeWidget* list)
    {
        QStringList lines;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            lines << list->topLevelItem(i)->text(0) + QLatin1Char('\t') + list->topLevelItem(i)->text(1);
        return lines.join(QLatin1Char('\n'));
    }

    // Components that name the pattern of `patternUID`, as a component import stores them.
    void addUses(int patternUID, int howMany, int firstNumber)
    {
        const int library = db.rows(QStringLiteral("select min(UID) from ComponentFileNames")).toInt();
        // Numbering goes on after the highest UID, so the added components come after the imported
        // ones in UID order.
        const int first = db.rows(QStringLiteral("select max(UID) from Components")).toInt() + 1;
        QStringList rows;
        // The number is padded to five digits: 198 becomes USER00198.
        for (int i = 0; i < howMany; ++i)
            rows << QStringLiteral("(%1, %2, 'USER%3', 0, %4)")
                        .arg(first + i)
                        .arg(library)
                        .arg(firstNumber + i, 5, 10, QLatin1Char('0'))
                        .arg(patternUID);
        // One statement inserts all the rows, which keeps thousands of them quick. `howMany` has
        // to be at least 1, since a values list without rows is no valid SQL.
        db.rows(QStringLiteral("insert into Components (UID, LibraryUID, ComponentName, Hash, PatternUID) values ")
                + rows.join(QLatin1Char(',')));
    }
};

// Every row the grid moves to, the list holds the components that name that row's pattern.
TEST_P(PatternUsesTest, FollowTheCurrentPatternRow)
{
    PatternSearchPage page(db.catalog(), state);
    page.resize(1700, 930);
    page.show();
    state.patternSortKey = 5;  // by UID
    page.refreshPatternSearch();
    auto* grid = velmora::test::findControl<QTableView>(page, "dbgridPatterns");
    auto* uses = velmora::test::findControl<PatternUsesView>(page, "viewPatternUses");
    ASSERT_EQ(grid->model()->rowCount(), 4);
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, 1));
    QStringList counts;
    // The first row is already current, and the others are reached with the Down key as a user
    // would. The list is compared right after the key press, without waiting, so it has to be
    // filled by then. Column 0 of the model holds the UID.
    for (int row = 0; row < 4; ++row) {
        if (row > 0)
            QTest::keyClick(grid, Qt::Key_Down);
        ASSERT_EQ(grid->currentIndex().row(), row);
        const int uid = grid->model()->index(row, 0).data().toInt();
        EXPECT_EQ(listed(uses->list()), usesOf(uid)) << uid;
        counts << uses->countText();
    }
    EXPECT_EQ(counts.join(QLatin1Char('|')),
              QStringLiteral("No component uses SOT23|1 component uses SO8|1 component uses DIP8|"
                             "No component uses TESTPOINT"));
    EXPECT_EQ(usesOf(grid->model()->index(1, 0).data().toInt()), QStringLiteral("LM358\t") + componentLibrary);

    // A pattern of many: the count of all up to 10,000, the list of the first in import order.
    const int dip8 = grid->model()->index(2, 0).data().toInt();
    // The page writes large numbers with the separators of the user's locale, so the expected text
    // is built the same way and holds in every locale.
    const QLocale locale;
    const struct {
        int uses;
        QString told;
    } many[] = {
        {251, QStringLiteral("251 components use DIP8; the first 200 are listed")},
        {10000, locale.toString(10000) + QStringLiteral(" components use DIP8; the first 200 are listed")},
        {10001, QStringLiteral("More than ") + locale.toString(10000)
                    + QStringLiteral(" components use DIP8; the first 200 are listed")},
    };
    // DIP8 starts with one use, the imported LM358N. The first round adds 250 components,
    // USER00000 to USER00249, which makes 251; the next adds 9,749 from USER00250 on, and the last
    // adds one.
    int had = 1;
    for (const auto& m : many) {
        addUses(dip8, m.uses - had, had - 1);
        had = m.uses;
        // The components went into the database behind the page's back. Leaving the row and coming
        // back makes the page read the uses again.
        QTest::keyClick(grid, Qt::Key_Down);
        QTest::keyClick(grid, Qt::Key_Up);
        ASSERT_EQ(grid->currentIndex().row(), 2);
        EXPECT_EQ(uses->countText(), m.told);
        ASSERT_EQ(uses->list()->topLevelItemCount(), 200);
        EXPECT_EQ(uses->list()->topLevelItem(0)->text(0), QStringLiteral("LM358N"));
        // LM358N takes the first of the 200 places, so the last one goes to the 199th added
        // component, whose number is 198.
        EXPECT_EQ(uses->list()->topLevelItem(199)->text(0), QStringLiteral("USER00198"));
    }

    // An empty result lists nothing.
    velmora::test::findControl<QLineEdit>(page, "edPatternNameSearch")->setText(QStringLiteral("no such name"));
    page.refreshPatternSearch();
    EXPECT_EQ(uses->countText(), QString());
    EXPECT_EQ(uses->list()->topLevelItemCount(), 0);
}

// A double-click on a component shows it on the component page, as the check page does.
TEST_P(PatternUsesTest, ADoubleClickShowsTheComponentOnItsPage)
{
    // The window gets a connection of its own to the same catalog.
    tfmVelmora window(db.connectAgain());
    window.show();
    // The position of an item is asked for below, so the window has to be shown and laid out
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* pages = velmora::test::findControl<QTabWidget>(window, "pgctlVelmora");
    pages->setCurrentWidget(velmora::test::findControl(window, "tabSearchPatterns"));
    velmora::test::findControl<QLineEdit>(window, "edPatternNameSearch")->setText(QStringLiteral("SO8"));
    auto* list = velmora::test::findControl<QTreeWidget>(window, "tvPatternUses");
    ASSERT_EQ(list->topLevelItemCount(), 1);
    // A leftover in the second name field would narrow the component search. The jump has to clear
    // it, which is checked below.
    velmora::test::findControl<QLineEdit>(window, "lbedComponentNameSearch2")->setText(QStringLiteral("X"));
    const QPoint at = list->visualItemRect(list->topLevelItem(0)).center();
    // An item view takes a double-click only on the item that was pressed last, so a single click
    // goes first. Both go to the viewport, as visualItemRect() gives its coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("tabSearchComponents"));
    EXPECT_EQ(velmora::test::findControl<QLineEdit>(window, "lbedComponentNameSearch1")->text(), QStringLiteral("LM358"));
    EXPECT_EQ(velmora::test::findControl<QLineEdit>(window, "lbedComponentNameSearch2")->text(), QString());
    const QAbstractItemModel* components = velmora::test::findControl<QTableView>(window, "dbgridComponents")->model();
    ASSERT_GE(components->rowCount(), 1);
}

// A catalog made before the index of the patterns' uses gains it as it opens, with one
// notice, and the count reads it.
TEST_P(PatternUsesTest, AnEarlierCatalogGainsTheIndexOnOpening)
{
    // Dropping the index makes this catalog look like one from before the index.
    db.rowsAsGiven(QStringLiteral("drop index Components_PatternUID"));
    QStringList notices;
    Catalog::setUpgradeNotice([&](const QString& step) { notices << step; });
    // The notice is set for the whole class and its lambda refers to the local `notices`, so it
    // has to be taken back on every way out of the test, a failed ASSERT included.
    const QScopeGuard quiet([] { Catalog::setUpgradeNotice(nullptr); });
    const std::unique_ptr<Catalog> earlier = db.connectAgain();
    EXPECT_EQ(notices.size(), 1) << notices.join(QLatin1Char('\n')).toStdString();
    const int so8 = db.rows(QStringLiteral("select UID from Patterns where PatternName = 'SO8'")).toInt();
    const PatternUses uses = patternUses(*earlier, so8);
    EXPECT_EQ(uses.count, 1);
    ASSERT_EQ(uses.listed.size(), 1u);
    EXPECT_EQ(uses.listed[0].component, QStringLiteral("LM358"));
    EXPECT_EQ(uses.listed[0].library, componentLibrary);

    QSqlQuery plan(earlier->database());
    // SQLite names the index it uses in the fourth column of the query plan. PostgreSQL may scan
    // so small a table in full whatever indexes it has, so there the test asks only whether the
    // index exists. Its name is in lower case because PostgreSQL folds unquoted names.
    if (GetParam() == Engine::SQLite) {
        ASSERT_TRUE(plan.exec(QStringLiteral("explain query plan select count(*) from Components where PatternUID = 1")));
        ASSERT_TRUE(plan.next());
        EXPECT_TRUE(plan.value(3).toString().contains(QLatin1String("Components_PatternUID")))
            << plan.value(3).toString().toStdString();
    } else {
        ASSERT_TRUE(plan.exec(QStringLiteral("select to_regclass('components_patternuid') is not null")));
        ASSERT_TRUE(plan.next());
        EXPECT_TRUE(plan.value(0).toBool());
    }
    // The index is there now, so a further opening has nothing to add and gives no notice.
    notices.clear();
    const std::unique_ptr<Catalog> again = db.connectAgain();
    EXPECT_TRUE(notices.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Engines, PatternUsesTest, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         velmora::test::engineName<::testing::TestParamInfo<Engine>>);

} // namespace
