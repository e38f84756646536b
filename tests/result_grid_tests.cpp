#include "catalog/Catalog.h"
#include "catalog/CatalogError.h"
#include "search/PatternFilter.h"
#include "search/ui/ResultGrid.h"
#include "search/ui/ResultModel.h"
#include "search/ui/SearchPageDesign.h"
#include "tests/support/CountWait.h"
#include "tests/support/ErrorBoxWatch.h"
#include "tests/support/PostgresServer.h"
#include "tests/support/SmallExports.h"
#include "tests/support/TestCatalog.h"
#include "tests/support/ToolRun.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>

using namespace velmora;
using velmora::test::TestCatalog;

namespace {

const QStringList patternFields{"VelmoraHint", "VelmoraName", "FileName",    "Hash", "Pads",
                                "PatternName", "PatternType", "PitchInches", "UID"};

// A grid over patterns 1 to 30, in pages of 5 rows, so that most results need a count.
class ResultGridTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        exec(QStringLiteral("insert into PatternFileNames (UID, FileName, VelmoraName) values (1, '/a.lib', 'A')"));
        for (int uid = 1; uid <= rows; ++uid)
            exec(QStringLiteral("insert into Patterns (UID, LibraryUID, PatternName, PatternType, Pads, PitchInches, Hash) "
                                "values (%1, 1, 'P%2', 'S', 2, 0.05, 0)")
                     .arg(uid)
                     .arg(uid, 2, 10, QLatin1Char('0')));
        page = std::make_unique<QWidget>();
        model = new ResultModel(catalog, patternFields, {}, QStringLiteral("UID"), page.get());
        ResultColumn name;
        name.field = QStringLiteral("PatternName");
        name.title = QStringLiteral("name");
        model->setColumns({name});
        model->setPageSize(5);
        grid = new ResultGrid(page.get(), model, patternSearchPageDesign().results);
        label = page->findChild<QLabel*>(QStringLiteral("dbtxNPatterns"));
        ASSERT_NE(label, nullptr);
    }

    void exec(const QString& sql)
    {
        QSqlQuery q(catalog.database());
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    }

    // By name; `count` in place of the count statement when given.
    static ResultQuery byName(const QString& piece = {}, const QString& count = {})
    {
        PatternSearchControls c;
        c.sortKey = 1;
        c.nameSearch = piece;
        ResultQuery query{patternSelect(c), patternOrderList(c.sortKey), patternCountStatement(c), patternLibraryParts()};
        if (!count.isEmpty())
            query.count = count;
        return query;
    }

    // The count statement of all rows, given after about a second on either engine (far
    // longer under the sanitizers).
    QString slowCount() const
    {
        return GetParam() == Engine::SQLite
                   ? QStringLiteral("select (select count(*) from Patterns) from (with recursive n(i) as (select 1 "
                                    "union all select i + 1 from n where i < 10000000) select count(*) from n) s")
                   : QStringLiteral("select (select count(*) from Patterns) from (select pg_sleep(1)) s");
    }

    int currentUID() const
    {
        const ResultRow* row = grid->current();
        return row ? row->value(QStringLiteral("UID")).toInt() : 0;
    }

    static constexpr int rows = 30;
    TestCatalog db{GetParam()};
    Catalog& catalog = db.catalog();
    std::unique_ptr<QWidget> page;
    ResultModel* model = nullptr;
    ResultGrid* grid = nullptr;
    QLabel* label = nullptr;
};

// The first screen shows before the count: "N = ..." and the first page, the last row not
// yet reachable. Then the count sizes the grid below the current row, which stays current
// and selected.
TEST_P(ResultGridTest, TheFirstScreenShowsBeforeItsCount)
{
    // The answer arrives by the event loop, which runs only after these checks.
    grid->reopen(byName(), 0, 0.0);
    EXPECT_TRUE(grid->counting());
    EXPECT_EQ(label->text(), QStringLiteral("N = \u2026"));
    EXPECT_EQ(model->rowCount(), 5);
    EXPECT_EQ(currentUID(), 1);
    EXPECT_FALSE(grid->last()->isEnabled()) << "its place is not known yet";
    grid->moveTo(3);
    ASSERT_TRUE(test::waitForCounts(page.get()));
    EXPECT_EQ(label->text(), QStringLiteral("N = 30"));
    EXPECT_EQ(model->rowCount(), rows);
    EXPECT_EQ(grid->currentRow(), 3) << "the row the user went to";
    EXPECT_EQ(currentUID(), 4);
    EXPECT_EQ(grid->view()->selectionModel()->selectedRows().size(), 1);
    EXPECT_TRUE(grid->view()->selectionModel()->isRowSelected(3, {}));
    EXPECT_TRUE(grid->last()->isEnabled());
    grid->last()->click();
    EXPECT_EQ(currentUID(), 30);

    // A result that the first page holds whole shows its count at once.
    grid->reopen(byName(QStringLiteral("P3")), 0, 0.0);  // P30
    EXPECT_FALSE(grid->counting());
    EXPECT_EQ(label->text(), QStringLiteral("N = 1"));
    EXPECT_EQ(model->rowCount(), 1);
}

