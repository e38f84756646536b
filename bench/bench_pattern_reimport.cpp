// Measures what a pattern library's re-import costs when components name its patterns:
// the components are given the library's new rows at the end of the import. Prints the
// re-import time without and with referring components, on both catalog engines.
#include "bench/ExportGenerator.h"
#include "catalog/Catalog.h"
#include "import/ComponentImport.h"
#include "import/PatternImport.h"
#include "tests/support/PostgresServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

using namespace velmora;

namespace {

struct Exports {
    QString patterns;
    QString components;
    int componentCount = 0;
};

double secondsOf(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e9;
}

int count(Catalog& catalog, const char* query)
{
    Statement& q = catalog.statement(query);
    q.open();
    const int n = q.next() ? q.value(0).toInt() : 0;
    q.close();
    return n;
}

void measure(const char* engine, const ConnectionSettings& settings, bool createSchema, const Exports& e)
{
    Catalog catalog(settings);
    if (createSchema)
        catalog.createSchema();
    const QString library = QStringLiteral("/bench/generated.lib");
    ReadASCIIPatterns(catalog, e.patterns, library);
    const double alone = secondsOf([&] { ReadASCIIPatterns(catalog, e.patterns, library); });
    ReadASCIIComponents(catalog, e.components, QStringLiteral("/bench/generated.eli"));
    const double referred = secondsOf([&] { ReadASCIIPatterns(catalog, e.patterns, library); });
    // Every component names a pattern of the library; after the re-import each must name
    // one of its new rows, with that row's type.
    const int wrong = count(catalog, "select count(*) from Components c left join Patterns p on p.UID = c.PatternUID "
                                     "where p.LibraryUID is null or c.PatternType is null "
                                     "or c.PatternType <> p.PatternType");
    const double ratio = referred / alone;
    std::printf("%s: re-import %.2f s alone, %.2f s with %d referring components (%.2f times; target at most 2: %s)"
                "%s\n",
                engine, alone, referred, e.componentCount, ratio, ratio <= 2 ? "met" : "MISSED",
                wrong ? qPrintable(QStringLiteral("; %1 components name no new row").arg(wrong)) : "");
}

} // namespace

// bench_pattern_reimport [PATTERNS [COMPONENTS]] [--sqlite-only | --postgresql-only]
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int patterns = 100000;
    bench::ComponentExportShape shape;
    shape.components = 100000;
    QStringList numbers;
    QString only;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1String("--")))
            only = arg;
        else
            numbers << arg;
    }
    if (!numbers.isEmpty())
        patterns = numbers.at(0).toInt();
    if (numbers.size() > 1)
        shape.components = numbers.at(1).toInt();
    shape.patterns = patterns;

    QTemporaryDir dir;
    Exports e{dir.filePath(QStringLiteral("patterns.asc")), dir.filePath(QStringLiteral("components.asc")),
              shape.components};
    bench::writePatternExport(e.patterns, patterns);
    bench::writeComponentExport(e.components, shape);
    std::printf("a library of %d patterns, imported again; %d components name its patterns in turn\n", patterns,
                shape.components);

    if (only != QLatin1String("--postgresql-only")) {
        ConnectionSettings sqlite;
        sqlite.database = dir.filePath(QStringLiteral("bench.sqlite"));
        sqlite.createIfMissing = true;
        measure("SQLite", sqlite, false, e);
    }
    if (only == QLatin1String("--sqlite-only"))
        return 0;
    test::PostgresServer server(test::PostgresServer::Options{.durable = true});
    measure("PostgreSQL", server.newDatabase(), true, e);
    return 0;
}
