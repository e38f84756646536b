// Measures the pattern search on catalogs of 100,000 and 1,000,000 patterns on both engines:
// the median time of one refresh (both statements, the move back to the current row, the
// first screen of rows fetched) for typical filters, the first screen alone (what the window
// shows before the count, which follows on a connection of its own), the refresh whose current
// row lies near the end, the move to the last row, and the program's peak memory.
#include "bench/PatternRows.h"
#include "catalog/Catalog.h"
#include "catalog/CatalogError.h"
#include "search/PatternFilter.h"
#include "search/ui/ResultModel.h"
#include "search/ui/SearchDisplay.h"
#include "tests/support/PostgresServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <sys/resource.h>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace velmora;

namespace {

constexpr int screenRows = 40;        // rows of the grid at the window's designed size
const QStringList fields{"VelmoraHint", "VelmoraName", "FileName",    "Hash", "Pads",
                         "PatternName", "PatternType", "PitchInches", "UID"};

// What the page's refresh does with the catalog, without the widgets.
struct Search {
    ResultModel model;
    int current = -1;

    explicit Search(Catalog& catalog) : model(catalog, fields, {"XPatternType"}, QStringLiteral("UID"))
    {
        model.setCalcFields(PrettyprintPatternType);
    }

    void refresh(const PatternSearchControls& controls)
    {
        const int uid = current >= 0 ? model.value(current, QStringLiteral("UID")).toInt() : 0;
        const double lastPlace = current > 0 ? double(current) / double(model.count()) : 0.0;
        ResultQuery query{patternSelect(controls), patternOrderList(controls.sortKey), patternCountStatement(controls),
                          patternLibraryParts()};
        query.direction = controls.sortDirection;
        model.open(query, uid > 0 ? std::optional(uid) : std::nullopt);
        current = model.locate(uid, lastPlace);
        if (current < 0 && model.count() > 0)
            current = 0;
        showScreen();
    }

    // What the grid shows before its count: the first page, the row that was current where
    // that page holds it, the statement the count then runs elsewhere.
    void firstScreen(const PatternSearchControls& controls)
    {
        const int uid = current >= 0 ? model.value(current, QStringLiteral("UID")).toInt() : 0;
        const double lastPlace = current > 0 ? double(current) / double(model.count()) : 0.0;
        const std::optional<int> placeOf = uid > 0 ? std::optional(uid) : std::nullopt;
        ResultQuery query{patternSelect(controls), patternOrderList(controls.sortKey), patternCountStatement(controls),
                          patternLibraryParts()};
        query.direction = controls.sortDirection;
        model.openRows(query, placeOf);
        const bool known = model.settleKnownCount().has_value();
        current = model.locate(uid, lastPlace);
        if (!known)
            model.countStatement(current < 0 ? placeOf : std::nullopt);
        if (current < 0 && model.count() > 0)
            current = 0;
        showScreen();
    }