// Ctrl+End (or Shift+Ctrl+End, which selects the one row it reaches) while the count runs
// goes to the last row of the result, not of the first page, once the count tells where it
// is; a move elsewhere meanwhile is kept.
TEST_P(ResultGridTest, TheLastRowByKeyboardWhileCountingIsTheResultsLast)
{
    page->show();
    for (const Qt::KeyboardModifiers keys : {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::ControlModifier | Qt::ShiftModifier})
        for (const bool movesOnMeanwhile : {false, true}) {
            const std::string where = std::string(keys & Qt::ShiftModifier ? "Shift+Ctrl+End" : "Ctrl+End") +
                                      (movesOnMeanwhile ? ", then up" : "");
            // The count's answer arrives by the event loop, which the keys below do not run.
            grid->reopen(byName(), 0, 0.0);
            grid->view()->setFocus();
            QTest::keyClick(grid->view(), Qt::Key_End, keys);
            EXPECT_EQ(currentUID(), 5) << where << ": the last row there is so far";
            if (movesOnMeanwhile)
                QTest::keyClick(grid->view(), Qt::Key_Up);
            ASSERT_TRUE(grid->counting()) << where;
            ASSERT_TRUE(test::waitForCounts(page.get())) << where;
            EXPECT_EQ(label->text(), QStringLiteral("N = 30")) << where;
            const int lastRow = movesOnMeanwhile ? 3 : rows - 1;
            EXPECT_EQ(currentUID(), lastRow + 1) << where;
            const QModelIndexList selected = grid->view()->selectionModel()->selectedRows();
            ASSERT_EQ(selected.size(), 1) << where;
            EXPECT_EQ(selected.front().row(), lastRow) << where << ": the selection";
        }

    // A count that fails sizes the grid all the same: the end is the result's end.
    test::ErrorBoxWatch boxes;
    grid->reopen(byName({}, QStringLiteral("select count(*) from NoSuchTable")), 0, 0.0);
    QTest::keyClick(grid->view(), Qt::Key_End, Qt::ControlModifier);
    ASSERT_TRUE(grid->counting());
    ASSERT_TRUE(test::waitForCounts(page.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.boxes().empty(); }, 5000));
    EXPECT_EQ(label->text(), QString());
    EXPECT_EQ(currentUID(), 30) << "after a failed count";
}

