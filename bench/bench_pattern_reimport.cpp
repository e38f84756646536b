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
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace velmora;

namespace {

struct Exports {
    QString patterns;
    QString other;  // one pattern of another library
    QString components;
    int componentCount = 0;
};

struct Times {
    double moved = 0;  // every pattern gets another UID
    double same = 0;   // imported again as it is: the same UIDs
    int wrong = 0;     // components that name no new row afterwards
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

// On a fresh catalog: the library, its components if asked, then another library's row
// above the library's, so that the re-import measured first gives every pattern another
// UID (and each component its pattern's new row); the second gets the same UIDs back.
Times reimports(const ConnectionSettings& settings, bool createSchema, const Exports& e, bool withComponents)
{
    const QString library = QStringLiteral("/bench/generated.lib");
    Catalog catalog(settings);
    if (createSchema)
        catalog.createSchema();
    ReadASCIIPatterns(catalog, e.patterns, library);
    if (withComponents)
        ReadASCIIComponents(catalog, e.components, QStringLiteral("/bench/generated.eli"));
    ReadASCIIPatterns(catalog, e.other, QStringLiteral("/bench/other.lib"));
    Times t;
    t.moved = secondsOf([&] { ReadASCIIPatterns(catalog, e.patterns, library); });
    t.same = secondsOf([&] { ReadASCIIPatterns(catalog, e.patterns, library); });
    t.wrong = count(catalog, "select count(*) from Components c left join Patterns p on p.UID = c.PatternUID "
                             "where p.LibraryUID is null or c.PatternType is null or c.PatternType <> p.PatternType");
    return t;
}

void report(const char* engine, const char* what, double alone, double referred, int components)
{
    const double ratio = referred / alone;
    std::printf("%s, %s: re-import %.2f s alone, %.2f s with %d referring components (%.2f times; target at most "
                "2: %s)\n",
                engine, what, alone, referred, components, ratio, ratio <= 2 ? "met" : "MISSED");
}

void measure(const char* engine, const std::function<ConnectionSettings()>& freshCatalog, bool createSchema,
             const Exports& e)
{
    const Times alone = reimports(freshCatalog(), createSchema, e, false);
    const Times referred = reimports(freshCatalog(), createSchema, e, true);
    report(engine, "every UID moved", alone.moved, referred.moved, e.componentCount);
    report(engine, "the same UIDs", alone.same, referred.same, e.componentCount);
    if (referred.wrong)
        std::printf("%s: %d components name no new row of their pattern\n", engine, referred.wrong);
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
    Exports e{dir.filePath(QStringLiteral("patterns.asc")), dir.filePath(QStringLiteral("other.asc")),
              dir.filePath(QStringLiteral("components.asc")), shape.components};
    bench::writePatternExport(e.patterns, patterns);
    {
        QFile other(e.other);
        if (!other.open(QIODevice::WriteOnly) || other.write("(L\n (P\n  (Pattern \"OTHER\"\n  )\n )\n)\n") < 0)
            return 1;
    }
    bench::writeComponentExport(e.components, shape);
    std::printf("a library of %d patterns, imported again; %d components name its patterns in turn\n", patterns,
                shape.components);

    if (only != QLatin1String("--postgresql-only")) {
        int n = 0;
        measure("SQLite",
                [&] {
                    ConnectionSettings sqlite;
                    sqlite.database = dir.filePath(QStringLiteral("bench%1.sqlite").arg(++n));
                    sqlite.createIfMissing = true;
                    return sqlite;
                },
                false, e);
    }
    if (only == QLatin1String("--sqlite-only"))
        return 0;
    test::PostgresServer server(test::PostgresServer::Options{.durable = true});
    measure("PostgreSQL", [&] { return server.newDatabase(); }, true, e);
    return 0;
}