    void showScreen()
    {
        const int top = std::max(0, std::min(current, int(model.count()) - screenRows));
        for (int r = top; r < std::min<int>(int(model.count()), top + screenRows); ++r)
            model.row(r);
    }
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double milliseconds(const std::function<void()>& work)
{
    QElapsedTimer t;
    t.start();
    work();
    return t.nsecsElapsed() / 1e6;
}

PatternSearchControls controls(auto change)
{
    PatternSearchControls c;
    change(c);
    return c;
}

long peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// `only`: measures the cases whose description holds it (all when empty), for profiling one.
void measure(Catalog& catalog, const char* engine, int patterns, const QString& only)
{
    // Several texts apart by "|"; one that begins with "=" names a case whole.
    const QStringList wanted = only.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    const auto chosen = [&](const char* what) {
        const QString name = QString::fromUtf8(what);
        return wanted.isEmpty() || std::any_of(wanted.begin(), wanted.end(), [&](const QString& text) {
                   return text.startsWith(QLatin1Char('=')) ? name == text.mid(1) : name.contains(text);
               });
    };
    std::printf("\n%s, %d patterns\n", engine, patterns);
    const struct {
        const char* what;
        PatternSearchControls filter;
    } cases[] = {
        {"empty filter", {}},
        {"name piece \"sot\"", controls([](auto& c) { c.nameSearch = QStringLiteral("sot"); })},
        {"name piece \"23-4\" (rare)", controls([](auto& c) { c.nameSearch = QStringLiteral("23-4"); })},
        {"combined: SMD, pitch 0.05, \"so\"", controls([](auto& c) {
             c.patternTypeIndex = 0;
             c.minimumPitch = 0.05;
             c.nameSearch = QStringLiteral("so");
         })},
        {"combined: 32 pads, SMD, pitch 0.05", controls([](auto& c) {
             c.padsRequired = true;
             c.requiredPads = 32;
             c.patternTypeIndex = 0;
             c.minimumPitch = 0.05;
         })},
        {"empty filter by pattern name", controls([](auto& c) { c.sortKey = 1; })},
        {"empty filter by hash code", controls([](auto& c) { c.sortKey = 0; })},
        {"empty filter by pads", controls([](auto& c) { c.sortKey = 2; })},
        {"empty filter by pitch", controls([](auto& c) { c.sortKey = 3; })},
        {"empty filter by type", controls([](auto& c) { c.sortKey = 4; })},
        {"\"sot\" by pattern name", controls([](auto& c) { c.nameSearch = QStringLiteral("sot"); c.sortKey = 1; })},
        {"\"sot\" by pads", controls([](auto& c) { c.nameSearch = QStringLiteral("sot"); c.sortKey = 2; })},
        {"\"sot\" by type", controls([](auto& c) { c.nameSearch = QStringLiteral("sot"); c.sortKey = 4; })},
        {"no match (\"zzz\") by hash code", controls([](auto& c) { c.nameSearch = QStringLiteral("zzz"); c.sortKey = 0; })},
        {"SMD, pitch 0.05, \"so\" by pitch", controls([](auto& c) {
             c.patternTypeIndex = 0;
             c.minimumPitch = 0.05;
             c.nameSearch = QStringLiteral("so");
             c.sortKey = 3;
         })},
    };
    // The count alone, as one statement and counted in parts over the libraries.
    for (const auto& c : {cases[0], cases[1], cases[2], cases[3], cases[4]}) {
        if (!chosen(c.what))
            continue;
        std::vector<double> whole, parts;
        // Each way's runs in a row: the readers' caches and the memory map each stay warm.
        for (int run = 0; run < 11; ++run)
            whole.push_back(milliseconds([&] { catalog.count(patternCountStatement(c.filter)); }));
        for (int run = 0; run < 11; ++run)
            parts.push_back(milliseconds([&] { catalog.count(patternCountStatement(c.filter), patternLibraryParts()); }));
        std::printf("  count, %-38s %8.1f ms median as one statement, %6.1f ms in parts\n", c.what, median(whole),
                    median(parts));
    }
    for (const auto& c : cases) {
        if (!chosen(c.what))
            continue;
        Search search(catalog);
        search.refresh(c.filter);
        std::vector<double> times;
        for (int run = 0; run < 11; ++run)
            times.push_back(milliseconds([&] { search.refresh(c.filter); }));
        std::printf("  refresh, %-36s %8.1f ms median  (N = %lld, peak memory so far %ld MB)\n", c.what,
                    median(times), static_cast<long long>(search.model.count()), peakMegabytes());
        std::vector<double> screens;
        for (int run = 0; run < 11; ++run)
            screens.push_back(milliseconds([&] { search.firstScreen(c.filter); }));
        std::printf("  first screen, %-31s %8.1f ms median  (the count follows)\n", c.what, median(screens));
    }

    // Every order key in both directions, and the name piece under the default order.
    const auto descending = [](PatternSearchControls c) {
        c.sortDirection = SortDirection::Descending;
        return c;
    };
    struct Ordered {
        std::string what;
        PatternSearchControls filter;
    };
    std::vector<Ordered> ordered;
    for (const auto& c : {cases[0], cases[1], cases[5], cases[6], cases[7], cases[8], cases[9]})
        ordered.push_back({c.what, c.filter});
    for (const auto& c : {cases[0], cases[5], cases[6], cases[7], cases[8], cases[9]})
        ordered.push_back({c.what + std::string(" desc"), descending(c.filter)});
    for (const auto& [what, filter] : ordered) {
        if (!chosen(what.c_str()))
            continue;
        Search search(catalog);
        search.refresh(filter);
        std::vector<double> screen, first, last, again, middle, atMiddle, top;
        for (int run = 0; run < 5; ++run) {
            // The page as it opens, with no current row: its first screen before the count,
            // then the whole refresh with the count.
            search.current = -1;
            screen.push_back(milliseconds([&] { search.firstScreen(filter); }));
            search.current = -1;
            first.push_back(milliseconds([&] { search.refresh(filter); }));
            last.push_back(milliseconds([&] {
                search.current = int(search.model.count()) - 1;
                search.showScreen();
            }));
            again.push_back(milliseconds([&] { search.refresh(filter); }));
            // The scroll bar dragged to the middle: the farthest any page lies from both ends.
            middle.push_back(milliseconds([&] {
                search.current = int(search.model.count()) / 2;
                search.showScreen();
            }));
            // The current row found again in the middle: counted, not read, on the way.
            atMiddle.push_back(milliseconds([&] { search.refresh(filter); }));
            top.push_back(milliseconds([&] {
                search.current = 0;
                search.showScreen();
            }));
        }
        const char* const w = what.c_str();
        std::printf("  first screen from the top, %-20s %8.1f ms median  (the count follows)\n", w, median(screen));
        std::printf("  refresh from the top, %-25s %8.1f ms median\n", w, median(first));
        std::printf("  move to the last row, %-25s %8.1f ms median\n", w, median(last));
        std::printf("  refresh at the last row, %-22s %8.1f ms median\n", w, median(again));
        std::printf("  move to the middle row, %-23s %8.1f ms median\n", w, median(middle));
        std::printf("  refresh at the middle row, %-20s %8.1f ms median\n", w, median(atMiddle));
        std::printf("  move to the first row, %-24s %8.1f ms median\n", w, median(top));
    }
}


// The SQLite catalog is filled by a child process, so that the program's peak memory is
// that of the searches alone.
void fillInChild(const QString& database, int patterns)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--fill"), database, QString::number(patterns)});
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        throw Error(QStringLiteral("filling %1 failed").arg(database));
}

} // namespace