// Until the count is known the scroll bar spans the first page. Taken to its end (a click,
// the wheel, a drag), it shows the result's end once the count is in; a drag that goes on
// keeps its handle's share of the bar; elsewhere, or once a row was chosen, the rows shown
// stay.
TEST_P(ResultGridTest, TheScrollBarWhileCountingSpansTheWholeResultOnceCounted)
{
    page->show();
    QTableView* view = grid->view();
    // Three rows in view, of the first page's five.
    view->resize(view->width(), view->horizontalHeader()->height() + 3 * view->verticalHeader()->defaultSectionSize() +
                                    2 * view->frameWidth());
    QScrollBar* bar = view->verticalScrollBar();
    enum class Scroll { ToEnd, WheelToEnd, DragToEnd, DragHalfway, OneStep, ToEndThenClick };
    for (const Scroll scroll :
         {Scroll::ToEnd, Scroll::WheelToEnd, Scroll::DragToEnd, Scroll::DragHalfway, Scroll::OneStep, Scroll::ToEndThenClick}) {
        const std::string where = "case " + std::to_string(int(scroll));
        grid->reopen(byName(), 0, 0.0);
        ASSERT_TRUE(grid->counting()) << where;
        ASSERT_GT(bar->maximum(), 1) << where << ": the first page does not fit";
        const int firstPageEnd = bar->maximum();
        switch (scroll) {
        case Scroll::ToEnd: bar->triggerAction(QAbstractSlider::SliderToMaximum); break;
        case Scroll::WheelToEnd:
            for (int step = 0; step < 10; ++step) {
                const QPointF at(5, 5);
                QWheelEvent wheel(at, view->viewport()->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, Qt::NoModifier,
                                  Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(view->viewport(), &wheel);
            }
            break;
        case Scroll::DragToEnd:
        case Scroll::DragHalfway:
            bar->setSliderDown(true);
            bar->setSliderPosition(scroll == Scroll::DragToEnd ? firstPageEnd : firstPageEnd / 2);
            break;
        case Scroll::OneStep: bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
        case Scroll::ToEndThenClick:
            bar->triggerAction(QAbstractSlider::SliderToMaximum);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(model->index(4, 0)).center());
            ASSERT_EQ(grid->currentRow(), 4) << where;
            break;
        }
        const int before = bar->value();
        const double share = double(before) / firstPageEnd;
        const int lastShownBefore = view->rowAt(view->viewport()->height() - 1);
        ASSERT_TRUE(test::waitForCounts(page.get())) << where;
        ASSERT_EQ(label->text(), QStringLiteral("N = 30")) << where;
        const int lastShown = view->rowAt(view->viewport()->height() - 1);
        switch (scroll) {
        case Scroll::ToEnd:
        case Scroll::WheelToEnd:
        case Scroll::DragToEnd:
            EXPECT_EQ(bar->value(), bar->maximum()) << where;
            EXPECT_EQ(lastShown, rows - 1) << where << ": the result's end";
            break;
        case Scroll::DragHalfway:
            EXPECT_EQ(bar->value(), int(share * bar->maximum() + 0.5)) << where;
            EXPECT_GT(lastShown, 5) << where << ": past the first page";
            break;
        case Scroll::OneStep:
        case Scroll::ToEndThenClick:
            EXPECT_EQ(bar->value(), before) << where << ": the rows shown stay";
            EXPECT_EQ(lastShown, lastShownBefore) << where;
            break;
        }
        EXPECT_EQ(grid->currentRow(), scroll == Scroll::ToEndThenClick ? 4 : 0) << where << ": scrolling moves no row";
        bar->setSliderDown(false);
        bar->setValue(0);
    }
}

// The row that was current is found again: at once where the first page holds it, once the
// count is known where it lies further down (whose place the count's pass counts).
TEST_P(ResultGridTest, TheRowThatWasCurrentIsFoundAgain)
{
    const struct {
        int previousUID;
        double lastPlace;
        int row;  // where it is found again
    } cases[] = {{3, 0.1, 2}, {20, 0.6, 19}, {29, 0.9, 28}, {7, 0.2, 6}};
    for (const auto& c : cases) {
        grid->reopen(byName(), c.previousUID, c.lastPlace);
        if (c.row < 5) {
            EXPECT_EQ(currentUID(), c.previousUID) << c.previousUID << ": in the first page";
        } else {
            EXPECT_TRUE(grid->counting());
            EXPECT_EQ(grid->currentRow(), 0) << c.previousUID << ": not before the count";
        }
        ASSERT_TRUE(test::waitForCounts(page.get()));
        EXPECT_EQ(grid->currentRow(), c.row) << c.previousUID;
        EXPECT_EQ(currentUID(), c.previousUID);
        EXPECT_EQ(label->text(), QStringLiteral("N = 30"));
    }
    // A row the result no longer holds leaves the top current.
    exec(QStringLiteral("delete from Patterns where UID = 20"));
    grid->reopen(byName(), 20, 0.6);
    ASSERT_TRUE(test::waitForCounts(page.get()));
    EXPECT_EQ(grid->currentRow(), 0);
    EXPECT_EQ(label->text(), QStringLiteral("N = 29"));
}

