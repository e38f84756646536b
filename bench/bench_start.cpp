// Measures the window's start on its own catalog holding 1,000,000 patterns and 1,000,000
// components (or the counts given): the time from starting the program to its first
// screen painted, both search pages refreshed, and the program's peak memory. Each start
// is a fresh process, as the user's is; the catalog is filled by another.
//
// usage: bench_start [PATTERNS COMPONENTS] [--runs N] [--home DIR]
// --home keeps the catalog in DIR (as the user's home) for later runs, filled only when it
// is not there yet.
#include "app/VelmoraApplication.h"
#include "app/VelmoraMain.h"
#include "bench/PatternRows.h"
#include "catalog/AliasSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <sys/resource.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

using namespace velmora;

namespace {

// Components in libraries of a thousand, names of a few families with a number, each
// naming one of the patterns, a maker and a datasheet, as a component import leaves them.
void fillComponents(Catalog& catalog, int components, int patterns)
{
    constexpr int perLibrary = 1000;
    const int libraries = (components + perLibrary - 1) / perLibrary;
    const bench::NumberRows rows{catalog.engine() == Engine::SQLite};
    catalog.database().transaction();
    bench::run(catalog, QStringLiteral("insert into ComponentFileNames (UID, FileName, VelmoraName, VelmoraHint) ")
                            + rows.before(libraries)
                            + QStringLiteral("select x, '/libraries/components' || cast(x as text) || '.eli', "
                                             "'Components ' || cast(x as text), 'generated'")
                            + rows.from(libraries));
    bench::run(catalog, QStringLiteral("insert into Manufacturers (UID, ManufacturerName) ") + rows.before(100)
                            + QStringLiteral("select x, 'Maker ' || cast(x as text)") + rows.from(100));
    bench::run(catalog, QStringLiteral("insert into DataSheets (UID, DataSheetFileName) ") + rows.before(1000)
                            + QStringLiteral("select x, '/datasheets/sheet' || cast(x as text) || '.pdf'") + rows.from(1000));
    bench::run(catalog,
               QStringLiteral("insert into Components (UID, LibraryUID, ComponentName, Hash, PatternUID, ManufacturerUID, "
                              "DataSheetUID, PatternType, PitchInches) ")
                   + rows.before(components)
                   + QStringLiteral("select x, 1 + (x - 1) / %1, "
                                    "case x % 5 when 0 then 'SN74HC' when 1 then 'LM' when 2 then 'NE' when 3 then 'CD40' "
                                    "else 'MAX' end || cast((x * 7919) % 10000 as text), "
                                    "cast((x * 2654435761) % 2147483647 as integer), 1 + (x * 13) % %2, 1 + x % 100, "
                                    "1 + x % 1000, case when x % 10 < 7 then 'S' else 'T' end, ((x * 13) % 40) * 0.0025")
                         .arg(perLibrary)
                         .arg(patterns)
                   + rows.from(components));
    catalog.database().commit();
    catalog.settle();
}

long peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// The resident pages of the memory maps of `file`, in MB.
long mappedMegabytes(const QString& file)
{
    QFile maps(QStringLiteral("/proc/self/smaps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    long kilobytes = 0;
    bool inFile = false;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() >= 5 && parts[0].contains('-'))  // a mapping's first line
            inFile = parts.size() >= 6 && QString::fromLocal8Bit(parts.last()) == file;
        else if (inFile && parts.size() >= 2 && parts[0] == "Rss:")
            kilobytes += parts[1].toLong();
    }
    return kilobytes / 1024;
}

// The resident memory the process holds now of its own (RssAnon) and as mapped file pages
// (RssFile: the catalog's pages read through the memory map, the libraries), in MB.
std::pair<long, long> residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    long anon = -1, file = -1;
    if (!status.open(QIODevice::ReadOnly))
        return {anon, file};
    for (const QByteArray& line : status.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() >= 2 && parts[0] == "RssAnon:")
            anon = parts[1].toLong() / 1024;
        else if (parts.size() >= 2 && parts[0] == "RssFile:")
            file = parts[1].toLong() / 1024;
    }
    return {anon, file};
}

