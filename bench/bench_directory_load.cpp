// Load through the main window: generated libraries (by default 250 pattern and 250
// component libraries of 2,000 rows each, a million rows in all) imported by the two
// directory buttons, again and again, on each engine. Prints, per full directory import,
// its time and the program's resident memory (as it stands, and after returning free heap
// to the system, which separates a leak from the allocator keeping pages); and, while the
// walks let events through, the time of a component page refresh against the rows the
// catalog holds at that moment.
//
// usage: bench_directory_load [--libraries N] [--rows R] [--imports K] [--engine sqlite|postgresql|both]
//                            [--keep FOLDER]
#include "app/VelmoraMain.h"
#include "bench/ExportGenerator.h"
#include "catalog/Catalog.h"
#include "tests/support/PostgresServer.h"

#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

using namespace velmora;

namespace {

struct Options {
    int libraries = 500;
    int rows = 2000;
    int imports = 10;
    QString engine = QStringLiteral("both");
    QString keep;
};

Options parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--libraries")
            o.libraries = std::atoi(value);
        else if (name == "--rows")
            o.rows = std::atoi(value);
        else if (name == "--imports")
            o.imports = std::atoi(value);
        else if (name == "--engine")
            o.engine = QString::fromLocal8Bit(value);
        else if (name == "--keep")
            o.keep = QString::fromLocal8Bit(value);
        else
            throw std::runtime_error("unknown option " + name);
    }
    return o;
}

// Resident memory of this process, in MB.
double residentMB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * double(sysconf(_SC_PAGESIZE)) / (1 << 20) : 0;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The generated folders: libs/ holds the .lib and .eli files, exports/ their exports.
struct Libraries {
    QString libs;
    QString exports;
    int patternLibraries = 0;
    int componentLibraries = 0;
};

Libraries generate(const QString& folder, const Options& o)
{
    Libraries l{folder + QStringLiteral("/libs"), folder + QStringLiteral("/exports"), o.libraries / 2,
                o.libraries - o.libraries / 2};
    QDir().mkpath(l.libs);
    QDir().mkpath(l.exports);
    QElapsedTimer clock;
    clock.start();
    qint64 bytes = 0;
    bench::ComponentExportShape shape;
    shape.components = o.rows;
    shape.patterns = o.rows;  // every named pattern is one of a pattern library's
    for (int i = 0; i < l.patternLibraries; ++i) {
        const QString name = QStringLiteral("patterns%1").arg(i, 4, 10, QLatin1Char('0'));
        QFile(l.libs + u'/' + name + QStringLiteral(".lib")).open(QIODevice::WriteOnly);
        const QString exportPath = l.exports + u'/' + name + QStringLiteral(".asc");
        bytes += QFileInfo::exists(exportPath) ? QFileInfo(exportPath).size()
                                               : bench::writePatternExport(exportPath, o.rows, unsigned(i + 1));
    }
    for (int i = 0; i < l.componentLibraries; ++i) {
        const QString name = QStringLiteral("components%1").arg(i, 4, 10, QLatin1Char('0'));
        QFile(l.libs + u'/' + name + QStringLiteral(".eli")).open(QIODevice::WriteOnly);
        const QString exportPath = l.exports + u'/' + name + QStringLiteral(".asc");
        bytes += QFileInfo::exists(exportPath) ? QFileInfo(exportPath).size()
                                               : bench::writeComponentExport(exportPath, shape, unsigned(i + 1));
    }
    std::printf("libraries: %d pattern and %d component libraries of %d rows, %d rows in all, %.0f MB of exports "
                "(%.0f s to write)\n",
                l.patternLibraries, l.componentLibraries, o.rows, o.libraries * o.rows, bytes / 1e6,
                clock.elapsed() / 1000.0);
    std::fflush(stdout);
    return l;
}

