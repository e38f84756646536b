/*
 * Drives a PatternSearchPage with simulated keys, clicks and direct value changes, then checks
 * what its grid, count label and library boxes show. Rows reach the catalog through plain SQL or
 * an import, start() builds the page and runs the first refresh, and small helpers read the screen
 * back. A test that wants rows in that first list has to insert them before start(). The page and
 * the test share one SearchState, which holds the sort key, the sort direction and the flag that
 * lets control changes refresh. A count can arrive later than the rows, so the helpers for the
 * count and the current row wait for it. The whole set runs once for each database engine.
 */
#include "catalog/Catalog.h"
#include "catalog/CatalogError.h"
#include "import/PatternImport.h"
#include "search/ui/PatternSearchPage.h"
#include "search/SearchState.h"
#include "tests/support/CountWait.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/StatementFaults.h"
#include "tests/support/TestCatalog.h"
#include "tests/support/WindowControls.h"

#include <QAbstractItemModel>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSignalSpy>
#include <QSqlError>
#include <QTemporaryDir>
#include <QFile>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace velmora;
using velmora::test::TestCatalog;
using velmora::test::visibleCaption;

namespace {

// One pattern page over a catalog, shown offscreen, started as the start-up sequence does.
class PatternPageTest : public ::testing::TestWithParam<Engine> {
protected:
    // Declared first because catalog refers into it and the page is built on that catalog. Members
    // are destroyed in reverse order, so the page goes before the state and the database it uses.
    TestCatalog db{GetParam()};
    Catalog& catalog = db.catalog();
    SearchState state;
    std::unique_ptr<PatternSearchPage> page;

    // Runs one statement on the catalog's own connection. A failure throws with the SQL and the
    // driver's message, and GoogleTest reports that as a failed test, so setup errors cannot pass
    // unnoticed.
    void exec(const QString& sql)
    {
        QSqlQuery q(catalog.database());
        if (!q.exec(sql))
            throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
    }

    // The name is used twice: library(1, "General", ...) stores the file name /lib/General.lib and
    // the library name General. Both texts go between SQL quotes as they are, so they must not
    // contain an apostrophe.
    void library(int uid, const QString& name, const QString& hint)
    {
        exec(QStringLiteral("insert into PatternFileNames (UID, FileName, VelmoraName, VelmoraHint) "
                            "values (%1, '/lib/%2.lib', '%2', '%3')")
                 .arg(uid)
                 .arg(name, hint));
    }

    // The type comes with its own SQL quotes, "'S'" or "''" for an empty letter, while the name is
    // quoted by the statement. The pitch is passed as text so that its digits enter the SQL
    // exactly as written.
    void pattern(int uid, int library, const char* name, const char* type, int pads, const char* pitch, int hash)
    {
        exec(QStringLiteral("insert into Patterns (UID, LibraryUID, PatternName, PatternType, Pads, PitchInches, Hash) "
                            "values (%1, %2, '%3', %4, %5, %6, %7)")
                 .arg(uid)
                 .arg(library)
                 .arg(QLatin1String(name), QLatin1String(type))
                 .arg(pads)
                 .arg(QLatin1String(pitch))
                 .arg(hash));
    }

    // Two libraries; rows whose order differs by every key; one pattern without a library.
    void fill()
    {
        library(1, QStringLiteral("General"), QStringLiteral("general-purpose patterns"));
        library(2, QStringLiteral("Connectors"), QStringLiteral("board connectors"));
        // Expected lists elsewhere follow from these values. By hash, for instance, 50, 100, 150,
        // 200, 300 gives UIDs 5, 3, 4, 2, 1. Changing a value here means working those lists out
        // again.
        pattern(1, 1, "SOT23", "'S'", 3, "0.0374", 300);
        pattern(2, 1, "XSOT", "'S'", 3, "0.05", 200);
        pattern(3, 2, "DIP14", "'T'", 14, "0.1", 100);
        pattern(4, 2, "TH ZERO", "'T'", 2, "0", 150);
        pattern(5, 1, "ODD", "''", 2, "0.2", 50);
        // No library has UID 99. This row would otherwise match the filters for 3 pads and for
        // SMD, so it would turn up in those lists if the page stopped requiring a library.
        pattern(6, 99, "NO LIBRARY", "'S'", 3, "0.1", 60);
    }

    // Refreshes once explicitly and raises searchEnabled only afterwards, so that changes made by
    // the test refresh by themselves from then on.
    void start()
    {
        page = std::make_unique<PatternSearchPage>(catalog, state);
        page->resize(1700, 930);
        page->show();
        // Key 5 sorts by UID. It is set before the refresh because tests address rows by number:
        // with fill(), row 2 is UID 3 and row 4 is UID 5.
        state.patternSortKey = 5;
        page->refreshPatternSearch();
        state.searchEnabled = true;
    }

