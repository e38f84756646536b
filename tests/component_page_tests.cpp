#include "catalog/Catalog.h"
#include "catalog/CatalogError.h"
#include "catalog/Statements.h"
#include "import/ComponentImport.h"
#include "import/PatternImport.h"
#include "search/ui/ComponentSearchPage.h"
#include "search/ui/ResultModel.h"
#include "tests/support/CountWait.h"
#include "tests/support/StatementFaults.h"
#include "tests/support/TestCatalog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>
#include <QCoreApplication>
#include <algorithm>
#include <random>
#include <string>
#include <functional>
#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::TestCatalog;

namespace {

const QString samples = QStringLiteral(VELMORA_SAMPLES_DIR);

// The page over a real catalog, in the state the start-up sequence leaves it.
class ComponentPage : public ::testing::TestWithParam<Engine> {
protected:
    // Members are destroyed in reverse order, so the page goes first, while the state and the
    // catalog it was built on still exist. Moving page further up would break that.
    TestCatalog db{GetParam()};
    Catalog& catalog = db.catalog();
    SearchState state;
    std::unique_ptr<ComponentSearchPage> page;

    template <class W>
    W* control(const char* name)
    {
        // A wrong name or a control of another class gives nullptr. Throwing turns that into a
        // failure that names the control instead of a crash in the caller.
        W* w = page->findChild<W*>(QLatin1String(name));
        if (!w)
            throw std::runtime_error(std::string("no control ") + name);
        return w;
    }
    QTableView* grid() { return control<QTableView>("dbgridComponents"); }
    QAbstractItemModel* model() { return grid()->model(); }

    // The samples, the component library read from a folder of its own that lacks the
    // datasheet its first component names by a relative path: a double-click there meets a
    // missing file instead of starting the desktop's viewer on the samples' datasheet.
    QTemporaryDir folder;
    void importSamplesWithoutTheDatasheet()
    {
        ASSERT_TRUE(QFileInfo::exists(samples + QStringLiteral("/components/datasheets/lm358.pdf")));
        for (const char* name : {"analog.eli", "analog.asc"})
            ASSERT_TRUE(QFile::copy(samples + QStringLiteral("/components/") + QLatin1String(name),
                                    folder.filePath(QLatin1String(name))));
        ReadASCIIPatterns(catalog, samples + QStringLiteral("/patterns/general.asc"),
                          samples + QStringLiteral("/patterns/general.lib"));
        ReadASCIIComponents(catalog, folder.filePath(QStringLiteral("analog.asc")),
                            folder.filePath(QStringLiteral("analog.eli")));
    }

    void importSamples()
    {
        // Patterns go first so that LM358 and LM358N find SO8 and DIP8 and copy their type and
        // pitch. The other way round they would name placeholders and have no pitch to filter by.
        ReadASCIIPatterns(catalog, samples + QStringLiteral("/patterns/general.asc"),
                          samples + QStringLiteral("/patterns/general.lib"));
        ReadASCIIComponents(catalog, samples + QStringLiteral("/components/analog.asc"),
                            samples + QStringLiteral("/components/analog.eli"));
    }

    // `count` components named C0001... in libraries 1 and 2 (odd and even UIDs), with
    // pitches 0.01 to 0.10 in turn.
    void insertMany(int count)
    {
        // In a new catalog the two rows get UIDs 1 and 2, the numbers the components below carry
        // as LibraryUID.
        for (int lib : {1, 2})
            catalog.lookupOrInsert(QLatin1String(tables::ComponentFileNames), QStringLiteral("/lib/%1.eli").arg(lib),
                                   QStringLiteral("FileName"));
        QSqlDatabase& d = catalog.database();
        // One transaction for all rows spares a commit per insert. A failing ASSERT leaves this
        // method but not the test that called it.
        ASSERT_TRUE(d.transaction());
        QSqlQuery insert(d);
        ASSERT_TRUE(insert.prepare(QStringLiteral(
            "insert into Components (UID, LibraryUID, ComponentName, Hash, PatternType, PitchInches) "
            "values (?, ?, ?, ?, 'S', ?)")));
        for (int uid = 1; uid <= count; ++uid) {
            insert.addBindValue(uid);
            // Odd UIDs give 1 and even ones 2: uid 7 gives 2 - 1, uid 4 gives 2 - 0.
            insert.addBindValue(2 - uid % 2);
            insert.addBindValue(QStringLiteral("C%1").arg(uid, 4, 10, QLatin1Char('0')));
            // Scatters the hashes, 919 for uid 1 and 838 for uid 2, so that an order by hash
            // differs from one by UID.
            insert.addBindValue((uid * 7919) % 1000);
            // The last digit of the UID sets the pitch: uid 1004 gives (1 + 4) / 100 = 0.05 and
            // uid 1000 gives 0.01.
            insert.addBindValue((1 + uid % 10) / 100.0);
            ASSERT_TRUE(insert.exec()) << insert.lastError().text().toStdString();
        }
        ASSERT_TRUE(d.commit());
    }

