// Measures velmora-catalog's pattern searches as whole processes (start, opening the
// catalog, the statement, the output) on an SQLite catalog of 1,000,000 patterns, against
// the plain statement (the name piece tested on every row, no trigram lookup) run on one
// connection here, as the sqlite3 shell runs it. Medians of --runs runs after one warm-up.
//
// usage: bench_tool_search [--catalog FILE] [--patterns N] [--tool PROGRAM] [--runs N]
// --catalog: an SQLite catalog that exists (one bench_pattern_search --fill FILE N made);
// without it one of N patterns (default 1,000,000) is filled in a temporary folder.
// --tool: the velmora-catalog to time (default: the one of this build), e.g. an old build's.
#include "bench/PatternRows.h"
#include "catalog/Catalog.h"
#include "catalog/CatalogError.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace velmora;

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double medianMilliseconds(int runs, const std::function<void()>& work)
{
    work();  // warm-up: the file's pages in the system's cache
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer t;
        t.start();
        work();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    return median(times);
}

void runTool(const QString& tool, const QString& configHome, const QStringList& args)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(tool, args);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw Error(QStringLiteral("%1 %2 failed").arg(tool, args.join(QLatin1Char(' '))));
}

// The page's pattern statement as the engine takes it without the trigram lookup.
QString plainStatement(const QString& upperPiece)
{
    return QStringLiteral("select pf.VelmoraHint, pf.VelmoraName, pf.FileName, p.Hash, p.Pads, p.PatternName, "
                          "p.PatternType, p.PitchInches, p.UID from Patterns p, PatternFileNames pf "
                          "where p.LibraryUID = pf.UID and instr(p.UpperPatternName, '%1') > 0 order by p.UID")
        .arg(upperPiece);
}

void readAll(QSqlDatabase& db, const QString& statement)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(statement))
        throw Error(QStringLiteral("the plain statement failed: %1").arg(statement));
    while (q.next())
        for (int column = 0; column < 9; ++column)
            q.value(column);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const auto option = [&](const char* name, const QString& otherwise) {
        const qsizetype at = args.indexOf(QLatin1String(name));
        return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : otherwise;
    };
    try {
        QTemporaryDir dir;
        QString catalogFile = option("--catalog", QString());
        if (catalogFile.isEmpty()) {
            catalogFile = dir.filePath(QStringLiteral("bench.sqlite"));
            ConnectionSettings sqlite;
            sqlite.database = catalogFile;
            sqlite.createIfMissing = true;
            Catalog catalog(sqlite);
            bench::fillPatterns(catalog, option("--patterns", QStringLiteral("1000000")).toInt());
            bench::run(catalog, QStringLiteral("analyze"));
        }
        const QString tool = option("--tool", QStringLiteral(VELMORA_TOOL));
        const int runs = option("--runs", QStringLiteral("11")).toInt();
        {
            QSettings ini(dir.filePath(QStringLiteral("velmora/catalog-aliases.ini")), QSettings::IniFormat);
            ini.setValue(QStringLiteral("Bench/engine"), QStringLiteral("sqlite"));
            ini.setValue(QStringLiteral("Bench/database"), catalogFile);
        }

        QSqlDatabase plain = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("plain"));
        plain.setDatabaseName(catalogFile);
        plain.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!plain.open())
            throw Error(QStringLiteral("%1 cannot be opened").arg(catalogFile));

        std::printf("%s on %s, medians of %d\n", qPrintable(tool), qPrintable(catalogFile), runs);
        const struct {
            const char* what;
            const char* piece;  // as typed; the plain statement takes it upper-cased
        } cases[] = {
            {"name piece \"BGA101\" (few rows)", "BGA101"},
            {"name piece \"qfp1234\" (few rows)", "qfp1234"},
            {"name piece \"23-4\" (many rows)", "23-4"},
        };
        for (const auto& c : cases) {
            const QString piece = QString::fromUtf8(c.piece);
            const double whole = medianMilliseconds(
                runs, [&] { runTool(tool, dir.path(), {QStringLiteral("--alias"), QStringLiteral("Bench"), QStringLiteral("search-patterns"),
                                             QStringLiteral("--name"), piece}); });
            const double statement = medianMilliseconds(runs, [&] { readAll(plain, plainStatement(piece.toUpper())); });
            std::printf("  search-patterns --name, %-34s %7.1f ms whole process, plain statement %7.1f ms, ratio %.2f\n",
                        c.what, whole, statement, whole / statement);
        }
        const double version = medianMilliseconds(runs, [&] { runTool(tool, dir.path(), {QStringLiteral("--version")}); });
        std::printf("  --version (the process's start and end alone) %7.1f ms\n", version);
    } catch (const Error& e) {
        std::fprintf(stderr, "bench_tool_search: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