    // Finds a child by object name and type together, so a control of another class counts as
    // missing. It throws instead of returning null, which lets callers use the result without a
    // check.
    template <class T = QWidget>
    T* control(const char* name) const
    {
        if (T* found = page->findChild<T*>(QLatin1String(name)))
            return found;
        throw std::runtime_error(std::string("the page has no control ") + name);
    }

    QTableView* grid() const { return control<QTableView>("dbgridPatterns"); }
    QAbstractItemModel* model() const { return grid()->model(); }
    int rows() const { return model()->rowCount(); }
    // Where the row that was current lies past the first page, it is current again once
    // the count that runs after a refresh is known.
    int currentRow() const
    {
        EXPECT_TRUE(test::waitForCounts(page.get()));
        return grid()->currentIndex().row();
    }
    // Reads the display text, that is, the value as formatted for the screen, not the stored one.
    // A row outside the model gives an empty string.
    QString cell(int row, int column) const { return model()->index(row, column).data().toString(); }
    int currentUID() const { return cell(currentRow(), 0).toInt(); }
    // Waits first, since the label can still hold the previous total just after a refresh. A wait
    // that fails is recorded, and the label is read all the same.
    QString count() const
    {
        EXPECT_TRUE(test::waitForCounts(page.get()));
        return control<QLabel>("dbtxNPatterns")->text();
    }
    QString caption() const { return control<QGroupBox>("grpPatternLibrary")->title(); }
    QString hint() const { return control<QLineEdit>("dbedPatternLibraryHint")->text(); }
    QString fileName() const { return control<QLineEdit>("dbedPatternLibraryFileName")->text(); }

    // The UIDs in screen order, so comparing with a list checks the filter and the sort order at
    // once.
    QList<int> listed() const
    {
        QList<int> uids;
        for (int r = 0; r < rows(); ++r)
            uids << cell(r, 0).toInt();
        return uids;
    }

    // Goes through currentRow(), so a pending count has settled before the test continues. The
    // ASSERT leaves only this helper; the calling test goes on after a failure.
    void select(int row)
    {
        grid()->setCurrentIndex(model()->index(row, 1));
        ASSERT_EQ(currentRow(), row);
    }

    // A click on the item's round box: a radio button takes clicks on its box and caption only.
    void clickItem(int index)
    {
        auto* item = control<QRadioButton>(qPrintable(QStringLiteral("rgPatternType_%1").arg(index)));
        // Half the height serves as both x and y: a button 20 pixels high is clicked at (10, 10),
        // near its left edge where the round box is drawn.
        QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(item->height() / 2, item->height() / 2));
        ASSERT_TRUE(item->isChecked());
    }

    // Finds the column by its title, so tests do not depend on column numbers. The section has to
    // lie in the visible part of the header for the click to reach it.
    void clickTitle(const QString& title)
    {
        QHeaderView* header = grid()->horizontalHeader();
        for (int c = 0; c < model()->columnCount(); ++c)
            if (model()->headerData(c, Qt::Horizontal).toString() == title) {
                // The middle of the section keeps clear of its edges, where a press can start a
                // resize instead of a sort. A section at 60 that is 100 wide is clicked at x =
                // 110.
                const QPoint centre(header->sectionViewportPosition(c) + header->sectionSize(c) / 2, header->height() / 2);
                QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, centre);
                return;
            }
        throw std::runtime_error("no title " + title.toStdString());
    }
};

} // namespace

