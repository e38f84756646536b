// Measures the pattern page's row change at 1,000,000 patterns with pads and 1,000,000
// components: a key press in the grid, with everything it moves (library boxes, the
// footprint drawn, the pattern's uses counted and listed) and the page painted, offscreen.
// Alone, the preview's row read and the uses' two reads. Medians and the slowest of many
// row changes, for patterns of one use and for one pattern that 100,000 components name.
#include "bench/PatternRows.h"
#include "catalog/PadGeometry.h"
#include "catalog/PatternUses.h"
#include "catalog/Statements.h"
#include "search/SearchState.h"
#include "search/ui/FootprintView.h"
#include "search/ui/PatternPreview.h"
#include "search/ui/PatternSearchPage.h"
#include "tests/support/PostgresServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace velmora;

namespace {

// Both the number of patterns and the number of components. The report texts name 100,000 uses in
// words, which holds while a tenth of this is 100,000.
constexpr int rows = 1000000;
constexpr int heavyUses = 100000;  // the components of pattern 1: one in ten

// An SO8's pads: 8 rectangles in two rows.
QByteArray so8Geometry()
{
    PadGeometry g;
    for (int i = 0; i < 8; ++i) {
        Pad p;
        p.number = QString::number(i + 1);
        p.x = i < 4 ? -2700000 : 2700000;
        // The right column counts back, so the numbers run round the body: pads 1 to 4 go from
        // -1905000 to 1905000, pad 5 lies level with pad 4, and pad 8 with pad 1. Subtracting
        // 1905000, half of three steps of 1270000, centres the rows on zero.
        p.y = (i < 4 ? i : 7 - i) * 1270000 - 1905000;
        p.shape = QStringLiteral("rect");
        p.width = 1500000;
        p.height = 600000;
        g.pads.push_back(p);
    }
    return encodePadGeometry(g);
}

// Expects an empty catalog that has its schema. A failure here is thrown as CatalogError, which
// main prints before it returns 1.
void fill(Catalog& catalog)
{
    bench::fillPatterns(catalog, rows);
    const bench::NumberRows numbers{catalog.engine() == Engine::SQLite};
    catalog.database().transaction();
    QSqlQuery pads(catalog.database());
    // One statement gives every pattern the same pads: the geometry is encoded once and bound
    // once, while x supplies the UIDs.
    if (!pads.prepare(QStringLiteral("insert into PatternPads (PatternUID, Geometry) ") + numbers.before(rows)
                      + QStringLiteral("select x, ?") + numbers.from(rows)))
        throw CatalogError(engineMessage(pads.lastError()));
    pads.addBindValue(so8Geometry());
    if (!pads.exec())
        throw CatalogError(engineMessage(pads.lastError()));
    bench::run(catalog, QStringLiteral("insert into ComponentFileNames (UID, FileName) values (1, '/libraries/parts.eli')"));
    // One in ten names pattern 1; the others spread over every pattern.
    bench::run(catalog, QStringLiteral("insert into Components (UID, LibraryUID, ComponentName, Hash, PatternUID) ")
                            + numbers.before(rows)
                            + QStringLiteral("select x, 1, 'C' || cast(x as text), 0, "
                                             "case when x % 10 = 0 then 1 else 1 + (x * 7919) % %1 end")
                                  .arg(rows)
                            + numbers.from(rows));
    // Has to come before the upkeep below: PostgreSQL refuses vacuum inside a transaction.
    catalog.database().commit();
    // As the engines' own upkeep leaves a catalog soon after an import.
    bench::run(catalog, catalog.engine() == Engine::SQLite ? QStringLiteral("analyze") : QStringLiteral("vacuum analyze"));
}

struct Figures {
    double median = 0;
    double slowest = 0;
};

// Passes the run's index to the step, so that a step can vary its row or key. There must be at
// least one run, as the slowest is read from the end of the list; with an even number the median
// is the upper of the two middle values.
Figures timed(int times, const std::function<void(int)>& step)
{
    std::vector<double> ms;
    for (int i = 0; i < times; ++i) {
        QElapsedTimer t;
        t.start();
        step(i);
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

void report(const char* engine, const char* what, const Figures& f)
{
    std::printf("%s %s: median %.2f ms, slowest %.2f ms\n", engine, what, f.median, f.slowest);
    // Shows each figure at once even when the output goes to a file or pipe, where it would
    // otherwise wait in the buffer.
    std::fflush(stdout);
}

void measure(Catalog& catalog, const char* engine)
{
    SearchState state;
    state.patternSortKey = 5;  // by UID: pattern 1 first
    PatternSearchPage page(catalog, state);
    page.resize(1700, 930);
    // The page must be visible, even offscreen, because repaint does nothing on a hidden widget.
    page.show();
    page.refreshPatternSearch();
    auto* grid = page.findChild<QTableView*>(QStringLiteral("dbgridPatterns"));
    grid->setFocus();
    // Row 1 is the second row, so the walk down starts below pattern 1 and never meets its many
    // uses.
    grid->setCurrentIndex(grid->model()->index(1, 1));
    // Lets the events left over from showing and filling the page finish, so the first timed row
    // change doesn't pay for them.
    QApplication::processEvents();
    // sendEvent returns once the key is handled, and repaint paints at once where update would
    // queue it, so both fall within the measured time.
    const auto rowChange = [&](Qt::Key key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(grid, &press);
        QApplication::sendEvent(grid, &release);
        page.repaint();
    };
    report(engine, "row change, patterns of one use (key Down, page painted)",
           timed(1000, [&](int) { rowChange(Qt::Key_Down); }));
    // The thousand steps down have left the grid far below. From row 1 the first Up, at i = 0,
    // lands on pattern 1 and the Down after it leaves again, so half of the 200 changes land
    // there.
    grid->setCurrentIndex(grid->model()->index(1, 1));
    report(engine, "row change to and from the pattern of 100,000 uses",
           timed(200, [&](int i) { rowChange(i % 2 ? Qt::Key_Down : Qt::Key_Up); }));

    // A view of its own that is never shown, so no painting enters the figure.
    FootprintView view;
    // Gives UIDs from 2 to 1,000,000, so never pattern 1, and jumps about the table instead of
    // reading neighbours: i = 0 gives 2, i = 1 gives 7921.
    report(engine, "preview's row read and decoding alone",
           timed(1000, [&](int i) { showPatternPreview(view, catalog, 2 + (i * 7919) % (rows - 1)); }));
    report(engine, "uses of a pattern of one use, counted and listed",
           timed(1000, [&](int i) { (void)patternUses(catalog, 2 + (i * 7919) % (rows - 1)); }));
    report(engine, "uses of the pattern of 100,000, counted and 200 listed",
           timed(100, [&](int) { (void)patternUses(catalog, 1); }));
    // How the engine reads them, for the figures above.
    for (const char* statement : {sql::qPatternUseCount, sql::qPatternUses}) {
        QSqlQuery plan(catalog.database());
        // Puts UID 1 into the text, so the plan shown is the one for the pattern with the most
        // uses.
        const QString text = catalog.dialect().translate(QString::fromLatin1(statement).arg(1));
        // SQLite only describes its plan, while PostgreSQL's explain analyze also runs the
        // statement and reports real times. A plan that fails is left out, and the figures stand
        // without it.
        if (!plan.exec((catalog.engine() == Engine::SQLite ? QStringLiteral("explain query plan ")
                                                            : QStringLiteral("explain analyze "))
                       + text))
            continue;
        // SQLite keeps the readable text in the fourth column of a plan row; PostgreSQL returns a
        // single column.
        while (plan.next())
            std::printf("  %s\n", qPrintable(plan.value(catalog.engine() == Engine::SQLite ? 3 : 0).toString()));
    }
}

} // namespace

// bench_pattern_row_change [sqlite|postgresql]
int main(int argc, char** argv)
{
    // Must precede the QApplication, which picks its platform plugin when constructed. A value
    // already set is kept, so the page can be watched on a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    try {
        if (only.isEmpty() || only == QLatin1String("sqlite")) {
            // Declared before the catalogs, so the directory is removed after the last connection
            // to its file has closed.
            QTemporaryDir dir;
            ConnectionSettings sqlite;
            sqlite.database = dir.filePath(QStringLiteral("bench.sqlite"));
            sqlite.createIfMissing = true;
            {
                // The filling catalog closes at the end of this block, and the measurement starts
                // on a fresh connection without what the filling left in its cache.
                Catalog catalog(sqlite);
                fill(catalog);
            }
            Catalog catalog(sqlite);
            measure(catalog, "SQLite");
        }
        if (only.isEmpty() || only == QLatin1String("postgresql")) {
            // Outlives both catalogs below, which are destroyed before it.
            test::PostgresServer server;
            const ConnectionSettings pg = server.newDatabase();
            {
                Catalog catalog(pg);
                catalog.createSchema();
                fill(catalog);
            }
            Catalog catalog(pg);
            measure(catalog, "PostgreSQL");
        }
    } catch (const CatalogError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