    void startUp()
    {
        page = std::make_unique<ComponentSearchPage>(catalog, state);
        page->resize(1706, 930);
        // The page has to be shown: isVisible() is false for the children of a hidden window, and
        // shown() relies on it.
        page->show();
        // Components without a pitch pass this minimum too: all five samples are listed, though
        // three of them have none.
        control<QDoubleSpinBox>("spinComponentMinimumPitch")->setValue(0.05);
        // With this key the tests expect rows in UID order: 74HC00 stands fourth among the
        // samples, not first as it would by name.
        state.componentSortKey = 2;
        page->refreshComponentSearch();
        // Set last; from here on a filter change refreshes on its own.
        state.searchEnabled = true;
    }

    QString cell(int row, int column) { return model()->index(row, column).data().toString(); }
    // Where the row that was current lies past the first page, it is current again once
    // the count that runs after a refresh is known.
    int currentUID()
    {
        EXPECT_TRUE(test::waitForCounts(page.get()));
        return cell(grid()->currentIndex().row(), 0).toInt();
    }
    int rowOfUID(int uid)
    {
        for (int r = 0; r < model()->rowCount(); ++r)
            if (cell(r, 0).toInt() == uid)
                return r;
        return -1;
    }
    void selectUID(int uid)
    {
        const int row = rowOfUID(uid);
        ASSERT_GE(row, 0) << "UID " << uid << " is not listed";
        grid()->setCurrentIndex(model()->index(row, 1));
    }
    QString text(const char* label)
    {
        EXPECT_TRUE(test::waitForCounts(page.get()));
        return control<QLabel>(label)->text();
    }
    QString caption() { return control<QGroupBox>("grpComponentLibrary")->title(); }
    QList<int> listed()
    {
        QList<int> uids;
        for (int r = 0; r < model()->rowCount(); ++r)
            uids << cell(r, 0).toInt();
        return uids;
    }
    void exec(const QString& sql)
    {
        QSqlQuery q(catalog.database());
        if (!q.exec(sql))
            throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
    }
    // The samples and a sixth component of the samples' library whose pitch, 0.037, is
    // below the start-up's minimum pitch.
    void importSamplesAndAFinePitch()
    {
        importSamples();
        exec(QStringLiteral("insert into Components (UID, LibraryUID, ComponentName, Hash, PatternType, PitchInches) "
                            "select 6, UID, 'FINE', 1, 'S', 0.0374 from ComponentFileNames"));
    }
    bool shown(const char* widget) { return control<QWidget>(widget)->isVisible(); }
};

TEST_P(ComponentPage, DetailsRowsAreShownByTheirOwnUIDs)
{
    importSamples();
    startUp();
    ASSERT_EQ(text("dbtxNComponents"), QStringLiteral("N = 5"));

    // The order makes the details vanish and return: TP hides manufacturer and datasheet, and
    // LM358N after it has to show them again. LM358N is component 2 but names manufacturer 1, so a
    // lookup by the component's UID would show Microchip.
    const struct {
        const char* component;
        const char* manufacturer;  // nullptr: hidden
        const char* datasheet;
    } cases[] = {
        {"LM358", "Texas Instruments", "datasheets/lm358.pdf"},
        {"MCP6001", "Microchip", nullptr},
        {"74HC00", nullptr, nullptr},
        {"TP", nullptr, nullptr},
        {"LM358N", "Texas Instruments", "datasheets/lm358.pdf"},
    };
    for (const auto& c : cases) {
        int row = -1;
        for (int r = 0; r < model()->rowCount(); ++r)
            if (cell(r, 1) == QLatin1String(c.component))
                row = r;
        ASSERT_GE(row, 0) << c.component;
        grid()->setCurrentIndex(model()->index(row, 2));
        EXPECT_EQ(shown("lbManufacturer"), c.manufacturer != nullptr) << c.component;
        EXPECT_EQ(shown("dbtxManufacturer"), c.manufacturer != nullptr) << c.component;
        if (c.manufacturer) {
            EXPECT_EQ(text("dbtxManufacturer"), QLatin1String(c.manufacturer)) << c.component;
        }
        EXPECT_EQ(shown("lbComponentDataSheet"), c.datasheet != nullptr) << c.component;
        EXPECT_EQ(shown("dbtxDataSheet"), c.datasheet != nullptr) << c.component;
        if (c.datasheet) {
            EXPECT_EQ(text("dbtxDataSheet"), QLatin1String(c.datasheet)) << c.component;
        }
        EXPECT_EQ(control<QGroupBox>("grpComponentLibrary")->title(), QStringLiteral("library Analog"));
        EXPECT_EQ(control<QLineEdit>("dbedComponentHint")->text(), QStringLiteral("op-amps and comparators"));
        EXPECT_EQ(control<QLineEdit>("dbedComponentFileName")->text(),
                  samples + QStringLiteral("/components/analog.eli"));
    }
}

TEST_P(ComponentPage, GridShowsCalculatedPatternNameTypeAndPitch)
{
    importSamples();
    startUp();
    const QStringList titles{"UID", "component", "pattern", "type", "pitch (in)", "hash code"};
    for (int c = 0; c < titles.size(); ++c)
        EXPECT_EQ(model()->headerData(c, Qt::Horizontal).toString(), titles[c]);

    // LM358 on SO8, LM358N on DIP8, MCP6001 and 74HC00 on placeholders, TP on nothing.
    const QStringList expected[] = {
        {"1", "LM358", "SO8", "SMD", "0.050  "},  {"2", "LM358N", "DIP8", "TH", "0.100  "},
        {"3", "MCP6001", "SOT23-5", "???", ""}, {"4", "74HC00", "SO14", "???", ""},
        {"5", "TP", "", "???", ""},
    };
    // The loops compare the first five columns and leave the hash out. A pitch is shown with three
    // decimals and two trailing blanks, a missing pitch as empty text and a missing type as three
    // question marks.
    ASSERT_EQ(model()->rowCount(), 5);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(cell(r, c), expected[r][c]) << "row " << r << " column " << c;

    // Importing the pattern library again gives its patterns new rows: the components'
    // references now name rows that are gone, and their copied type and pitch stay.
    catalog.statement(sql::qEmptyPatternLibrary).bind(QStringLiteral("LibraryUID"), 1).run();
    // Type and pitch are columns of the component itself, copied at import, so they outlive the
    // pattern row. The pattern's name is looked up through PatternUID at the refresh and turns
    // empty.
    page->refreshComponentSearch();
    ASSERT_EQ(model()->rowCount(), 5);
    EXPECT_EQ(cell(0, 2), QString());
    EXPECT_EQ(cell(0, 3), QStringLiteral("SMD"));
    EXPECT_EQ(cell(0, 4), QStringLiteral("0.050  "));
    EXPECT_EQ(cell(1, 2), QString());
    EXPECT_EQ(cell(1, 3), QStringLiteral("TH"));
    // A placeholder has a NULL LibraryUID, so emptying library 1 passed it by.
    EXPECT_EQ(cell(2, 2), QStringLiteral("SOT23-5")) << "a placeholder row is not the pattern library's";
}

TEST_P(ComponentPage, CurrentComponentStaysCurrentAcrossRefreshes)
{
    insertMany(1234);  // many pages: a row far down is found by counting, not among the rows read
    startUp();
    EXPECT_EQ(text("dbtxNComponents"), QStringLiteral("N = 739"));  // pitches 0.05 to 0.10: 6 in 10
    EXPECT_EQ(rowOfUID(1000), -1) << "pitch 0.01";
    selectUID(1004);  // pitch 0.05
    control<QDoubleSpinBox>("spinComponentMinimumPitch")->setValue(0.0);
    EXPECT_EQ(text("dbtxNComponents"), QStringLiteral("N = 1,234"));
    EXPECT_EQ(currentUID(), 1004);
    EXPECT_EQ(grid()->currentIndex().row(), 1003);

    control<QLineEdit>("lbedComponentNameSearch1")->setText(QStringLiteral("c1"));
    EXPECT_EQ(currentUID(), 1004);
    EXPECT_EQ(grid()->currentIndex().row(), 4);  // C1000 ... C1004

    control<QLineEdit>("lbedComponentNameSearch2")->setText(QStringLiteral("9"));
    EXPECT_EQ(currentUID(), 1009) << "C1004 no longer matches: the first row becomes current";
    EXPECT_EQ(grid()->currentIndex().row(), 0);

    // A title click refreshes in the new order and keeps the current component.
    selectUID(1019);
    const int hashColumn = 5;
    page->dbgridComponentsTitleClick(hashColumn);
    EXPECT_EQ(state.componentSortKey, 0);
    EXPECT_EQ(currentUID(), 1019);
    for (int r = 1; r < model()->rowCount(); ++r)
        ASSERT_LE(cell(r - 1, hashColumn).toInt(), cell(r, hashColumn).toInt());
    page->dbgridComponentsTitleClick(2);  // "pattern" sets no order
    EXPECT_EQ(state.componentSortKey, 0);
    EXPECT_EQ(state.componentSortDirection, SortDirection::Ascending) << "nor a direction";
    // A second click on the sorting column reverses the order; the current row stays.
    page->dbgridComponentsTitleClick(hashColumn);
    EXPECT_EQ(state.componentSortDirection, SortDirection::Descending);
    EXPECT_EQ(currentUID(), 1019);
    for (int r = 1; r < model()->rowCount(); ++r)
        ASSERT_GE(cell(r - 1, hashColumn).toInt(), cell(r, hashColumn).toInt());
    EXPECT_EQ(grid()->horizontalHeader()->sortIndicatorSection(), hashColumn);
    EXPECT_EQ(grid()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
}

TEST_P(ComponentPage, OnlyThisLibraryTakesTheLibraryOfTheCurrentRow)
{
    insertMany(20);
    exec(QStringLiteral("update ComponentFileNames set VelmoraName = 'Even' where UID = 2"));
    startUp();
    control<QDoubleSpinBox>("spinComponentMinimumPitch")->setValue(0.0);
    selectUID(4);  // library 2
    auto* only = control<QCheckBox>("ckbxOnlyThisComponentLibrary");
    only->setChecked(true);
    EXPECT_EQ(text("dbtxNComponents"), QStringLiteral("N = 10"));
    for (int r = 0; r < model()->rowCount(); ++r)
        EXPECT_EQ(cell(r, 0).toInt() % 2, 0);
    EXPECT_EQ(currentUID(), 4);
    EXPECT_EQ(caption(), QStringLiteral("library Even"));

    // An empty result on the way keeps the library the box was ticked on, and names it.
    auto* name = control<QLineEdit>("lbedComponentNameSearch1");
    name->setText(QStringLiteral("C00x"));
    EXPECT_EQ(text("dbtxNComponents"), QStringLiteral("N = 0"));
    EXPECT_EQ(caption(), QStringLiteral("library Even"));
    name->setText(QStringLiteral("C001"));
    QList<int> kept = listed();
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (QList<int>{10, 12, 14, 16, 18}));
    control<QPushButton>("btnComponentNameSearchClear")->click();
    EXPECT_EQ(text("dbtxNComponents"), QStringLiteral("N = 10"));
    only->setChecked(false);
    EXPECT_EQ(text("dbtxNComponents"), QStringLiteral("N = 20"));

    // With no row listed there is no library to keep to: the box stays clear and says why.
    name->setText(QStringLiteral("nothing like this"));
    only->click();
    EXPECT_FALSE(only->isChecked());
    EXPECT_FALSE(only->toolTip().isEmpty());
    name->clear();
    EXPECT_EQ(text("dbtxNComponents"), QStringLiteral("N = 20"));
}

// Shown again after an import, the page lists what the catalog holds now.
TEST_P(ComponentPage, AShownPageRefreshesWhenTheCatalogChanged)
{
    startUp();
    page->hide();
    importSamples();
    EXPECT_EQ(text("dbtxNComponents"), QStringLiteral("N = 0")) << "an import refreshes nothing";
    page->show();
    EXPECT_EQ(text("dbtxNComponents"), QStringLiteral("N = 5"));
    EXPECT_EQ(caption(), QStringLiteral("library ") +
                             db.rows(QStringLiteral("select VelmoraName from ComponentFileNames")).trimmed());
}

TEST_P(ComponentPage, FilterChangesWaitForTheSearchEnabledFlag)
{
    insertMany(20);
    // startUp() is left out on purpose: no first refresh has run, and the minimum pitch is not
    // raised to 0.05, so C0001 with its pitch of 0.02 can be listed at the end.
    state.searchEnabled = false;
    page = std::make_unique<ComponentSearchPage>(catalog, state);
    control<QLineEdit>("lbedComponentNameSearch1")->setText(QStringLiteral("C0001"));
    control<QRadioButton>("rgComponentPatternType_1")->click();
    EXPECT_EQ(model()->rowCount(), 0) << "no refresh before start-up";
    // The name and the type were kept by their controls and take effect together in this refresh.
    page->refreshComponentSearch();
    EXPECT_EQ(text("dbtxNComponents"), QStringLiteral("N = 0")) << "type T: the rows are all S";
    state.searchEnabled = true;
    // With the flag on, the click refreshes by itself. This button lets type S through again while
    // the name typed earlier still applies, which leaves C0001.
    control<QRadioButton>("rgComponentPatternType_0")->click();
    EXPECT_EQ(text("dbtxNComponents"), QStringLiteral("N = 1"));
    EXPECT_EQ(cell(0, 1), QStringLiteral("C0001"));
}

TEST_P(ComponentPage, NavigatorGoesToTheFirstAndLastRows)
{
    insertMany(450);
    startUp();
    control<QDoubleSpinBox>("spinComponentMinimumPitch")->setValue(0.0);
    ASSERT_TRUE(test::waitForCounts(page.get())) << "the last row is known with the count";
    control<QToolButton>("navComponentsLast")->click();
    EXPECT_EQ(currentUID(), 450);
    control<QToolButton>("navComponentsFirst")->click();
    EXPECT_EQ(currentUID(), 1);
}

TEST_P(ComponentPage, AFailedRefreshPutsTheCursorBackAndKeepsTheCount)
{
    insertMany(3);
    startUp();
    const QString before = text("dbtxNComponents");
    QSqlQuery drop(catalog.database());
    // A refresh needs this table, so without it the refresh throws.
    ASSERT_TRUE(drop.exec(QStringLiteral("drop table ComponentFileNames")));
    EXPECT_THROW(page->refreshComponentSearch(), CatalogError);
    // A null override cursor means that the one set for the refresh was taken back although it
    // threw; otherwise the application would go on showing it.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(model()->rowCount(), 0);
    EXPECT_EQ(text("dbtxNComponents"), before);
}

// A user faster than the counts: typing, sorting both ways, ticking "only this library",
// moving and going to the end, with the event loop run or not in between. Once settled the
// page lists the rows of its own statement, with their count, a current row, and a last row
// that is the result's.
TEST_P(ComponentPage, AFastUserSeesThePlainStatementOnceSettled)
{
    insertMany(450);
    startUp();
    control<QDoubleSpinBox>("spinComponentMinimumPitch")->setValue(0.0);
    auto* name = control<QLineEdit>("lbedComponentNameSearch1");
    auto* only = control<QCheckBox>("ckbxOnlyThisComponentLibrary");
    const QStringList pieces{QString(), QStringLiteral("C0"), QStringLiteral("C01"), QStringLiteral("C1"),
                             QStringLiteral("C04"), QStringLiteral("C00x"), QStringLiteral("C03")};
    std::mt19937 random(34);  // fixed: a failure repeats
    int capturedLibrary = 0;
    for (int round = 0; round < 30; ++round) {
        std::string actions;
        for (int step = 0, steps = 1 + int(random() % 6); step < steps; ++step) {
            switch (random() % 5) {
            case 0:
                name->setText(pieces.at(int(random() % pieces.size())));
                actions += " type '" + name->text().toStdString() + "'";
                break;
            case 1: {
                const int column = int(random() % 3);
                Q_EMIT grid()->horizontalHeader()->sectionClicked(column);
                actions += " title " + std::to_string(column);
                break;
            }
            case 2: {
                // The box keeps to the library of the row current as it is ticked (insertMany:
                // odd UIDs in library 1, even in 2).
                const int current = grid()->currentIndex().row();
                const int library = current >= 0 ? 2 - cell(current, 0).toInt() % 2 : 0;
                only->click();
                capturedLibrary = only->isChecked() ? library : 0;
                actions += only->isChecked() ? " only " + std::to_string(library) : " all";
                break;
            }
            case 3:
                if (model()->rowCount() > 0) {
                    const int row = int(random() % model()->rowCount());
                    grid()->setCurrentIndex(model()->index(row, 1));
                    actions += " row " + std::to_string(row);
                }
                break;
            case 4:
                grid()->setFocus();
                QTest::keyClick(grid(), Qt::Key_End, Qt::ControlModifier);
                actions += " end";
                break;
            }
            if (random() % 2)
                QCoreApplication::processEvents();
        }
        ASSERT_TRUE(test::waitForCounts(page.get()));
        QSqlQuery plain(catalog.database());
        ComponentSearchControls controls = page->controls();
        controls.capturedLibraryUID = capturedLibrary;
        ASSERT_TRUE(plain.exec(catalog.dialect().translate(componentStatement(controls))));
        QList<int> expected;
        while (plain.next())
            expected << plain.value(QStringLiteral("UID")).toInt();
        const std::string where = "round " + std::to_string(round) + ":" + actions;
        ASSERT_EQ(listed(), expected) << where;
        EXPECT_EQ(control<QLabel>("dbtxNComponents")->text(), QStringLiteral("N = %1").arg(expected.size())) << where;
        if (expected.isEmpty())
            continue;
        EXPECT_GE(grid()->currentIndex().row(), 0) << where;
        control<QToolButton>("navComponentsLast")->click();
        EXPECT_EQ(cell(grid()->currentIndex().row(), 0).toInt(), expected.back()) << where << ": the last row";
    }
}

TEST_P(ComponentPage, DoubleClickOnTheDatasheetOpensItsFile)
{
    importSamplesWithoutTheDatasheet();
    startUp();
    // The datasheet path is relative, taken from the library's folder, and names no file
    // there.
    try {
        QTest::mouseDClick(control<QLabel>("dbtxDataSheet"), Qt::LeftButton);
        FAIL() << "no error for a datasheet that does not exist";
    } catch (const FileError& e) {
        EXPECT_TRUE(e.message().contains(folder.filePath(QStringLiteral("datasheets/lm358.pdf"))))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().endsWith(QStringLiteral("No such file or directory"))) << e.message().toStdString();
    }
    EXPECT_EQ(control<QLabel>("dbtxDataSheet")->toolTip(), QStringLiteral("double-click to open"));
    // Enter on the grid's row, and a double-click on it, open the same datasheet.
    const int withDataSheet = currentUID();
    for (const bool enter : {true, false}) {
        try {
            if (enter)
                QTest::keyClick(grid(), Qt::Key_Return);
            else {
                const QPoint centre = grid()->visualRect(grid()->currentIndex()).center();
                // A double-click's second press, as the window system sends it.
                QTest::mousePress(grid()->viewport(), Qt::LeftButton, {}, centre);
                QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, centre);
            }
            ADD_FAILURE() << (enter ? "Enter" : "a double-click") << " on the row opened nothing";
        } catch (const FileError& e) {
            EXPECT_TRUE(e.message().contains(folder.filePath(QStringLiteral("datasheets/lm358.pdf"))))
                << e.message().toStdString();
        }
        EXPECT_EQ(currentUID(), withDataSheet);
    }
    // A component without a datasheet leaves nothing to open.
    selectUID(5);
    EXPECT_NO_THROW(page->dbtxDataSheetDblClick());
    EXPECT_NO_THROW(QTest::keyClick(grid(), Qt::Key_Return));
}