TEST_P(PatternPageTest, ControlsStartAsDesigned)
{
    // No fill() here, so the checks below see the page over an empty catalog.
    start();
    EXPECT_EQ(visibleCaption(control<QGroupBox>("grpPatternPadsRequired")->title()), QStringLiteral("required number of pads/pins"));
    auto* dontCare = control<QCheckBox>("ckbxPadsNotRequired");
    EXPECT_EQ(visibleCaption(dontCare->text()), QStringLiteral("don't care"));
    EXPECT_TRUE(dontCare->isChecked());
    auto* pads = control<QSpinBox>("spinRequiredPads");
    EXPECT_EQ(pads->value(), 3);
    EXPECT_FALSE(pads->isEnabled());
    // The box starts disabled, so its grey comes from the palette's Disabled group; the colour of
    // the active group would say nothing about what is on screen.
    EXPECT_EQ(pads->palette().color(QPalette::Disabled, QPalette::Base), QColor(0xC0, 0xC0, 0xC0));

    auto* type = control<QGroupBox>("rgPatternType");
    EXPECT_EQ(visibleCaption(type->title()), QStringLiteral("pattern type"));
    QStringList items;
    QString checked;
    // Collects the captions in child order, which makes the comparison cover the order of the
    // items too. It also notes which one is checked.
    for (auto* item : type->findChildren<QRadioButton*>()) {
        items << item->text();
        if (item->isChecked())
            checked = item->text();
    }
    EXPECT_EQ(items, (QStringList{"SMD", "through-hole", "don't care"}));
    EXPECT_EQ(checked, QStringLiteral("don't care"));

    auto* pitch = control<QDoubleSpinBox>("spinMinimumPitch");
    EXPECT_EQ(pitch->decimals(), 3);
    EXPECT_DOUBLE_EQ(pitch->singleStep(), 0.001);
    EXPECT_DOUBLE_EQ(pitch->value(), 0.0);
    EXPECT_TRUE(pitch->alignment() & Qt::AlignRight);
    auto* pitchLabel = control<QLabel>("spinMinimumPitchLabel");
    EXPECT_EQ(visibleCaption(pitchLabel->text()), QStringLiteral("minimum pitch (inches)"));
    EXPECT_FALSE(pitchLabel->font().bold());
    EXPECT_LE(pitchLabel->geometry().right(), pitch->geometry().left());

    EXPECT_EQ(control<QLabel>("lbTHPitchWarning")->text(), QStringLiteral("Warning:  many through-hole patterns"));
    EXPECT_EQ(control<QLabel>("lbTHPitchWarning2")->text(), QStringLiteral("appear in Velmora's libraries with small"));
    EXPECT_EQ(control<QLabel>("lbTHPitchWarning3")->text(), QStringLiteral("or even zero pitch."));
    EXPECT_EQ(visibleCaption(control<QGroupBox>("grpPatternNameSearch")->title()), QStringLiteral("name search"));
    EXPECT_TRUE(control<QLineEdit>("edPatternNameSearch")->text().isEmpty());
    EXPECT_EQ(control<QPushButton>("btnPatternNameSearchClear")->text(), QStringLiteral("clear"));
    EXPECT_EQ(caption(), QStringLiteral("(name here)")) << "an empty catalog shows no library";
    EXPECT_EQ(visibleCaption(control<QLabel>("lbPatternLibraryHint")->text()), QStringLiteral("hint"));
    EXPECT_EQ(visibleCaption(control<QLabel>("lbPatternLibraryFileName")->text()), QStringLiteral("file name"));
    for (const char* box : {"dbedPatternLibraryHint", "dbedPatternLibraryFileName"}) {
        auto* edit = control<QLineEdit>(box);
        EXPECT_TRUE(edit->isReadOnly()) << box;
        EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(0xC0, 0xDC, 0xC0)) << box;
        EXPECT_EQ(edit->palette().color(QPalette::Text), QColor(0x80, 0x00, 0x80)) << box;
        EXPECT_TRUE(edit->font().bold()) << box;
    }
    EXPECT_NE(control<QToolButton>("navPatternsFirst"), nullptr);
    EXPECT_NE(control<QToolButton>("navPatternsLast"), nullptr);

    const struct {
        const char* title;
        Qt::Alignment alignment;
    } columns[] = {{"UID", Qt::AlignCenter},
                   {"pattern", Qt::AlignLeft | Qt::AlignVCenter},
                   {"hash code", Qt::AlignCenter},
                   {"type", Qt::AlignCenter},
                   {"pads", Qt::AlignCenter},
                   {"pitch (in)", Qt::AlignRight | Qt::AlignVCenter}};
    ASSERT_EQ(model()->columnCount(), 6);
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(model()->headerData(c, Qt::Horizontal).toString(), QLatin1String(columns[c].title));
        EXPECT_EQ(model()->headerData(c, Qt::Horizontal, Qt::BackgroundRole).value<QBrush>().color(), QColor(0, 255, 0));
        // Titles are centred in all six columns, including those whose cells are set to the left
        // or right.
        EXPECT_EQ(model()->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignCenter);
    }
    EXPECT_EQ(count(), QStringLiteral("N = 0")) << "an empty catalog";
    EXPECT_EQ(rows(), 0);

    // Pattern and hash columns keep their designed widths relative to the others.
    EXPECT_GT(grid()->columnWidth(1), grid()->columnWidth(2));

    // Focus order: navigator, grid, pads (box, then check box), type, pitch, name, library.
    const QStringList expected{"navPatternsFirst", "navPatternsLast", "dbgridPatterns", "spinRequiredPads",
                               "ckbxPadsNotRequired", "rgPatternType_0", "rgPatternType_1", "rgPatternType_2",
                               "spinMinimumPitch", "edPatternNameSearch", "btnPatternNameSearchClear",
                               "dbedPatternLibraryHint", "dbedPatternLibraryFileName"};
    QStringList inOrder;
    // From here on this local name hides the fixture's start().
    QWidget* start = control("navPatternsFirst");
    QWidget* w = start;
    // The focus chain is a ring, so the walk ends when it is back at its beginning or has met as
    // many names as expected. Widgets that are not in the list, such as inner parts of compound
    // controls, are passed over. A control missing from the chain leaves the result short, and the
    // comparison fails.
    do {
        if (expected.contains(w->objectName()))
            inOrder << w->objectName();
        w = w->nextInFocusChain();
    } while (w && w != start && inOrder.size() < expected.size());
    EXPECT_EQ(inOrder, expected);
}