// Under every order and direction, with ties and null order values, the row that was current
// is found again where the plain statement has it once the count is in, above or below the
// first page, and the grid's rows are the statement's.
TEST_P(ResultGridTest, TheRowThatWasCurrentIsFoundAgainUnderEveryOrder)
{
    // Ties in pads and pitch, some rows without them (other programs write such rows).
    exec(QStringLiteral("update Patterns set Pads = UID % 4, PitchInches = (UID % 3) * 0.05, Hash = UID % 5, "
                        "PatternType = case when UID % 2 = 0 then 'S' else 'T' end"));
    exec(QStringLiteral("update Patterns set Pads = null, PitchInches = null, Hash = null, PatternType = null "
                        "where UID % 7 = 0"));
    for (int sortKey = 0; sortKey <= 5; ++sortKey)
        for (const SortDirection direction : {SortDirection::Ascending, SortDirection::Descending}) {
            PatternSearchControls c;
            c.sortKey = sortKey;
            c.sortDirection = direction;
            const ResultQuery query{patternSelect(c), patternOrderList(c.sortKey), patternCountStatement(c),
                                    patternLibraryParts(), c.sortDirection};
            QSqlQuery plain(catalog.database());
            ASSERT_TRUE(plain.exec(catalog.dialect().translate(patternStatement(c))));
            QList<int> expected;
            while (plain.next())
                expected << plain.value(QStringLiteral("UID")).toInt();
            ASSERT_EQ(expected.size(), rows);
            for (const int place : {1, 4, 6, 14, 22, 29}) {
                const int previousUID = expected.at(place);
                const std::string where = "key " + std::to_string(sortKey) +
                                          (direction == SortDirection::Descending ? " desc" : "") + ", UID " +
                                          std::to_string(previousUID) + " at " + std::to_string(place);
                grid->reopen(query, previousUID, double(place) / rows);
                ASSERT_TRUE(test::waitForCounts(page.get())) << where;
                EXPECT_EQ(label->text(), QStringLiteral("N = 30")) << where;
                EXPECT_EQ(grid->currentRow(), place) << where;
                QList<int> shown;
                for (int row = 0; row < model->rowCount(); ++row)
                    shown << model->row(row)->value(QStringLiteral("UID")).toInt();
                ASSERT_EQ(shown, expected) << where;
            }
        }
}

// A newer refresh stops the count of the one before, whose figure never shows.
TEST_P(ResultGridTest, ANewerRefreshDropsTheCountBefore)
{
    QString wrongCount = slowCount();
    wrongCount.replace(QLatin1String("(select count(*) from Patterns)"), QLatin1String("999"));
    grid->reopen(byName({}, wrongCount), 0, 0.0);
    QTest::qWait(100);
    QElapsedTimer sinceNewer;
    sinceNewer.start();
    grid->reopen(byName(QStringLiteral("P2")), 0, 0.0);  // P20 to P29
    ASSERT_TRUE(test::waitForCounts(page.get()));
    EXPECT_LT(sinceNewer.elapsed(), 900) << "the slow count was not stopped";
    EXPECT_EQ(label->text(), QStringLiteral("N = 10"));
    QTest::qWait(1500);
    EXPECT_EQ(label->text(), QStringLiteral("N = 10")) << "the stale figure arrived";
    EXPECT_EQ(model->rowCount(), 10);

    // A newer refresh whose statement fails leaves no "N = ..." that waits for nothing.
    grid->reopen(byName({}, wrongCount), 0, 0.0);
    ResultQuery failing = byName();
    failing.select.replace(QLatin1String("Patterns"), QLatin1String("NoSuchPatterns"));
    EXPECT_THROW(grid->reopen(failing, 0, 0.0), CatalogError);
    EXPECT_FALSE(grid->counting());
    EXPECT_EQ(label->text(), QString());
    QTest::qWait(1500);
    EXPECT_EQ(label->text(), QString()) << "the stale figure arrived";
}

// A count that fails leaves the count empty and the grid listing every row; its error
// reaches the user. (Where a row is to be found again, the count is of the grid's own
// statement, which counts its place as well.)
TEST_P(ResultGridTest, ACountThatFailsIsToldAndTheGridStillListsEveryRow)
{
    test::ErrorBoxWatch boxes;
    grid->moveTo(2);
    grid->reopen(byName({}, QStringLiteral("select count(*) from NoSuchTable")), 0, 0.0);
    ASSERT_TRUE(test::waitForCounts(page.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.boxes().empty(); }, 5000));
    EXPECT_TRUE(boxes.boxes().front().text.contains(QLatin1String("NoSuchTable"), Qt::CaseInsensitive))
        << boxes.boxes().front().text.toStdString();
    EXPECT_EQ(label->text(), QString());
    EXPECT_EQ(model->rowCount(), rows);
    EXPECT_EQ(grid->currentRow(), 0);
    grid->last()->click();
    EXPECT_EQ(currentUID(), 30);
}