int count(Catalog& catalog, const char* table)
{
    QSqlQuery q(catalog.database());
    q.exec(QStringLiteral("select count(*) from ") + QLatin1String(table));
    return q.next() ? q.value(0).toInt() : -1;
}

// The window, driven as a user would: boxes set, directory buttons pressed.
class Driver {
public:
    Driver(const ConnectionSettings& settings, const Libraries& libraries)
        : settings_(settings), libraries_(libraries), window_(std::make_unique<Catalog>(settings))
    {
        window_.show();
        QCoreApplication::processEvents();
        control<QDoubleSpinBox>("spinComponentMinimumPitch")->setValue(0.0);
    }

    template <class T = QWidget>
    T* control(const char* name)
    {
        if (T* found = window_.findChild<T*>(QLatin1String(name)))
            return found;
        throw std::runtime_error(std::string("the window has no control ") + name);
    }

    // One directory walk of a page; returns its seconds.
    double walk(int page, const char* libraryBox, const char* exportBox, const char* button, const char* extension)
    {
        control<QTabWidget>("pgctlVelmora")->setCurrentIndex(page);
        control<QLineEdit>(libraryBox)->setText(libraries_.libs + QStringLiteral("/any.") + QLatin1String(extension));
        control<QLineEdit>(exportBox)->setText(libraries_.exports + QStringLiteral("/any.asc"));
        QElapsedTimer clock;
        clock.start();
        control<QPushButton>(button)->click();
        return clock.elapsed() / 1000.0;
    }

    // Times each search page's refresh through its name boxes, as typing would, with the
    // grid painted: the component page for no name, one and two name pieces, the pattern
    // page for no name and one piece.
    void timeRefreshes(const char* when)
    {
        Catalog counter(settings_);
        const int patterns = count(counter, "Patterns");
        const int components = count(counter, "Components");
        const struct {
            int page;
            const char* what;
            const char* box1;
            const char* first;
            const char* box2;
            const char* second;
            const char* countLabel;
        } filters[] = {
            {3, "components, no name", "lbedComponentNameSearch1", "", "lbedComponentNameSearch2", "", "dbtxNComponents"},
            {3, "components, C1", "lbedComponentNameSearch1", "c1", "lbedComponentNameSearch2", "", "dbtxNComponents"},
            {3, "components, C1 .. 9", "lbedComponentNameSearch1", "c1", "lbedComponentNameSearch2", "9", "dbtxNComponents"},
            {1, "patterns, no name", "edPatternNameSearch", "", nullptr, nullptr, "dbtxNPatterns"},
            {1, "patterns, PAT0001", "edPatternNameSearch", "pat0001", nullptr, nullptr, "dbtxNPatterns"},
        };
        for (const auto& f : filters) {
            control<QTabWidget>("pgctlVelmora")->setCurrentIndex(f.page);
            auto* first = control<QLineEdit>(f.box1);
            QLineEdit* second = f.box2 ? control<QLineEdit>(f.box2) : nullptr;
            std::vector<double> ms;
            for (int run = 0; run < 5; ++run) {
                first->setText(QStringLiteral("x"));  // a change each time
                if (second)
                    second->setText(QLatin1String(f.second));
                QElapsedTimer clock;
                clock.start();
                first->setText(QLatin1String(f.first));
                QCoreApplication::processEvents();
                ms.push_back(clock.nsecsElapsed() / 1e6);
            }
            std::printf("  refresh %-22s %8.1f ms median of 5  at %7d components, %7d patterns (%s; %s)\n", f.what,
                        median(ms), components, patterns, when,
                        control<QLabel>(f.countLabel)->text().toUtf8().constData());
            first->clear();
            if (second)
                second->clear();
        }
        std::fflush(stdout);
    }