TEST_P(PatternPageTest, FirstRefreshShowsTheFirstRowAndItsLibrary)
{
    fill();
    start();
    EXPECT_EQ(listed(), (QList<int>{1, 2, 3, 4, 5})) << "the pattern without a library row is not listed";
    EXPECT_EQ(count(), QStringLiteral("N = 5"));
    EXPECT_EQ(currentRow(), 0);
    EXPECT_EQ(caption(), QStringLiteral("library General"));
    EXPECT_EQ(hint(), QStringLiteral("general-purpose patterns"));
    EXPECT_EQ(fileName(), QStringLiteral("/lib/General.lib"));

    // Cells as the grid shows them.
    EXPECT_EQ(cell(0, 1), QStringLiteral("SOT23"));
    EXPECT_EQ(cell(0, 2), QStringLiteral("300"));
    EXPECT_EQ(cell(0, 3), QStringLiteral("SMD"));
    EXPECT_EQ(cell(2, 3), QStringLiteral("TH"));
    EXPECT_EQ(cell(4, 3), QStringLiteral("???")) << "an empty type letter";
    EXPECT_EQ(cell(0, 4), QStringLiteral("3"));
    // The stored 0.0374 appears with three decimals and a trailing space, which is part of the
    // cell's text. A pitch of 0 is written out as 0.000 and not left blank.
    EXPECT_EQ(cell(0, 5), QStringLiteral("0.037 "));
    EXPECT_EQ(cell(3, 5), QStringLiteral("0.000 "));

    // The library boxes and caption follow the current row.
    select(2);
    EXPECT_EQ(caption(), QStringLiteral("library Connectors"));
    EXPECT_EQ(hint(), QStringLiteral("board connectors"));
    EXPECT_EQ(fileName(), QStringLiteral("/lib/Connectors.lib"));
}

// A library's name is shown as it is: an "&" in it marks no Alt key.
TEST_P(PatternPageTest, TheCaptionShowsALibrarysNameAsItIs)
{
    fill();
    // Runs before start() so that the first refresh already reads the new name.
    exec(QStringLiteral("update PatternFileNames set VelmoraName = 'R&D' where VelmoraName = 'General'"));
    start();
    // In a Qt group box title a single & marks a shortcut letter and && draws one &. The raw title
    // can therefore differ from what the user reads, and the comparison goes through
    // visibleCaption.
    EXPECT_EQ(visibleCaption(caption()), QStringLiteral("library R&D"));
}

TEST_P(PatternPageTest, RefreshKeepsTheCurrentPatternOrTakesTheFirst)
{
    fill();
    start();
    select(3);  // TH ZERO, UID 4
    auto* name = control<QLineEdit>("edPatternNameSearch");
    // TH ZERO is the only listed name with an h, and it has it in upper case, so this also shows
    // that the search ignores case.
    QTest::keyClicks(name, QStringLiteral("h"));  // TH ZERO still matches
    EXPECT_EQ(listed(), (QList<int>{4}));
    EXPECT_EQ(currentUID(), 4);
    EXPECT_EQ(count(), QStringLiteral("N = 1"));

    name->clear();  // the box's change event refreshes
    EXPECT_EQ(rows(), 5);
    EXPECT_EQ(currentUID(), 4) << "still current, now at its place in the whole list";
    EXPECT_EQ(currentRow(), 3);

    // UID 4 is lost at the first key: "s" already leaves just SOT23 and XSOT. The first row
    // becomes current then, and the remaining keys keep it. XSOT shows that the text may stand
    // anywhere in the name.
    QTest::keyClicks(name, QStringLiteral("sot"));  // TH ZERO does not match
    EXPECT_EQ(listed(), (QList<int>{1, 2}));
    EXPECT_EQ(currentRow(), 0);
    EXPECT_EQ(caption(), QStringLiteral("library General"));
    EXPECT_EQ(count(), QStringLiteral("N = 2"));

    QTest::mouseClick(control<QPushButton>("btnPatternNameSearchClear"), Qt::LeftButton);
    EXPECT_TRUE(name->text().isEmpty());
    EXPECT_EQ(count(), QStringLiteral("N = 5"));
    // Widening the list does not bring back UID 4. What is kept is the pattern that was current
    // just before the refresh, here UID 1.
    EXPECT_EQ(currentUID(), 1);
}

