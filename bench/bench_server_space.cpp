// Measures how a PostgreSQL catalog grows when the same libraries are imported again and
// again unchanged, as a team's nightly directory import does: generated libraries (by
// default 250 pattern and 250 component libraries of 200 rows each, each component library
// naming the patterns of one pattern library) imported by the command-line tool's
// import-dir, round after round, on a private server with its autovacuum on as a user's
// server has it. Prints, per round, its time and the database's size, and the size of each
// table with its indexes at the end. The tool runs as a program of its own, so that an
// earlier build's tool is measured alike.
//
// usage: bench_server_space [--tool PATH] [--libraries N] [--rows R] [--rounds K] [--keep FOLDER]
// (--keep: the libraries are written there and kept, for timing the tool's imports alone)
#include "bench/ExportGenerator.h"
#include "catalog/CatalogError.h"
#include "tests/support/PostgresServer.h"
#include "tests/support/ToolRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <stdexcept>
#include <string>

using namespace velmora;

namespace {

struct Options {
    QString tool;
    int libraries = 500;
    int rows = 200;
    int rounds = 10;
    QString keep;
};

Options parse(const QStringList& args)
{
    Options o;
    o.tool = QStringLiteral(VELMORA_TOOL);
    for (int i = 0; i + 1 < args.size(); i += 2) {
        const QString& name = args.at(i);
        const QString& value = args.at(i + 1);
        if (name == QLatin1String("--tool"))
            o.tool = value;
        else if (name == QLatin1String("--libraries"))
            o.libraries = value.toInt();
        else if (name == QLatin1String("--rows"))
            o.rows = value.toInt();
        else if (name == QLatin1String("--rounds"))
            o.rounds = value.toInt();
        else if (name == QLatin1String("--keep"))
            o.keep = value;
        else
            throw std::runtime_error("unknown option " + name.toStdString());
    }
    if (args.size() % 2 != 0 || o.libraries < 2 || o.rows <= 0 || o.rounds < 0)
        throw std::runtime_error("usage: bench_server_space [--tool PATH] [--libraries N] [--rows R] [--rounds K] "
                                 "[--keep FOLDER]");
    return o;
}

void touch(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + path.toStdString());
}

// Gives the names of a generated export a prefix of their library, so that each pattern
// library holds names of its own (as real ones do) and each component library names the
// patterns of one of them.
void prefixNames(const QString& path, int library)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    QByteArray text = file.readAll();
    file.close();
    text.replace("\"PAT", "\"L" + QByteArray::number(library) + "-");
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// One statement's rows through psql, the server's own client.
QString psql(const test::PostgresServer& server, const QString& database, const QString& sql)
{
    QProcess process;
    process.start(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-A"), QStringLiteral("-t"),
                                           QStringLiteral("-h"), server.socketDirectory(), QStringLiteral("-p"),
                                           QString::number(server.port()), QStringLiteral("-U"),
                                           QStringLiteral("AdsSys"), QStringLiteral("-d"), database,
                                           QStringLiteral("-c"), sql});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        throw std::runtime_error("psql failed: " + QString::fromLocal8Bit(process.readAllStandardError()).toStdString());
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

double megabytes(const QString& bytes)
{
    return bytes.toLongLong() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    try {
        const Options o = parse(app.arguments().mid(1));
        QTemporaryDir dir;
        const QString folder = o.keep.isEmpty() ? dir.path() : o.keep;
        const QString patterns = folder + QStringLiteral("/patterns");
        const QString components = folder + QStringLiteral("/components");
        QDir().mkpath(patterns);
        QDir().mkpath(components);
        const int patternLibraries = o.libraries / 2;
        bench::ComponentExportShape shape;
        shape.components = o.rows;
        shape.patterns = o.rows;
        shape.manufacturers = 30;
        shape.datasheets = o.rows / 2 + 1;
        for (int i = 0; i < o.libraries; ++i) {
            const bool pattern = i < patternLibraries;
            const QString base = (pattern ? patterns : components) + QStringLiteral("/library%1").arg(i, 3, 10, QLatin1Char('0'));
            touch(base + (pattern ? QStringLiteral(".lib") : QStringLiteral(".eli")));
            if (pattern)
                bench::writePatternExport(base + QStringLiteral(".asc"), o.rows, unsigned(i + 1));
            else
                bench::writeComponentExport(base + QStringLiteral(".asc"), shape, unsigned(i + 1));
            prefixNames(base + QStringLiteral(".asc"), i % patternLibraries);
        }

        test::PostgresServer server;
        const ConnectionSettings settings = server.newDatabase();
        const QString configHome = dir.filePath(QStringLiteral("config"));
        QDir().mkpath(configHome + QStringLiteral("/velmora"));
        QFile aliases(configHome + QStringLiteral("/velmora/catalog-aliases.ini"));
        if (!aliases.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the alias file");
        aliases.write(QStringLiteral("[Velmora]\nengine=postgresql\nhost=%1\nport=%2\ndbname=%3\n")
                          .arg(settings.host)
                          .arg(settings.port)
                          .arg(settings.dbname)
                          .toUtf8());
        aliases.close();
        const auto tool = [&](const QStringList& args) {
            const test::ToolRun run = test::runTool(o.tool, configHome, args);
            if (run.exitCode != 0)
                throw std::runtime_error(QStringLiteral("%1 %2: %3").arg(o.tool, args.join(QLatin1Char(' ')), run.errors).toStdString());
        };
        tool({QStringLiteral("init")});
        const QString databaseSize = QStringLiteral("select pg_database_size(current_database())");
        std::printf("%d pattern and %d component libraries of %d rows, tool %s\n", patternLibraries,
                    o.libraries - patternLibraries, o.rows, qPrintable(o.tool));
        std::printf("empty catalog: %.1f MB\n", megabytes(psql(server, settings.dbname, databaseSize)));
        for (int round = 0; round <= o.rounds; ++round) {
            QElapsedTimer timer;
            timer.start();
            tool({QStringLiteral("import-dir"), QStringLiteral("patterns"), patterns});
            tool({QStringLiteral("import-dir"), QStringLiteral("components"), components});
            const double seconds = timer.nsecsElapsed() / 1e9;
            std::printf("%s %d: %.2f s, database %.1f MB\n", round == 0 ? "first import" : "re-import", round, seconds,
                        megabytes(psql(server, settings.dbname, databaseSize)));
            std::fflush(stdout);
        }
        std::printf("tables with their indexes (MB), live and dead rows:\n%s\n",
                    qPrintable(psql(server, settings.dbname,
                                    QStringLiteral("select relname, round(pg_total_relation_size(relid) / 1e6, 2), "
                                                   "n_live_tup, n_dead_tup, autovacuum_count, vacuum_count "
                                                   "from pg_stat_user_tables order by 2 desc"))));
        std::printf("largest tables and indexes alone (MB):\n%s\n",
                    qPrintable(psql(server, settings.dbname,
                                    QStringLiteral("select c.relname, round(pg_relation_size(c.oid) / 1e6, 2) from pg_class c "
                                                   "join pg_namespace n on n.oid = c.relnamespace "
                                                   "where n.nspname = 'public' order by 2 desc limit 16"))));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_server_space: %s\n", e.what());
        return 1;
    }
    return 0;
}