    // Refreshes timed while the component walk lets events through, each time it has
    // imported one of `at` libraries.
    void timeRefreshesDuringTheWalk(QList<int> at)
    {
        QObject::connect(&checkpoints_, &QTimer::timeout, [this, at]() mutable {
            if (at.isEmpty() || busy_)
                return;
            const QString progress = control<QLabel>("lbComponentImportProgress")->text();
            const QString reached = QStringLiteral("library %1 of ").arg(at.front() + 1);
            if (!progress.startsWith(reached))
                return;
            at.removeFirst();
            busy_ = true;
            timeRefreshes("during the walk");
            control<QTabWidget>("pgctlVelmora")->setCurrentIndex(2);
            busy_ = false;
        });
        checkpoints_.start(0);
    }
    void stopCheckpoints() { checkpoints_.stop(); }

private:
    ConnectionSettings settings_;
    Libraries libraries_;
    tfmVelmora window_;
    QTimer checkpoints_;
    bool busy_ = false;
};

void run(const char* engine, const ConnectionSettings& settings, const Libraries& libraries, const Options& o)
{
    std::printf("\n%s\n", engine);
    Driver driver(settings, libraries);
    std::printf("  window open: %.0f MB resident\n", residentMB());
    std::vector<double> resident, trimmed;
    for (int k = 1; k <= o.imports; ++k) {
        if (k == 1) {
            const int n = libraries.componentLibraries;
            driver.timeRefreshesDuringTheWalk({n / 10, n / 4, n / 2});
        }
        const double patternSeconds = driver.walk(0, "edPatternLibraryFileName", "edASCIIPatternFileName",
                                                  "btnAllPatternsFromDirectory", "lib");
        const double componentSeconds = driver.walk(2, "edComponentLibraryFileName", "edASCIIComponentFileName",
                                                    "btnAllComponentsFromDirectory", "eli");
        driver.stopCheckpoints();
        // The page holds the result of its last refresh: refreshed after the first import
        // and not again until the last has been measured, so that every figure is taken
        // with the same result in memory.
        if (k == 1)
            driver.timeRefreshes("after the first import");
        QCoreApplication::processEvents();
        resident.push_back(residentMB());
        malloc_trim(0);
        trimmed.push_back(residentMB());
        Catalog counter(settings);
        std::printf("  import %2d: patterns %6.1f s, components %6.1f s; %d patterns, %d components; "
                    "%.0f MB resident, %.0f MB after returning free heap\n",
                    k, patternSeconds, componentSeconds, count(counter, "Patterns"), count(counter, "Components"),
                    resident.back(), trimmed.back());
        std::fflush(stdout);
        if (k == o.imports && k > 1)
            driver.timeRefreshes("after the last import");
    }
    const double growth = (trimmed.back() - trimmed.front()) / trimmed.front() * 100;
    std::printf("  memory after import %d against import 1: %+.1f %% resident, %+.1f %% after returning free heap "
                "(limit 10 %%: %s)\n",
                o.imports, (resident.back() - resident.front()) / resident.front() * 100, growth,
                std::abs(growth) <= 10 ? "kept" : "EXCEEDED");
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    try {
        const Options o = parse(argc, argv);
        QTemporaryDir temporary;
        const QString folder = o.keep.isEmpty() ? temporary.path() : o.keep;
        const Libraries libraries = generate(folder, o);

        if (o.engine == QLatin1String("sqlite") || o.engine == QLatin1String("both")) {
            QTemporaryDir catalogDir;
            ConnectionSettings sqlite;
            sqlite.database = catalogDir.filePath(QStringLiteral("load.sqlite"));
            sqlite.createIfMissing = true;
            Catalog(sqlite).ensureOpen();
            sqlite.createIfMissing = false;
            run("SQLite", sqlite, libraries, o);
        }
        if (o.engine == QLatin1String("postgresql") || o.engine == QLatin1String("both")) {
            test::PostgresServer server;
            const ConnectionSettings pg = server.newDatabase();
            Catalog(pg).createSchema();
            run("PostgreSQL", pg, libraries, o);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_directory_load: %s\n", e.what());
        return 1;
    }
    return 0;
}