// The minimum pitch box refreshes on every change of its text; a text that is no number
// is the value 0, which drops the pitch condition.
TEST_P(ComponentPage, EveryTextOfThePitchBoxRefreshes)
{
    importSamplesAndAFinePitch();
    startUp();
    ASSERT_EQ(text("dbtxNComponents"), QStringLiteral("N = 5"));
    auto* pitch = control<QDoubleSpinBox>("spinComponentMinimumPitch");
    pitch->setFocus();
    // Three of the six components have no pitch and pass each minimum here. 0.1 also lets LM358N
    // through and gives 4, 0.05 adds LM358 and gives 5, and 0.03 adds the one with 0.0374 and
    // gives 6.
    const struct {
        const char* typed;  // after the box was emptied
        const char* count;
    } cases[] = {
        {"", "N = 6"}, {".", "N = 6"}, {"-", "N = 6"}, {"0.05", "N = 5"}, {"0.1", "N = 4"}, {"0.03", "N = 6"},
    };
    for (const auto& c : cases) {
        // Select all and Backspace empty the box through the keyboard, so the widget sees the same
        // key events as from a user. 0.05 is then typed by way of 0, 0. and 0.0, and the count has
        // to fit the final text.
        QTest::keyClick(pitch, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(pitch, Qt::Key_Backspace);
        QTest::keyClicks(pitch, QLatin1String(c.typed));
        EXPECT_EQ(text("dbtxNComponents"), QLatin1String(c.count)) << "typed \"" << c.typed << "\"";
    }
}

// A comma typed into the pitch box is a decimal separator, as the point is, whatever the
// locale's separators; a keystroke that makes the text no number is refused, and the box
// keeps its value and says why.
TEST_P(ComponentPage, ThePitchBoxReadsACommaAsTheDecimalSeparator)
{
    importSamplesAndAFinePitch();
    for (const QLocale::Language language : {QLocale::English, QLocale::German}) {
        SCOPED_TRACE(QLocale::languageToString(language).toStdString());
        QLocale::setDefault(QLocale(language));
        startUp();
        auto* pitch = control<QDoubleSpinBox>("spinComponentMinimumPitch");
        pitch->setFocus();
        const struct {
            const char* typed;
            double value;
            const char* count;
        } cases[] = {
            {"0,05", 0.05, "N = 5"}, {"0.1", 0.1, "N = 4"}, {",03", 0.03, "N = 6"}, {"0,1", 0.1, "N = 4"},
            {"1,000", 1.0, "N = 3"},
        };
        for (const auto& c : cases) {
            QTest::keyClick(pitch, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(pitch, Qt::Key_Backspace);
            QTest::keyClicks(pitch, QLatin1String(c.typed));
            EXPECT_DOUBLE_EQ(pitch->value(), c.value) << "typed \"" << c.typed << "\"";
            EXPECT_EQ(text("dbtxNComponents"), QLatin1String(c.count)) << "typed \"" << c.typed << "\"";
            EXPECT_TRUE(pitch->toolTip().isEmpty()) << "typed \"" << c.typed << "\"";
        }
        QTest::keyClick(pitch, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(pitch, QStringLiteral("0,1x"));  // the x is refused
        EXPECT_EQ(pitch->cleanText(), QStringLiteral("0,1"));
        EXPECT_EQ(text("dbtxNComponents"), QStringLiteral("N = 4"));
        EXPECT_TRUE(pitch->toolTip().contains(QStringLiteral("\"0,1x\" is no pitch"))) << pitch->toolTip().toStdString();
        QTest::keyClicks(pitch, QStringLiteral("5"));
        EXPECT_TRUE(pitch->toolTip().isEmpty()) << "a number again";
        EXPECT_DOUBLE_EQ(pitch->value(), 0.15);
        EXPECT_EQ(text("dbtxNComponents"), QStringLiteral("N = 3"));
        page.reset();
    }
    QLocale::setDefault(QLocale::c());
}

// A refresh whose grid statement fails leaves the grid empty and the count as it was. A
// refresh whose first page is not full needs no count: its count statement does not run,
// and a fault of it does not show (a count that runs and fails: result_grid_tests). Each failing
// refresh narrows the list to "LM", so that what stays on screen tells which statement ran.
TEST_P(ComponentPage, AFailingStatementLeavesTheScreenOfItsStep)
{
    const auto faults = test::searchStatementFaults(catalog, QStringLiteral("ComponentFileNames"));
    importSamples();
    startUp();
    auto* name = control<QLineEdit>("lbedComponentNameSearch1");
    for (const test::SearchStatementFault& c : faults) {
        state.searchEnabled = false;
        name->clear();
        page->refreshComponentSearch();
        ASSERT_EQ(text("dbtxNComponents"), QStringLiteral("N = 5")) << c.name;
        name->setText(QStringLiteral("LM"));
        c.breakCatalog();
        try {
            page->refreshComponentSearch();
            if (c.gridStatementFails)
                ADD_FAILURE() << c.name << ": no error";
        } catch (const CatalogError& e) {
            EXPECT_TRUE(c.gridStatementFails) << c.name << ": " << e.message().toStdString();
            EXPECT_TRUE(e.message().toLower().contains(c.message))
                << c.name << ": " << e.message().toStdString();
        }
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << c.name;
        const QList<int> narrowed{1, 2};
        EXPECT_EQ(listed(), c.gridStatementFails ? QList<int>() : narrowed) << c.name;
        EXPECT_EQ(text("dbtxNComponents"), c.gridStatementFails ? QStringLiteral("N = 5") : QStringLiteral("N = 2")) << c.name;
        c.mendCatalog();
        page->refreshComponentSearch();
        EXPECT_EQ(listed(), (QList<int>{1, 2})) << c.name << ": mended";
        EXPECT_EQ(text("dbtxNComponents"), QStringLiteral("N = 2")) << c.name << ": mended";
    }
}

// A refresh that fails before its handlers are attached again, here reading the current
// row whose page is no longer held, leaves them detached: moving the current row shows
// nothing of the new row until the next refresh.
TEST_P(ComponentPage, AFailureBeforeTheHandlersAreAttachedLeavesThemDetached)
{
    insertMany(1200);
    startUp();
    control<QDoubleSpinBox>("spinComponentMinimumPitch")->setValue(0.0);
    auto* results = page->findChild<ResultModel*>(QStringLiteral("qComponents"));
    ASSERT_NE(results, nullptr);
    ASSERT_TRUE(test::waitForCounts(page.get())) << "the last row is known with the count";
    control<QToolButton>("navComponentsLast")->click();
    ASSERT_EQ(currentUID(), 1200);
    // Other pages push the last one out of the few the grid keeps.
    for (int r = 0; r < 17 * results->pageSize(); r += results->pageSize())
        results->row(r);
    const QString lastCaption = caption();

    const QString table = QStringLiteral("ComponentFileNames");
    test::renameColumn(catalog, table, QStringLiteral("VelmoraName"), QStringLiteral("Name"));
    EXPECT_THROW(page->refreshComponentSearch(), CatalogError);
    test::renameColumn(catalog, table, QStringLiteral("Name"), QStringLiteral("VelmoraName"));
    exec(QStringLiteral("update ComponentFileNames set VelmoraName = 'Renamed'"));

    grid()->setCurrentIndex(model()->index(0, 1));
    EXPECT_EQ(caption(), lastCaption) << "the after-scroll handler is still detached";
    page->refreshComponentSearch();
    grid()->setCurrentIndex(model()->index(1, 1));
    EXPECT_EQ(caption(), QStringLiteral("library Renamed")) << "attached again by the next refresh";
}

// A refresh that lists nothing shows no library and no details, and a double-click on the
// datasheet opens nothing.
TEST_P(ComponentPage, AnEmptyResultShowsNoLibraryAndNoDetails)
{
    importSamplesWithoutTheDatasheet();
    startUp();
    ASSERT_EQ(text("dbtxDataSheet"), QStringLiteral("datasheets/lm358.pdf"));
    ASSERT_EQ(caption(), QStringLiteral("library Analog"));
    control<QLineEdit>("lbedComponentNameSearch1")->setText(QStringLiteral("no such part"));
    EXPECT_EQ(text("dbtxNComponents"), QStringLiteral("N = 0"));
    EXPECT_EQ(caption(), QStringLiteral("(name here)"));
    for (const char* detail : {"lbManufacturer", "dbtxManufacturer", "lbComponentDataSheet", "dbtxDataSheet"})
        EXPECT_FALSE(shown(detail)) << detail;
    EXPECT_TRUE(text("dbtxDataSheet").isEmpty());
    EXPECT_TRUE(text("dbtxManufacturer").isEmpty());
    EXPECT_TRUE(control<QLineEdit>("dbedComponentHint")->text().isEmpty());
    EXPECT_TRUE(control<QLineEdit>("dbedComponentFileName")->text().isEmpty());
    EXPECT_NO_THROW(QTest::mouseDClick(control<QLabel>("dbtxDataSheet"), Qt::LeftButton))
        << "no datasheet of a component no longer listed";
    EXPECT_NO_THROW(page->dbtxDataSheetDblClick());

    control<QPushButton>("btnComponentNameSearchClear")->click();
    EXPECT_EQ(caption(), QStringLiteral("library Analog"));
    EXPECT_TRUE(shown("dbtxDataSheet"));
    EXPECT_THROW(page->dbtxDataSheetDblClick(), FileError) << "the first component's datasheet again";
}

// Each test of the suite runs once per engine, on a catalog of its own.
INSTANTIATE_TEST_SUITE_P(Engines, ComponentPage, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         velmora::test::engineName<::testing::TestParamInfo<Engine>>);

} // namespace

int main(int argc, char** argv)
{
    // Widgets cannot be created without a QApplication, so it comes before the tests and lives
    // until the last one has run. It also takes Qt's own options out of the arguments before
    // googletest reads the rest.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