// Closing the page while its count runs neither waits for the count nor crashes.
TEST_P(ResultGridTest, ClosingWhileCountingStopsTheCount)
{
    QString longCount = slowCount();
    longCount.replace(QLatin1String("10000000"), QLatin1String("10000000000"));
    longCount.replace(QLatin1String("pg_sleep(1)"), QLatin1String("pg_sleep(600)"));
    grid->reopen(byName({}, longCount), 0, 0.0);
    QTest::qWait(200);
    QElapsedTimer closing;
    closing.start();
    page.reset();
    EXPECT_LT(closing.elapsed(), 5000);
    QTest::qWait(100);  // no answer arrives for the grid that went
}

// A storm of refreshes, moves and waits, as fast typing gives: once the last count is in,
// the grid, its count and its current row are those of the last refresh's own statement.
TEST_P(ResultGridTest, AStormOfRefreshesSettlesOnTheLastOne)
{
    const QStringList pieces{QString(), QStringLiteral("P"), QStringLiteral("P1"), QStringLiteral("P2"),
                             QStringLiteral("P0"), QStringLiteral("P3"), QStringLiteral("Q")};
    std::mt19937 random(34);  // fixed: a failure repeats
    for (int round = 0; round < 40; ++round) {
        int previousUID = 0;
        QString piece;
        const int steps = 1 + int(random() % 6);
        for (int step = 0; step < steps; ++step) {
            piece = pieces.at(int(random() % pieces.size()));
            // The page refreshes with the row that is current, or one picked before.
            previousUID = random() % 2 ? currentUID() : 1 + int(random() % rows);
            grid->reopen(byName(piece), previousUID, double(random() % 10) / 10.0);
            switch (random() % 3) {
            case 0: break;  // the next keystroke at once
            case 1: QCoreApplication::processEvents(); break;
            case 2: QTest::qWait(int(random() % 5)); break;
            }
        }
        ASSERT_TRUE(test::waitForCounts(page.get()));
        QSqlQuery plain(catalog.database());
        ASSERT_TRUE(plain.exec(QStringLiteral("select UID from Patterns where PatternName like '%1%' order by PatternName, UID")
                                   .arg(piece)));
        QList<int> expected;
        while (plain.next())
            expected << plain.value(0).toInt();
        const std::string where = "round " + std::to_string(round) + ", piece '" + piece.toStdString() + "'";
        ASSERT_EQ(model->rowCount(), expected.size()) << where;
        EXPECT_EQ(label->text(), QStringLiteral("N = %1").arg(expected.size())) << where;
        for (int row = 0; row < expected.size(); ++row)
            ASSERT_EQ(model->row(row)->value(QStringLiteral("UID")).toInt(), expected.at(row)) << where << " row " << row;
        const int found = int(expected.indexOf(previousUID));
        EXPECT_EQ(grid->currentRow(), expected.isEmpty() ? -1 : std::max(found, 0))
            << where << ", previous UID " << previousUID;
        EXPECT_EQ(grid->last()->isEnabled(), expected.size() > 1 && grid->currentRow() != expected.size() - 1) << where;
        if (!expected.isEmpty()) {
            grid->last()->click();
            EXPECT_EQ(currentUID(), expected.back()) << where << ": the last row";
        }
    }
}

