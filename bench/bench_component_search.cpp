// Measures the component page on catalogs of 100,000 and 1,000,000 components, on both
// engines: one refresh with the calculated fields of the first screen, for the start-up
// filter, one name piece and two name pieces, the pieces also by name (median of runs); the
// two detail statements of one move of the current row; the move to the middle row and the
// refresh there under every order key and direction; and the program's peak memory.
//
// usage: bench_component_search [COUNT...] [--sqlite-only] [--catalog FILE] [--libraries N]
//                               [--far-pages-only]
// --catalog measures the SQLite catalog FILE, filled with the first COUNT components first
// when it does not exist yet, and kept (SQLite only); --libraries spreads the components of
// a new catalog over N libraries (20 unless told); --far-pages-only measures the middle rows
// alone.
#include "catalog/Catalog.h"
#include "catalog/CatalogError.h"
#include "catalog/Statements.h"
#include "search/ComponentFilter.h"
#include "search/ui/ComponentSearchPage.h"
#include "search/ui/ResultGrid.h"
#include "search/ui/ResultModel.h"
#include "search/SearchState.h"
#include "tests/support/PostgresServer.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <random>
#include <string_view>
#include <sys/resource.h>
#include <ctime>
#include <functional>
#include <optional>
#include <vector>

using namespace velmora;

