/*
 * Checks searches under two disturbances: a database server that restarts between searches, and an
 * import that stores rows while the tool is searching. The first test drives both search pages
 * over connections opened before the restart and then runs the tool; the second starts an import
 * as a separate process and repeats the tool's search until it ends. In both, the count shown must
 * agree with the rows listed.
 */
#include "catalog/Catalog.h"
#include "import/ComponentImport.h"
#include "import/PatternImport.h"
#include "search/SearchState.h"
#include "tests/support/PostgresServer.h"
#include "tests/support/SmallExports.h"
#include "tests/support/TestCatalog.h"
#include "tests/support/ToolRun.h"
#include "search/ui/ComponentSearchPage.h"
#include "search/ui/PatternSearchPage.h"

#include <QLabel>
#include <QFile>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

using namespace velmora;
using velmora::test::PostgresServer;
using velmora::test::TestCatalog;

namespace {

const QString samples = QStringLiteral(VELMORA_SAMPLES_DIR);

QString labelText(const QWidget& page, const char* name)
{
    // A missing label gives a text that names it, so the comparison fails with a readable message
    // and not with a null pointer.
    const auto* label = page.findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("(no label %1)").arg(QLatin1String(name));
}

// The grid's rows, read as painting reads them (a page that cannot be fetched shows empty).
QStringList gridColumn(const QWidget& page, const char* grid, int column)
{
    // The page must hold a table view of this name with a model set, as neither is checked.
    QStringList cells;
    const QAbstractItemModel* model = page.findChild<QTableView*>(QLatin1String(grid))->model();
    for (int row = 0; row < model->rowCount(); ++row)
        cells << model->index(row, column).data().toString();
    return cells;
}

TEST(SearchAfterServerRestart, TheNextSearchOfEachPageAndOfTheToolFindsItsRows)
{
    // Each page on a connection of its own, as if it were the only one: its own search is
    // what meets the lost connection first.
    TestCatalog db(Engine::PostgreSQL);
    ReadASCIIPatterns(db.catalog(), samples + QStringLiteral("/patterns/general.asc"), QStringLiteral("/libs/general.lib"));
    ReadASCIIComponents(db.catalog(), samples + QStringLiteral("/components/analog.asc"), QStringLiteral("/libs/analog.eli"));
    // Opened before the restart and used by the first searches below, so both connections are
    // established when the server stops.
    const auto patternCatalog = db.connectAgain();
    const auto componentCatalog = db.connectAgain();
    SearchState state;
    // The grid checks below expect ascending UIDs in the first column, and they depend on these
    // sort keys.
    state.patternSortKey = 5;
    state.componentSortKey = 2;
    PatternSearchPage patterns(*patternCatalog, state);
    ComponentSearchPage components(*componentCatalog, state);
    // Shows that both pages find their rows before the restart, so that a later difference comes
    // from the lost connection.
    patterns.refreshPatternSearch();
    components.refreshComponentSearch();
    ASSERT_EQ(labelText(patterns, "dbtxNPatterns"), QStringLiteral("N = 4"));
    ASSERT_EQ(labelText(components, "dbtxNComponents"), QStringLiteral("N = 5"));

    // The patterns page searches first after this. Its recovery does not help the components page,
    // which has to notice the loss on its own connection.
    PostgresServer::shared().stop();
    PostgresServer::shared().start();

    EXPECT_NO_THROW(patterns.refreshPatternSearch());
    EXPECT_EQ(labelText(patterns, "dbtxNPatterns"), QStringLiteral("N = 4"));
    // The rows are compared besides the count, because a right label could stand above a grid of
    // empty cells.
    EXPECT_EQ(gridColumn(patterns, "dbgridPatterns", 0), (QStringList{"1", "2", "3", "4"}));
    EXPECT_NO_THROW(components.refreshComponentSearch());
    EXPECT_EQ(labelText(components, "dbtxNComponents"), QStringLiteral("N = 5"));
    EXPECT_EQ(gridColumn(components, "dbgridComponents", 0), (QStringList{"1", "2", "3", "4", "5"}));

    QTemporaryDir config;
    db.writeAliasFile(config.path(), QStringLiteral("T"));
    // A second restart, so the tool too runs against a server that has just come up.
    PostgresServer::shared().stop();
    PostgresServer::shared().start();
    for (const char* command : {"search-patterns", "search-components"}) {
        const auto run = velmora::test::runTool(QStringLiteral(VELMORA_TOOL), config.path(), {"--alias", "T", command});
        EXPECT_EQ(run.exitCode, 0) << command << ": " << run.errors.toStdString();
        // With no output, value(-1) gives an empty string and the comparison fails without an
        // index out of range. The std::string makes == compare characters and not pointers.
        EXPECT_EQ(run.lines.value(run.lines.size() - 1), command == std::string("search-patterns") ? "count\t4" : "count\t5")
            << command;
    }
}

class SearchDuringImport : public ::testing::TestWithParam<Engine> {};

TEST_P(SearchDuringImport, TheToolsRowsAndCountComeFromOneSnapshot)
{
    // The tool prints the rows, then the count from a statement of its own: with an import
    // storing rows between the two, they disagreed.
    TestCatalog db(GetParam());
    QTemporaryDir dir;
    db.writeAliasFile(dir.path(), QStringLiteral("T"));
    // Has to be large enough for the import to outlast several searches, or the check on
    // duringImport at the end fails.
    constexpr int total = 30000;
    const struct {
        const char* import;
        const char* search;
        bool (*write)(const QString&, int);
    } cases[] = {
        {"import-patterns", "search-patterns", velmora::test::writeSmallPatterns},
        {"import-components", "search-components", velmora::test::writeSmallComponents},
    };
    // The tool imports only a pair of files that exist.
    const QString library = dir.filePath(QStringLiteral("many.lib"));
    {
        // An empty file is enough here; the block closes it before the import starts.
        QFile file(library);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    for (const auto& c : cases) {
        const QString exportPath = dir.filePath(QLatin1String(c.import) + QStringLiteral(".asc"));
        ASSERT_TRUE(c.write(exportPath, total));
        // Declared inside the loop, so a failed assertion that leaves the test destroys it, and
        // QProcess kills a process that is still running.
        QProcess import;
        import.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        import.setStandardOutputFile(QProcess::nullDevice());
        velmora::test::startTool(import, QStringLiteral(VELMORA_TOOL), dir.path(),
                                 {"--alias", "T", c.import, exportPath, library});
        ASSERT_TRUE(import.waitForStarted());

        std::set<qsizetype> duringImport;  // row counts seen while the import was storing
        int searches = 0;
        // No event loop runs here, so the state changes only when QProcess is given a chance to
        // look: waitForFinished(0) at the end of each turn does that without waiting. Without it
        // the loop might not see the import end.
        while (import.state() != QProcess::NotRunning) {
            const auto run = velmora::test::runTool(QStringLiteral(VELMORA_TOOL), dir.path(), {"--alias", "T", c.search});
            ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
            ASSERT_GE(run.lines.size(), 2);
            // A search that prints 12002 lines has listed 12000 rows, and its last line must then
            // say count 12000.
            const qsizetype printed = run.lines.size() - 2;  // less the header and the count line
            EXPECT_EQ(run.lines.back(), QStringLiteral("count\t%1").arg(printed)) << c.search << " during the import";
            // Zero and the full total are left out, because they can also be seen before the
            // import has stored anything or after it has stored everything. The set keeps distinct
            // counts, so two entries mean that the searches saw the import progress.
            if (printed > 0 && printed < total)
                duringImport.insert(printed);
            ++searches;
            import.waitForFinished(0);
        }
        ASSERT_EQ(import.exitCode(), 0);
        // Without searches that met the import the test would say nothing.
        EXPECT_GE(duringImport.size(), 2u) << c.search << ": " << searches << " searches, too few during the import";
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, SearchDuringImport, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         velmora::test::engineName<::testing::TestParamInfo<Engine>>);

} // namespace