// One start of the window on the default catalog: prints the milliseconds from the
// program's start to its first screen painted, and its peak memory.
int startWindow(int argc, char** argv)
{
    QElapsedTimer clock;
    clock.start();
    VelmoraApplication app(argc, argv);
    tfmVelmora window;
    window.show();
    QCoreApplication::processEvents();
    window.grab();
    const double ms = clock.nsecsElapsed() / 1e6;
    const auto [anon, file] = residentMegabytes();
    std::printf("%.1f %ld %ld %ld %ld\n", ms, peakMegabytes(), anon, file, mappedMegabytes(defaultCatalogPath()));
    std::fflush(stdout);
    return 0;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--window") == 0)
        return startWindow(argc, argv);
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int runs = 7;
    if (const qsizetype at = args.indexOf(QLatin1String("--runs")); at >= 0 && at + 1 < args.size()) {
        runs = std::max(1, args.at(at + 1).toInt());
        args.remove(at, 2);
    }
    QString kept;
    if (const qsizetype at = args.indexOf(QLatin1String("--home")); at >= 0 && at + 1 < args.size()) {
        kept = args.at(at + 1);
        args.remove(at, 2);
    }
    const int patterns = args.size() >= 1 ? args.at(0).toInt() : 1000000;
    const int components = args.size() >= 2 ? args.at(1).toInt() : 1000000;

    QTemporaryDir temporary;
    const QDir home(kept.isEmpty() ? temporary.path() : kept);
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    try {
        QDir().mkpath(home.filePath(QStringLiteral("data/velmora")));
        ConnectionSettings settings;
        settings.database = defaultCatalogPath();
        settings.createIfMissing = true;
        if (!QFileInfo::exists(settings.database)) {
            Catalog catalog(settings);
            bench::fillPatterns(catalog, patterns);
            fillComponents(catalog, components, patterns);
        }
        std::printf("catalog of %d patterns and %d components: %lld MB\n", patterns, components,
                    QFileInfo(settings.database).size() / (1024 * 1024));

        std::vector<double> firstScreen, wall, peak, anon, file, catalogPages;
        for (int run = 0; run < runs; ++run) {
            QProcess child;
            QElapsedTimer clock;
            clock.start();
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--window")});
            if (!child.waitForReadyRead(60000))
                throw Error(QStringLiteral("the window gave no figures: %1").arg(QString::fromLocal8Bit(child.readAllStandardError())));
            const double toLine = clock.nsecsElapsed() / 1e6;
            child.waitForFinished(60000);
            const QStringList figures = QString::fromLatin1(child.readAllStandardOutput()).split(QLatin1Char(' '));
            if (child.exitCode() != 0 || figures.size() != 5)
                throw Error(QStringLiteral("the window ended with %1: %2")
                                .arg(child.exitCode())
                                .arg(QString::fromLocal8Bit(child.readAllStandardError())));
            firstScreen.push_back(figures.at(0).toDouble());
            peak.push_back(figures.at(1).toDouble());
            anon.push_back(figures.at(2).toDouble());
            file.push_back(figures.at(3).toDouble());
            catalogPages.push_back(figures.at(4).toDouble());
            wall.push_back(toLine);
        }
        std::printf("first screen %.1f ms median from the program's start (%.1f ms from starting its process), "
                    "peak memory %.0f MB median (at the first screen %.0f MB of its own and %.0f MB of mapped "
                    "files, %.0f MB of them the catalog's pages), of %d starts\n",
                    median(firstScreen), median(wall), median(peak), median(anon), median(file), median(catalogPages),
                    runs);
    } catch (const Error& e) {
        std::fprintf(stderr, "bench_start: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