TEST_P(PatternPageTest, FiltersOfTheControls)
{
    fill();
    start();
    // The box starts checked, so this click unchecks it, and the pads value of 3 begins to filter.
    QTest::mouseClick(control<QCheckBox>("ckbxPadsNotRequired"), Qt::LeftButton);
    EXPECT_TRUE(control<QSpinBox>("spinRequiredPads")->isEnabled());
    EXPECT_EQ(listed(), (QList<int>{1, 2})) << "3 pads";
    control<QSpinBox>("spinRequiredPads")->setValue(2);
    EXPECT_EQ(listed(), (QList<int>{4, 5}));
    auto* pads = control<QSpinBox>("spinRequiredPads");
    pads->setFocus();
    // Select all and Backspace leave the box without any text, a state that setValue() cannot
    // produce.
    QTest::keyClick(pads, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(pads, Qt::Key_Backspace);
    EXPECT_EQ(rows(), 0) << "an empty pads box counts as 0 pads";
    // The two keys give two refreshes: "1" finds no pattern with 1 pad, then "14" finds DIP14.
    QTest::keyClicks(pads, QStringLiteral("14"));
    EXPECT_EQ(listed(), (QList<int>{3})) << "each keystroke refreshes";
    QTest::mouseClick(control<QCheckBox>("ckbxPadsNotRequired"), Qt::LeftButton);
    EXPECT_FALSE(control<QSpinBox>("spinRequiredPads")->isEnabled());
    EXPECT_EQ(rows(), 5);

    clickItem(1);
    EXPECT_EQ(listed(), (QList<int>{3, 4})) << "through-hole";
    clickItem(0);
    EXPECT_EQ(listed(), (QList<int>{1, 2})) << "SMD; the empty type only under don't care";
    // Back to don't care, so that the pitch is the only filter at work below.
    clickItem(2);

    control<QDoubleSpinBox>("spinMinimumPitch")->setValue(0.1);
    // The minimum is inclusive: DIP14 at exactly 0.1 stays, along with ODD at 0.2. TH ZERO with
    // pitch 0 drops out, as do 0.0374 and 0.05.
    EXPECT_EQ(listed(), (QList<int>{3, 5})) << "the zero-pitch through-hole pattern disappears";
    auto* pitch = control<QDoubleSpinBox>("spinMinimumPitch");
    pitch->setFocus();
    QTest::keyClick(pitch, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(pitch, Qt::Key_Backspace);
    EXPECT_TRUE(pitch->cleanText().isEmpty());
    EXPECT_EQ(rows(), 5) << "an empty pitch box counts as 0";
}

TEST_P(PatternPageTest, ChangesWaitForTheSearchEnabledFlagButClicksDoNot)
{
    fill();
    start();
    // Lowered again after start() to put the page back into its state during start-up.
    state.searchEnabled = false;
    QTest::keyClicks(control<QLineEdit>("edPatternNameSearch"), QStringLiteral("sot"));
    EXPECT_EQ(rows(), 5) << "typing does not refresh before start-up ends";
    control<QDoubleSpinBox>("spinMinimumPitch")->setValue(0.03);
    EXPECT_EQ(rows(), 5);

    QTest::mouseClick(control<QCheckBox>("ckbxPadsNotRequired"), Qt::LeftButton);
    // The click applies the waiting changes as well: 3 pads, "sot" in the name and a pitch of at
    // least 0.03 leave UIDs 1 and 2.
    EXPECT_EQ(listed(), (QList<int>{1, 2})) << "don't care refreshes at any time, with every control's state";
    QTest::mouseClick(control<QCheckBox>("ckbxPadsNotRequired"), Qt::LeftButton);
    // A title click refreshes with the flag down too. The name and pitch filters still hold, and
    // hashes 200 and 300 put UID 2 before UID 1.
    clickTitle(QStringLiteral("hash code"));
    EXPECT_EQ(listed(), (QList<int>{2, 1}));
}

// A click on a title sorts by its column ascending; a second click on the sorting column
// reverses the order, desc on every column of its order list; the title shows the direction.
TEST_P(PatternPageTest, TitleClicksSetTheSortKey)
{
    fill();
    start();
    const auto up = SortDirection::Ascending;
    const auto down = SortDirection::Descending;
    const struct {
        const char* title;
        // The sort key is not the column number: "hash code" is column 2 with key 0, and "UID" is
        // column 0 with key 5.
        int key;
        SortDirection direction;
        QList<int> uids;
    } cases[] = {
        {"hash code", 0, up, {5, 3, 4, 2, 1}},
        {"hash code", 0, down, {1, 2, 4, 3, 5}},
        {"pattern", 1, up, {3, 5, 1, 4, 2}},
        {"pattern", 1, down, {2, 4, 1, 5, 3}},
        {"pattern", 1, up, {3, 5, 1, 4, 2}},
        {"pads", 2, up, {5, 4, 1, 2, 3}},  // pads, then type (the empty letter first), then name
        {"pads", 2, down, {3, 2, 1, 4, 5}},
        {"pitch (in)", 3, up, {4, 1, 2, 3, 5}},
        {"type", 4, up, {5, 1, 2, 3, 4}},
        {"type", 4, down, {4, 3, 2, 1, 5}},
        {"UID", 5, up, {1, 2, 3, 4, 5}},
        {"UID", 5, down, {5, 4, 3, 2, 1}},
        {"hash code", 0, up, {5, 3, 4, 2, 1}},  // another column: ascending again
    };
    QHeaderView* header = grid()->horizontalHeader();
    // The cases form one sequence of clicks, each starting from the order the previous one left,
    // so they cannot be rearranged freely. A repeated title flips the direction, and a new title
    // starts ascending. Descending is the exact reverse, ties included: type gives 5, 1, 2, 3, 4
    // and then 4, 3, 2, 1, 5.
    for (const auto& c : cases) {
        clickTitle(QLatin1String(c.title));
        EXPECT_EQ(state.patternSortKey, c.key) << c.title;
        EXPECT_EQ(state.patternSortDirection, c.direction) << c.title;
        EXPECT_EQ(listed(), c.uids) << c.title;
        EXPECT_TRUE(header->isSortIndicatorShown());
        // The sort arrow's section is checked by its title, because the state's sort key does not
        // name a column.
        EXPECT_EQ(model()->headerData(header->sortIndicatorSection(), Qt::Horizontal).toString(),
                  QLatin1String(c.title));
        EXPECT_EQ(header->sortIndicatorOrder(), c.direction == up ? Qt::AscendingOrder : Qt::DescendingOrder)
            << c.title;
    }
    // The last case left the order 5, 3, 4, 2, 1, so this selects UID 4. The next click on the
    // same title reverses the order.
    select(2);
    const int uid = currentUID();
    clickTitle(QStringLiteral("hash code"));
    EXPECT_EQ(currentUID(), uid) << "the current pattern stays current in the new order";
    EXPECT_EQ(state.patternSortDirection, down);
    EXPECT_EQ(currentUID(), uid) << "and in the reverse order";
}

TEST_P(PatternPageTest, EmptyResultShowsNoLibrary)
{
    fill();
    start();
    // Makes a pattern of Connectors current first, so that the empty result has a caption, hint
    // and file name to remove.
    select(2);
    QTest::keyClicks(control<QLineEdit>("edPatternNameSearch"), QStringLiteral("no such"));
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(count(), QStringLiteral("N = 0"));
    EXPECT_EQ(caption(), QStringLiteral("(name here)")) << "no library over an empty grid";
    EXPECT_TRUE(hint().isEmpty());
    EXPECT_TRUE(fileName().isEmpty());
    EXPECT_FALSE(control<QToolButton>("navPatternsFirst")->isEnabled());
    EXPECT_FALSE(control<QToolButton>("navPatternsLast")->isEnabled());

    control<QLineEdit>("edPatternNameSearch")->clear();
    // The empty list had no current pattern to keep, so the first row is taken and its library is
    // General, not the Connectors shown earlier.
    EXPECT_EQ(caption(), QStringLiteral("library General")) << "rows again: the first row's library";
}

TEST_P(PatternPageTest, NavigatorMovesToTheLastAndFirstRow)
{
    // The rows below all point to library 1, and a pattern without its library row would not be
    // listed.
    library(1, QStringLiteral("Big"), QStringLiteral("many patterns"));
    // Puts all the inserts into one transaction, so the engine does not commit after each of the
    // 1234 rows.
    catalog.database().transaction();
    QSqlQuery insert(catalog.database());
    insert.prepare(QStringLiteral("insert into Patterns (UID, LibraryUID, PatternName, PatternType, Pads, PitchInches, "
                                  "Hash) values (?, 1, ?, 'S', 2, 0.05, ?)"));
    for (int uid = 1; uid <= 1234; ++uid) {
        insert.addBindValue(uid);
        insert.addBindValue(QStringLiteral("P%1").arg(uid));
        // The negative hash turns the order round: UID 1234 has the smallest hash, -1234, and
        // comes first by hash though it is last by UID. The three values are bound in the order of
        // the placeholders.
        insert.addBindValue(-uid);
        ASSERT_TRUE(insert.exec());
    }
    catalog.database().commit();
    start();
    EXPECT_EQ(count(), QStringLiteral("N = 1,234")) << "grouped by thousands";
    auto* first = control<QToolButton>("navPatternsFirst");
    auto* last = control<QToolButton>("navPatternsLast");
    EXPECT_FALSE(first->isEnabled());
    QTest::mouseClick(last, Qt::LeftButton);
    // Rows count from 0, so the last of 1234 is row 1233. The button for the end the current row
    // has reached is disabled and the other one is enabled.
    EXPECT_EQ(currentRow(), 1233);
    EXPECT_EQ(currentUID(), 1234);
    EXPECT_FALSE(last->isEnabled());
    EXPECT_TRUE(first->isEnabled());

    // A refresh near the end finds the row again, in another order too.
    clickTitle(QStringLiteral("hash code"));
    // The refresh follows the pattern and not the row number: UID 1234 moves from row 1233 to row
    // 0, and back again when the order returns to UID.
    EXPECT_EQ(currentUID(), 1234);
    EXPECT_EQ(currentRow(), 0);
    clickTitle(QStringLiteral("UID"));
    EXPECT_EQ(currentRow(), 1233);
    QTest::mouseClick(first, Qt::LeftButton);
    EXPECT_EQ(currentUID(), 1);
}

TEST_P(PatternPageTest, SamplePatternsImported)
{
    ReadASCIIPatterns(catalog, QStringLiteral(VELMORA_SAMPLES_DIR "/patterns/general.asc"),
                      QStringLiteral("/samples/general.lib"));
    start();
    EXPECT_GT(rows(), 0);
    // The number is written here without a thousands separator, while the page groups digits, as
    // in 1,234. This comparison therefore holds only while the sample has fewer than 1,000
    // patterns.
    EXPECT_EQ(count(), QStringLiteral("N = %1").arg(rows()));
    EXPECT_EQ(caption(), QStringLiteral("library General"));
    EXPECT_EQ(fileName(), QStringLiteral("/samples/general.lib"));
}

// A cell whose text its column cuts shows the whole text as its tooltip; a cell that shows
// its whole text has none.
TEST_P(PatternPageTest, ACutCellShowsItsWholeTextAsItsTooltip)
{
    fill();
    // UID 7 is listed at row 5, not 6, because UID 6 has no library. Its name is far too long for
    // the 60 pixels set below.
    pattern(7, 1, "STM32F301C8T6 LQFP48", "'S'", 48, "0.0197", 70);
    start();
    grid()->setColumnWidth(1, 60);
    const struct {
        int row;
        int column;
        const char* tip;  // nullptr: none
    } cases[] = {
        {5, 1, "STM32F301C8T6 LQFP48"},  // cut
        {0, 1, nullptr},                  // "SOT23" fits
        {5, 0, nullptr},                  // the UID
        {5, 1, "STM32F301C8T6 LQFP48"},  // again, after a tooltip was hidden
    };
    // The tooltip is one state shared by the whole application, so each case starts with what the
    // previous one left. The second case has to make a visible tooltip go away, and the fourth has
    // to bring it back.
    for (const auto& c : cases) {
        const QRect cell = grid()->visualRect(model()->index(c.row, c.column));
        ASSERT_TRUE(cell.isValid()) << c.row;
        // Hovering is replaced by a help event sent straight to the viewport, which takes the
        // position in its own coordinates and on the screen. sendEvent() returns after the event
        // is handled, so a tooltip can be checked at once.
        QHelpEvent help(QEvent::ToolTip, cell.center(), grid()->viewport()->mapToGlobal(cell.center()));
        QCoreApplication::sendEvent(grid()->viewport(), &help);
        if (c.tip) {
            EXPECT_TRUE(QToolTip::isVisible()) << c.row << "," << c.column;
            EXPECT_EQ(QToolTip::text(), QLatin1String(c.tip)) << c.row << "," << c.column;
        } else {
            // A tooltip hides after a short delay.
            EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000)) << c.row << "," << c.column;
        }
    }
    // The fourth case left its tooltip showing, so the wait below passes only when the widened
    // cell takes it away.
    grid()->setColumnWidth(1, 400);
    const QRect wide = grid()->visualRect(model()->index(5, 1));
    QHelpEvent help(QEvent::ToolTip, wide.center(), grid()->viewport()->mapToGlobal(wide.center()));
    QCoreApplication::sendEvent(grid()->viewport(), &help);
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000)) << "a widened column shows the whole name";
}