namespace {

constexpr int defaultLibraries = 20;
constexpr int patterns = 5000;
constexpr int manufacturers = 300;
constexpr int datasheets = 20000;

void exec(QSqlQuery& q)
{
    if (!q.exec())
        throw CatalogError(engineMessage(q.lastError()));
}

// Inserts `rows` rows of `columns` values each, many rows per statement, all in one
// transaction; `value(row, column)` gives each value.
template <class Value>
void bulkInsert(QSqlDatabase& db, const QString& table, const QStringList& columns, int rows, Value value)
{
    constexpr int perStatement = 500;
    auto statementFor = [&](int n) {
        QStringList tuples;
        const QString tuple = QLatin1Char('(') + QStringList(columns.size(), QStringLiteral("?")).join(u',') + u')';
        for (int i = 0; i < n; ++i)
            tuples << tuple;
        return QStringLiteral("insert into %1 (%2) values %3").arg(table, columns.join(u','), tuples.join(u','));
    };
    QSqlQuery full(db);
    full.prepare(statementFor(perStatement));
    for (int start = 0; start < rows; start += perStatement) {
        const int n = std::min(perStatement, rows - start);
        QSqlQuery partial(db);
        QSqlQuery& q = n == perStatement ? full : partial;
        if (n != perStatement)
            q.prepare(statementFor(n));
        for (int r = start; r < start + n; ++r)
            for (int c = 0; c < columns.size(); ++c)
                q.addBindValue(value(r, c));
        exec(q);
    }
}

const char* const prefixes[] = {"SN74HC", "SN74LS", "74HCT", "LM",    "TL0",   "NE",  "MC",     "AD",
                                "OPA",    "BC",     "BAT",   "R0603_", "C0805_", "IRF", "ATMEGA", "STM32F"};

QString componentName(std::mt19937& random)
{
    const char* prefix = prefixes[random() % std::size(prefixes)];
    const char* suffixes[] = {"N", "D", "DR", "PW", "", "A", "-T", "CT"};
    return QLatin1String(prefix) + QString::number(random() % 1000) + QLatin1String(suffixes[random() % 8]);
}

void fill(Catalog& catalog, int components, int libraries)
{
    QSqlDatabase& db = catalog.database();
    if (!db.transaction())
        throw CatalogError(engineMessage(db.lastError()));
    std::mt19937 random(7);
    bulkInsert(db, QStringLiteral("ComponentFileNames"), {"UID", "FileName", "VelmoraName", "VelmoraHint"}, libraries,
               [](int r, int c) -> QVariant {
                   switch (c) {
                   case 0: return r + 1;
                   case 1: return QStringLiteral("/libraries/components/library%1.eli").arg(r + 1);
                   case 2: return QStringLiteral("Library %1").arg(r + 1);
                   default: return QStringLiteral("generated library");
                   }
               });
    bulkInsert(db, QStringLiteral("Patterns"), {"UID", "LibraryUID", "PatternName", "PatternType", "Pads", "PitchInches", "Hash"},
               patterns, [](int r, int c) -> QVariant {
                   switch (c) {
                   case 0: return r + 1;
                   case 1: return 1;
                   case 2: return QStringLiteral("PAT%1").arg(r, 6, 10, QLatin1Char('0'));
                   case 3: return r % 3 == 0 ? QStringLiteral("T") : QStringLiteral("S");
                   case 4: return 2 + r % 47;
                   case 5: return 0.0254 * (1 + r % 8);
                   default: return r * 37;
                   }
               });
    bulkInsert(db, QStringLiteral("Manufacturers"), {"UID", "ManufacturerName"}, manufacturers,
               [](int r, int c) -> QVariant { return c == 0 ? QVariant(r + 1) : QVariant(QStringLiteral("Maker %1").arg(r + 1)); });
    bulkInsert(db, QStringLiteral("DataSheets"), {"UID", "DataSheetFileName"}, datasheets, [](int r, int c) -> QVariant {
        return c == 0 ? QVariant(r + 1) : QVariant(QStringLiteral("/datasheets/sheet%1.pdf").arg(r + 1));
    });
    const QVariant nullInt(QMetaType::fromType<int>());
    const QVariant nullText(QMetaType::fromType<QString>());
    const QVariant nullDouble(QMetaType::fromType<double>());
    // Row r's values, drawn once per row and handed out column by column.
    struct Row {
        QString name;
        int hash, pattern, manufacturer, datasheet;
    } row{};
    bulkInsert(db, QStringLiteral("Components"),
               {"UID", "LibraryUID", "ComponentName", "Hash", "PatternUID", "ManufacturerUID", "DataSheetUID",
                "PatternType", "PitchInches"},
               components, [&](int r, int c) -> QVariant {
                   if (c == 0) {
                       row.name = componentName(random);
                       row.hash = int(random() & 0x7fffffff);
                       row.pattern = r % 11 == 0 ? 0 : 1 + int(random() % patterns);
                       row.manufacturer = r % 4 == 0 ? 0 : 1 + int(random() % manufacturers);
                       row.datasheet = r % 3 == 0 ? 0 : 1 + int(random() % datasheets);
                   }
                   switch (c) {
                   case 0: return r + 1;
                   case 1: return 1 + r % libraries;
                   case 2: return row.name;
                   case 3: return row.hash;
                   case 4: return row.pattern ? QVariant(row.pattern) : nullInt;
                   case 5: return row.manufacturer ? QVariant(row.manufacturer) : nullInt;
                   case 6: return row.datasheet ? QVariant(row.datasheet) : nullInt;
                   case 7: return row.pattern ? QVariant((row.pattern - 1) % 3 == 0 ? "T" : "S") : nullText;
                   default: return row.pattern ? QVariant(0.0254 * (1 + (row.pattern - 1) % 8)) : nullDouble;
                   }
               });
    if (!db.commit())
        throw CatalogError(engineMessage(db.lastError()));
    // PostgreSQL's autovacuum visits a table after a load like this one, marks its pages
    // all-visible and gathers statistics; doing it at once only makes the figures steady
    // (a page not yet visited costs a visibility check per row). SQLite keeps no
    // statistics unless asked, and the program never asks: with them it would join from
    // the small library table through the LibraryUID index and count ten times slower.
    if (catalog.engine() == Engine::PostgreSQL) {
        QSqlQuery analyze(db);
        if (!analyze.exec(QStringLiteral("vacuum analyze")))
            throw CatalogError(engineMessage(analyze.lastError()));
    }
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// On a shared machine the wall clock includes other programs' turns; the CPU time this
// process spent is what the refresh itself costs (the whole cost on SQLite, the client's
// part on PostgreSQL).
double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

long peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

struct Scenario {
    const char* what;
    const char* first;
    const char* second;
    int sortKey = 2;  // the start-up order, by UID
};

const Scenario scenarios[] = {
    {"start-up filter", "", ""},
    {"one name piece \"74\"", "74", ""},
    {"two name pieces \"74\" \"00\"", "74", "00"},
    {"one name piece \"74\" by name", "74", "", 1},
    {"two name pieces by name", "74", "00", 1},
};

// The first screen's cells, calculated fields included, as the grid shows them.
void showFirstScreen(QTableView* grid)
{
    QAbstractItemModel* model = grid->model();
    const int rows = std::min(model->rowCount(), grid->viewport()->height() / std::max(1, grid->verticalHeader()->defaultSectionSize()) + 1);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < model->columnCount(); ++c)
            model->data(model->index(r, c), Qt::DisplayRole);
}

void measure(Catalog& catalog, const char* engine, int components)
{
    SearchState state;
    ComponentSearchPage page(catalog, state);
    page.resize(1706, 930);
    page.show();
    auto* pitch = page.findChild<QDoubleSpinBox*>(QStringLiteral("spinComponentMinimumPitch"));
    auto* first = page.findChild<QLineEdit*>(QStringLiteral("lbedComponentNameSearch1"));
    auto* second = page.findChild<QLineEdit*>(QStringLiteral("lbedComponentNameSearch2"));
    auto* grid = page.findChild<QTableView*>(QStringLiteral("dbgridComponents"));
    auto* count = page.findChild<QLabel*>(QStringLiteral("dbtxNComponents"));
    auto* results = page.findChild<ResultGrid*>();
    pitch->setValue(0.05);

    for (const Scenario& s : scenarios) {
        state.componentSortKey = s.sortKey;
        first->setText(QLatin1String(s.first));
        second->setText(QLatin1String(s.second));
        std::vector<double> ms, cpu, counted;
        for (int run = 0; run < 7; ++run) {
            QElapsedTimer timer;
            const double cpuBefore = processCpuMs();
            timer.start();
            page.refreshComponentSearch();
            showFirstScreen(grid);
            ms.push_back(timer.nsecsElapsed() / 1e6);
            cpu.push_back(processCpuMs() - cpuBefore);
            // The count follows on a connection of its own; the grid then has its size. The
            // window paints its first screen meanwhile, on the GUI thread.
            while (results->counting())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            counted.push_back(timer.nsecsElapsed() / 1e6);
        }
        std::printf("%-10s %9d  refresh, %-28s %8.1f ms median of 7, this process's CPU %6.1f ms  (%s)\n", engine,
                    components, s.what, median(ms), median(cpu), count->text().toUtf8().constData());
        std::printf("%-10s %9d           the count shown after %8.1f ms median of 7\n", engine, components,
                    median(counted));
        // What the refresh is made of: the count statement and the first page, alone.
        ComponentSearchControls controls = page.controls();
        const QString countText = catalog.dialect().translate(componentCountStatement(controls));
        const QString firstPage = catalog.dialect().translate(componentStatement(controls) + QStringLiteral(" limit 100"));
        std::vector<double> countMs, pageMs;
        for (int run = 0; run < 7; ++run) {
            QElapsedTimer timer;
            timer.start();
            QSqlQuery q(catalog.database());
            q.setForwardOnly(true);
            q.exec(countText);
            q.next();
            countMs.push_back(timer.nsecsElapsed() / 1e6);
            timer.restart();
            QSqlQuery rows(catalog.database());
            rows.setForwardOnly(true);
            rows.exec(firstPage);
            while (rows.next()) {
            }
            pageMs.push_back(timer.nsecsElapsed() / 1e6);
        }
        std::printf("%-10s %9d           of which the count statement %6.1f ms, the first 100 rows %6.1f ms\n", engine,
                    components, median(countMs), median(pageMs));
    }

    // Moving down row by row: the after-scroll handler's two detail statements per move.
    first->clear();
    second->clear();
    state.componentSortKey = 2;
    page.refreshComponentSearch();
    while (results->counting())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    std::vector<double> ms;
    for (int row = 1; row <= 200; ++row) {
        QElapsedTimer timer;
        timer.start();
        grid->setCurrentIndex(grid->model()->index(row, 1));
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("%-10s %9d  one row move (two detail statements)     %8.3f ms median of 200\n", engine, components,
                median(ms));
}

double milliseconds(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

// A scroll bar dragged to the middle row under every order key in both directions, and the
// refresh that finds that row again: the pages farthest from both ends, read through the
// page's model without its widgets (no detail statements), as in the pattern benchmark.
void measureFarPages(Catalog& catalog, const char* engine, int components)
{
    constexpr int screenRows = 40;
    const struct {
        const char* what;
        const char* piece;
        int sortKey;
    } orders[] = {{"by hash code", "", 0}, {"by name", "", 1}, {"by UID", "", 2},
                  {"\"74\" by hash code", "74", 0}, {"\"74\" by name", "74", 1}, {"\"74\" by UID", "74", 2}};
    for (const auto& order : orders)
        for (const SortDirection direction : {SortDirection::Ascending, SortDirection::Descending}) {
            ComponentSearchControls controls;
            controls.nameSearch1 = QLatin1String(order.piece);
            controls.sortKey = order.sortKey;
            controls.sortDirection = direction;
            const ResultQuery query{componentSelect(controls), componentOrderList(controls.sortKey),
                                    componentCountStatement(controls), componentLibraryParts(), direction};
            ResultModel model(catalog, componentResultFields(), {}, QStringLiteral("UID"));
            int current = -1;
            const auto showScreen = [&] {
                const int top = std::max(0, std::min(current, int(model.count()) - screenRows));
                for (int r = top; r < std::min<int>(int(model.count()), top + screenRows); ++r)
                    model.row(r);
            };
            const auto refresh = [&] {
                const int uid = current >= 0 ? model.value(current, QStringLiteral("UID")).toInt() : 0;
                const double lastPlace = current > 0 ? double(current) / double(model.count()) : 0.0;
                model.open(query, uid > 0 ? std::optional(uid) : std::nullopt);
                current = model.locate(uid, lastPlace);
                if (current < 0 && model.count() > 0)
                    current = 0;
                showScreen();
            };
            refresh();
            std::vector<double> middle, atMiddle;
            for (int run = 0; run < 5; ++run) {
                current = 0;
                refresh();
                middle.push_back(milliseconds([&] {
                    current = int(model.count()) / 2;
                    showScreen();
                }));
                atMiddle.push_back(milliseconds(refresh));
            }
            const std::string what = std::string(order.what)
                                     + (direction == SortDirection::Descending ? " desc" : "");
            std::printf("%-10s %9d  move to the middle row, %-22s %8.1f ms median of 5\n", engine, components,
                        what.c_str(), median(middle));
            std::printf("%-10s %9d  refresh at the middle row, %-19s %8.1f ms median of 5\n", engine, components,
                        what.c_str(), median(atMiddle));
        }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<int> sizes;
    bool sqliteOnly = false;
    bool farPagesOnly = false;
    int libraries = defaultLibraries;
    QString keptCatalog;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--sqlite-only")
            sqliteOnly = true;
        else if (std::string_view(argv[i]) == "--far-pages-only")
            farPagesOnly = true;
        else if (std::string_view(argv[i]) == "--libraries" && i + 1 < argc)
            libraries = std::max(1, std::atoi(argv[++i]));
        else if (std::string_view(argv[i]) == "--catalog" && i + 1 < argc) {
            keptCatalog = QString::fromLocal8Bit(argv[++i]);
            sqliteOnly = true;
        } else
            sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.empty())
        sizes = {100000, 1000000};
    if (!keptCatalog.isEmpty())
        sizes.resize(1);

    try {
        QTemporaryDir dir;
        for (int components : sizes) {
            ConnectionSettings sqlite;
            sqlite.database =
                keptCatalog.isEmpty() ? dir.filePath(QStringLiteral("bench-%1.sqlite").arg(components)) : keptCatalog;
            sqlite.createIfMissing = true;
            if (!QFileInfo::exists(sqlite.database)) {
                Catalog catalog(sqlite);
                QElapsedTimer timer;
                timer.start();
                fill(catalog, components, libraries);
                std::printf("SQLite     %9d  filled in %.1f s\n", components, timer.nsecsElapsed() / 1e9);
            }
            // A catalog opened afresh, as the program finds it at start.
            sqlite.createIfMissing = false;
            Catalog catalog(sqlite);
            if (!farPagesOnly)
                measure(catalog, "SQLite", components);
            measureFarPages(catalog, "SQLite", components);
            std::printf("SQLite     %9d  peak memory of the process so far: %ld MB\n", components, peakMegabytes());
        }
        if (!sqliteOnly) {
            test::PostgresServer server(test::PostgresServer::Options{.durable = true});
            for (int components : sizes) {
                const ConnectionSettings pg = server.newDatabase();
                {
                    Catalog catalog(pg);
                    catalog.createSchema();
                    QElapsedTimer timer;
                    timer.start();
                    fill(catalog, components, libraries);
                    std::printf("PostgreSQL %9d  filled in %.1f s\n", components, timer.nsecsElapsed() / 1e9);
                }
                {
                    Catalog catalog(pg);
                    if (!farPagesOnly)
                        measure(catalog, "PostgreSQL", components);
                    measureFarPages(catalog, "PostgreSQL", components);
                }
                server.dropDatabase(pg.dbname);
            }
        }
    } catch (const Error& e) {
        std::fprintf(stderr, "bench_component_search: %s\n", e.message().toUtf8().constData());
        return 1;
    }
    std::printf("peak memory of the process: %ld MB\n", peakMegabytes());
    return 0;
}