// Another program changes the catalog after the grid read its first page and before its
// count ran (a real import or forget by the tool, or a row deleted on another connection):
// the grid is read again, so that once settled its count, rows and current row are those of
// its statement. Where the catalog changes between every first page and its count (an
// import that commits often), the grid at last reads both as of one moment.
TEST_P(ResultGridTest, AChangeBetweenTheFirstPageAndItsCountIsNotMixedIn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    db.writeAliasFile(dir.path(), QStringLiteral("T"));
    const QString library = dir.filePath(QStringLiteral("x.lib"));
    const QString ten = dir.filePath(QStringLiteral("ten.asc"));
    const QString three = dir.filePath(QStringLiteral("three.asc"));
    {
        QFile file(library);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("library") > 0);
    }
    // P0 to P9 sort among P01 to P30: the result's head changes.
    ASSERT_TRUE(test::writeSmallPatterns(ten, 10));
    ASSERT_TRUE(test::writeSmallPatterns(three, 3));
    const auto tool = [&](const QStringList& args) {
        const test::ToolRun run =
            test::runTool(QStringLiteral(VELMORA_TOOL), dir.path(), QStringList{QStringLiteral("--alias"), QStringLiteral("T")} + args);
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    };
    const std::unique_ptr<Catalog> other = db.connectAgain();
    const auto deleteTheTopRow = [&] {
        QSqlQuery q(other->database());
        ASSERT_TRUE(q.exec(QStringLiteral("delete from Patterns where UID = %1").arg(currentUID())))
            << q.lastError().text().toStdString();
    };

    const struct {
        const char* what;
        std::function<void()> change;
        bool everyTime;  // after every first page read in the background, else after one
        bool endAsked = false;  // Ctrl+End while the count runs
    } cases[] = {
        {"a library whose rows head the result is imported",
         [&] { tool({QStringLiteral("import-patterns"), ten, library}); }, false},
        {"that library is imported again with fewer rows",
         [&] { tool({QStringLiteral("import-patterns"), three, library}); }, false},
        {"that library is forgotten", [&] { tool({QStringLiteral("forget-library"), QStringLiteral("--kind"),
                                                 QStringLiteral("patterns"), library}); }, false},
        // The catalog's change stamp does not see it: no key grew, no import record changed.
        {"another connection deletes the top row", deleteTheTopRow, false},
        {"another connection deletes the top row under every count", deleteTheTopRow, true},
        {"a library is imported again while Ctrl+End waits for the count",
         [&] { tool({QStringLiteral("import-patterns"), ten, library}); }, false, true},
    };
    page->show();
    for (const auto& c : cases) {
        bool changed = false;
        int topBefore = 0;  // the top row before the last change, which is found again
        // The first page is read and the count not yet started when the model is reset.
        const QMetaObject::Connection hook = QObject::connect(model, &QAbstractItemModel::modelReset, [&] {
            if (model->rowCount() > 0 && (c.everyTime ? !catalog.inTransaction() : !changed)) {
                changed = true;
                grid->moveTo(0);
                topBefore = currentUID();
                c.change();
            }
        });
        grid->reopen(byName(), 0, 0.0);
        if (c.endAsked) {
            grid->view()->setFocus();
            QTest::keyClick(grid->view(), Qt::Key_End, Qt::ControlModifier);
        }
        const bool settled = test::waitForCounts(page.get());
        QObject::disconnect(hook);
        ASSERT_TRUE(settled) << c.what;
        ASSERT_TRUE(changed) << c.what;

        QSqlQuery plain(catalog.database());
        ASSERT_TRUE(plain.exec(QStringLiteral("select UID from Patterns order by PatternName, UID")));
        QList<int> expected;
        while (plain.next())
            expected << plain.value(0).toInt();
        EXPECT_EQ(label->text(), QStringLiteral("N = %1").arg(expected.size())) << c.what;
        ASSERT_EQ(model->rowCount(), expected.size()) << c.what;
        QList<int> shown;
        for (int row = 0; row < model->rowCount(); ++row) {
            const ResultRow* r = model->row(row);
            shown << (r ? r->value(QStringLiteral("UID")).toInt() : 0);
        }
        EXPECT_EQ(shown, expected) << c.what;
        EXPECT_EQ(grid->currentRow(),
                  c.endAsked ? expected.size() - 1 : std::max<qsizetype>(expected.indexOf(topBefore), 0))
            << c.what;
    }
}

// A server that stops while it counts: the user is told, and once it runs again the next
// refresh counts, its count's connection made afresh.
TEST_P(ResultGridTest, AServerThatStopsWhileCountingIsToldAndCountsAgain)
{
    if (GetParam() != Engine::PostgreSQL)
        GTEST_SKIP() << "a server of its own";
    test::ErrorBoxWatch boxes;
    grid->reopen(byName(), 0, 0.0);
    ASSERT_TRUE(test::waitForCounts(page.get()));
    ASSERT_EQ(label->text(), QStringLiteral("N = 30"));

    grid->reopen(byName({}, slowCount()), 0, 0.0);
    QTest::qWait(200);
    test::PostgresServer::shared().stop();
    ASSERT_TRUE(test::waitForCounts(page.get()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !boxes.boxes().empty(); }, 5000)) << "the failed count was not told";
    EXPECT_EQ(label->text(), QString());
    test::PostgresServer::shared().start();

    const std::size_t told = boxes.boxes().size();
    EXPECT_NO_THROW(grid->reopen(byName(QStringLiteral("P2")), 0, 0.0));
    ASSERT_TRUE(test::waitForCounts(page.get()));
    QTest::qWait(100);
    EXPECT_EQ(label->text(), QStringLiteral("N = 10"));
    ASSERT_EQ(boxes.boxes().size(), told) << boxes.boxes().back().text.toStdString();
    EXPECT_EQ(model->rowCount(), 10);
}

INSTANTIATE_TEST_SUITE_P(Engines, ResultGridTest, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         velmora::test::engineName<::testing::TestParamInfo<Engine>>);

} // namespace