// A refresh whose grid statement fails leaves the grid empty and the count as it was. A
// refresh whose first page is not full needs no count: its count statement does not run,
// and a fault of it does not show (a count that runs and fails: result_grid_tests). Each failing
// refresh narrows the list to "sot", so that what stays on screen tells which statement ran.
TEST_P(PatternPageTest, AFailingStatementLeavesTheScreenOfItsStep)
{
    const auto faults = test::searchStatementFaults(catalog, QStringLiteral("PatternFileNames"));
    fill();
    start();
    auto* name = control<QLineEdit>("edPatternNameSearch");
    for (const test::SearchStatementFault& c : faults) {
        // With the flag down, clear() and setText() change the box without refreshing. Otherwise
        // the narrowed list would be read before the catalog is broken, and the explicit refresh
        // could not show which statement failed.
        state.searchEnabled = false;
        name->clear();
        // Brings the screen back to 5 rows and N = 5, so that an untouched count can be told from
        // the N = 2 of the narrowed list.
        page->refreshPatternSearch();
        ASSERT_EQ(count(), QStringLiteral("N = 5")) << c.name;
        name->setText(QStringLiteral("sot"));
        c.breakCatalog();
        try {
            page->refreshPatternSearch();
            // Reached when nothing was thrown, which is right only for a fault that leaves the
            // grid statement working. The catch block checks the opposite case.
            if (c.gridStatementFails)
                ADD_FAILURE() << c.name << ": no error";
        } catch (const CatalogError& e) {
            EXPECT_TRUE(c.gridStatementFails) << c.name << ": " << e.message().toStdString();
            // Only the error text is lowered, so the fault's own message has to be given in lower
            // case to match.
            EXPECT_TRUE(e.message().toLower().contains(c.message))
                << c.name << ": " << e.message().toStdString();
        }
        const QList<int> narrowed{1, 2};
        EXPECT_EQ(listed(), c.gridStatementFails ? QList<int>() : narrowed) << c.name;
        EXPECT_EQ(count(), c.gridStatementFails ? QStringLiteral("N = 5") : QStringLiteral("N = 2")) << c.name;
        // Has to come before the next refresh. The same page then recovers without being rebuilt,
        // and the next fault starts from a working catalog.
        c.mendCatalog();
        page->refreshPatternSearch();
        EXPECT_EQ(listed(), (QList<int>{1, 2})) << c.name << ": mended";
        EXPECT_EQ(count(), QStringLiteral("N = 2")) << c.name << ": mended";
    }

    // Without its table neither statement can run; the grid's fails first.
    exec(QStringLiteral("drop table Patterns"));
    EXPECT_THROW(page->refreshPatternSearch(), CatalogError);
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(count(), QStringLiteral("N = 2"));
}