// bench_pattern_search [--sqlite-only | --postgresql-only] [--patterns N] [--catalog FILE]
//                      [--postgresql-catalog HOST PORT DATABASE] [--analyze] [--no-mmap] [--only TEXT]:
// --patterns measures that one size instead of 100,000 and 1,000,000, --catalog an SQLite catalog
// that exists (one --fill FILE N made), --postgresql-catalog a filled catalog on a running
// server (as the settings' default user); --analyze gives the engines'
// planners statistics first (the program itself never runs ANALYZE; PostgreSQL's autovacuum
// does); --no-mmap reads the SQLite catalog through its page cache instead of the memory
// map, whose pages count in the peak memory although they are the file's; --only measures the
// cases whose description holds TEXT (several apart by "|"; "=TEXT": that case alone).
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    try {
        if (args.size() == 3 && args.at(0) == QLatin1String("--fill")) {
            ConnectionSettings sqlite;
            sqlite.database = args.at(1);
            sqlite.createIfMissing = true;
            Catalog catalog(sqlite);
            bench::fillPatterns(catalog, args.at(2).toInt());
            return 0;
        }
        const bool sqliteOnly = args.contains(QLatin1String("--sqlite-only"));
        const bool postgresOnly = args.contains(QLatin1String("--postgresql-only"));
        const bool analyze = args.contains(QLatin1String("--analyze"));
        const bool noMap = args.contains(QLatin1String("--no-mmap"));
        QString only;
        if (const qsizetype at = args.indexOf(QLatin1String("--only")); at >= 0 && at + 1 < args.size())
            only = args.at(at + 1);
        std::vector<int> sizes{100000, 1000000};
        if (const qsizetype at = args.indexOf(QLatin1String("--patterns")); at >= 0 && at + 1 < args.size())
            sizes = {args.at(at + 1).toInt()};
        if (const qsizetype at = args.indexOf(QLatin1String("--postgresql-catalog")); at >= 0 && at + 3 < args.size()) {
            ConnectionSettings pg;
            pg.engine = Engine::PostgreSQL;
            pg.host = args.at(at + 1);
            pg.port = args.at(at + 2).toInt();
            pg.dbname = args.at(at + 3);
            Catalog catalog(pg);
            const auto rows = catalog.select(QStringLiteral("select count(*) from Patterns"));
            measure(catalog, "PostgreSQL", rows->next() ? rows->value(0).toInt() : 0, only);
            return 0;
        }
        if (const qsizetype at = args.indexOf(QLatin1String("--catalog")); at >= 0 && at + 1 < args.size()) {
            ConnectionSettings sqlite;
            sqlite.database = args.at(at + 1);
            Catalog catalog(sqlite);
            const auto rows = catalog.select(QStringLiteral("select count(*) from Patterns"));
            measure(catalog, "SQLite", rows->next() ? rows->value(0).toInt() : 0, only);
            return 0;
        }
        QTemporaryDir dir;
        for (int patterns : sizes) {
            if (postgresOnly)
                break;
            ConnectionSettings sqlite;
            sqlite.database = dir.filePath(QStringLiteral("bench-%1.sqlite").arg(patterns));
            fillInChild(sqlite.database, patterns);
            Catalog catalog(sqlite);
            if (analyze)
                bench::run(catalog, QStringLiteral("analyze"));
            if (noMap)
                bench::run(catalog, QStringLiteral("pragma mmap_size = 0"));
            measure(catalog, "SQLite", patterns, only);
        }
        std::printf("\npeak memory of the program after the SQLite runs: %ld MB (%s)\n", peakMegabytes(),
                    noMap ? "catalog read through the page cache" : "the catalog file's mapped pages count in it");
        if (sqliteOnly)
            return 0;

        test::PostgresServer server;
        for (int patterns : sizes) {
            const ConnectionSettings pg = server.newDatabase();
            Catalog catalog(pg);
            catalog.createSchema();
            bench::fillPatterns(catalog, patterns);
            if (analyze)
                bench::run(catalog, QStringLiteral("analyze"));
            measure(catalog, "PostgreSQL", patterns, only);
        }
        std::printf("\npeak memory of the program after all runs: %ld MB\n", peakMegabytes());
    } catch (const Error& e) {
        std::fprintf(stderr, "bench_pattern_search: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