// An export of the library "Shown" holding one pattern of each name, three pads each.
void writePatternExport(const QString& path, const QStringList& names)
{
    // Opening for writing empties an existing file, so a second call with the same path replaces
    // the export. The file is closed when the function returns, which puts the whole text on disk
    // before an importer reads it.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Text));
    QString text = QStringLiteral("(AsciiLibrary \"pattern\"\n  (Name \"Shown\")\n  (Patterns\n");
    for (const QString& name : names)
        text += QStringLiteral("    (Pattern \"%1\"\n      (Pad 1)\n      (Pad 2)\n      (Pad 3)\n    )\n").arg(name);
    text += QStringLiteral("  )\n)\n");
    file.write(text.toUtf8());
}

// The page lists what the catalog holds when it is shown again after an import, whether
// this connection or another program's imported; shown again without a change, it reads
// nothing. Its current row stays current.
TEST_P(PatternPageTest, AShownPageRefreshesWhenTheCatalogChanged)
{
    QTemporaryDir dir;
    const QString exportPath = dir.filePath(QStringLiteral("shown.asc"));
    const QString libraryPath = dir.filePath(QStringLiteral("shown.lib"));
    start();
    ASSERT_EQ(count(), QStringLiteral("N = 0"));
    // Created after start(), so the first refresh is not counted and the totals below come from
    // showing the page again.
    QSignalSpy refreshes(page.get(), &PatternSearchPage::refreshed);

    page->hide();
    writePatternExport(exportPath, {QStringLiteral("ALPHA"), QStringLiteral("BETA"), QStringLiteral("GAMMA")});
    // Runs while the page is hidden and on the page's own catalog connection. The list stays as it
    // was until show().
    ReadASCIIPatterns(catalog, exportPath, libraryPath);
    EXPECT_EQ(count(), QStringLiteral("N = 0")) << "an import refreshes nothing";
    page->show();
    EXPECT_EQ(count(), QStringLiteral("N = 3"));
    EXPECT_EQ(cell(0, 1), QStringLiteral("ALPHA"));
    EXPECT_EQ(caption(), QStringLiteral("library Shown"));
    select(2);  // GAMMA

    page->hide();
    page->show();
    EXPECT_EQ(refreshes.count(), 1) << "nothing changed: no refresh";

    // Another program imports the library again without BETA; the same number of rows
    // takes the same UIDs again.
    page->hide();
    writePatternExport(exportPath, {QStringLiteral("ALPHA"), QStringLiteral("GAMMA"), QStringLiteral("DELTA")});
    // Imports through a second connection, so the page has to notice a change that its own
    // connection did not make.
    ReadASCIIPatterns(*db.connectAgain(), exportPath, libraryPath);
    page->show();
    EXPECT_EQ(refreshes.count(), 2);
    QStringList names;
    for (int r = 0; r < rows(); ++r)
        names << cell(r, 1);
    EXPECT_EQ(names, (QStringList{QStringLiteral("ALPHA"), QStringLiteral("GAMMA"), QStringLiteral("DELTA")}));
    // Row 2 was GAMMA with UID 3. After the second import UID 3 belongs to DELTA, and GAMMA has
    // UID 2. The page follows the UID, so the current row now shows another name.
    EXPECT_EQ(currentUID(), 3) << "the current UID stays current, as a refresh keeps it";
}

// Runs each test above once with SQLite and once with PostgreSQL, with engineName supplying the
// suffix of the test's name. GoogleTest builds a new fixture object for each run, so page and
// SearchState do not carry over.
INSTANTIATE_TEST_SUITE_P(Engines, PatternPageTest, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         velmora::test::engineName<::testing::TestParamInfo<Engine>>);
