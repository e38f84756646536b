/*
 * Runs the catalog tool's search-components command as a separate program against a catalog filled
 * from sample files, and checks exit code, output lines and error text. The fixture creates a
 * catalog for the engine under test, imports patterns and components, and writes an alias file;
 * each test then starts the tool through that alias. The expected UIDs, hashes and row orders are
 * those of the sample data, so a change to the samples or to the import order can alter them.
 */
#include "catalog/Catalog.h"
#include "import/ComponentImport.h"
#include "import/PatternImport.h"
#include "tests/support/TestCatalog.h"
#include "tests/support/ToolRun.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::TestCatalog;

namespace {

const QString samples = QStringLiteral(VELMORA_SAMPLES_DIR);
// Columns are joined by tabs in this exact order; the expected rows below follow it, with two tabs
// in a row marking an empty value.
const QString header = QStringLiteral(
    "ComponentName\tDataSheetUID\tFileName\tHash\tHint\tLibraryName\tLibraryUID\tManufacturerUID\tPatternType\t"
    "PatternUID\tPitchInches\tUID\tXPatternName\tManufacturerName\tDataSheetFileName");

// velmora-catalog search-components on the samples, through an alias naming the catalog.
class SearchComponentsCommand : public ::testing::TestWithParam<Engine> {
protected:
    TestCatalog db{GetParam()};
    QTemporaryDir config;
    // Serves both as the library argument of the import and as the FileName expected in each row,
    // so the two must stay the same string.
    QString library = samples + QStringLiteral("/components/analog.eli");

    // Both imports and the alias file must be finished before a test calls run(), because the tool
    // reads the catalog from its own process. The alias name T has to match the one run() passes.
    void SetUp() override
    {
        ReadASCIIPatterns(db.catalog(), samples + QStringLiteral("/patterns/general.asc"),
                          samples + QStringLiteral("/patterns/general.lib"));
        ReadASCIIComponents(db.catalog(), samples + QStringLiteral("/components/analog.asc"), library);
        db.writeAliasFile(config.path(), QStringLiteral("T"));
    }

    using Run = velmora::test::ToolRun;

    Run run(const QStringList& args)
    {
        return velmora::test::runTool(QStringLiteral(VELMORA_TOOL), config.path(),
                                      QStringList{"--alias", "T", "search-components"} + args);
    }

    QString row(const char* name, const QString& rest) { return QLatin1String(name) + u'\t' + rest; }
};

TEST_P(SearchComponentsCommand, PrintsTheRowsWithTheirDetailsAndTheCount)
{
    const Run all = run({});
    ASSERT_EQ(all.exitCode, 0) << all.errors.toStdString();
    // Seven lines are the header, five components and the closing count.
    ASSERT_EQ(all.lines.size(), 7) << all.lines.join(u'\n').toStdString();
    EXPECT_EQ(all.lines[0], header);
    EXPECT_EQ(all.lines[1], QStringLiteral("LM358\t1\t%1\t370235\top-amps and comparators\tAnalog\t1\t1\tS\t2\t0.05\t1\t"
                                           "SO8\tTexas Instruments\tdatasheets/lm358.pdf")
                                .arg(library));
    // A component can have a pattern whose details are incomplete: pattern UID 5 and its name
    // SOT23-5 are printed, while type and pitch stay empty.
    EXPECT_EQ(all.lines[3], QStringLiteral("MCP6001\t\t%1\t158499\top-amps and comparators\tAnalog\t1\t2\t\t5\t\t3\t"
                                           "SOT23-5\tMicrochip\t")
                                .arg(library));
    // TP has no pattern, manufacturer or data sheet, yet it must still be listed, with those
    // columns empty.
    EXPECT_EQ(all.lines[5], QStringLiteral("TP\t\t%1\t1980\top-amps and comparators\tAnalog\t1\t\t\t\t\t5\t\t\t").arg(library));
    EXPECT_EQ(all.lines[6], QStringLiteral("count\t5"));
}

TEST_P(SearchComponentsCommand, OptionsAreTheFiltersOfThePage)
{
    // Reduces the output to the first column of each row plus the whole count line. The loop skips
    // the header and stops before the last line; empty output yields one empty string, which
    // matches no expected list.
    auto names = [](const Run& r) {
        QStringList result;
        for (qsizetype i = 1; i + 1 < r.lines.size(); ++i)
            result << r.lines[i].section(u'\t', 0, 0);
        return result + QStringList{r.lines.isEmpty() ? QString() : r.lines.back()};
    };
    // Type and minimum pitch drop only rows known not to fit: 0.06 removes LM358 at 0.05, but even
    // 999.999 keeps the three components without a pitch. Names match regardless of case and both
    // parts must be found, so "c" given twice finds nothing, as MCP6001 has a single C. A library
    // or pattern may be given by UID or by name, and the quote in O'NO must not break the query.
    // Order 0 equals hash, where TP with 1980 comes first, and order 1 equals name.
    const struct {
        QStringList args;
        QStringList expected;
    } cases[] = {
        {{"--type", "th"}, {"LM358N", "MCP6001", "74HC00", "TP", "count\t4"}},
        {{"--min-pitch", "0.06"}, {"LM358N", "MCP6001", "74HC00", "TP", "count\t4"}},
        {{"--name2", "lm"}, {"LM358", "LM358N", "count\t2"}},
        {{"--name1", "m", "--name2", "8"}, {"LM358", "LM358N", "count\t2"}},
        {{"--name1", "c", "--name2", "c"}, {"count\t0"}},
        {{"--library", "1"}, {"LM358", "LM358N", "MCP6001", "74HC00", "TP", "count\t5"}},
        {{"--library", "0"}, {"count\t0"}},
        {{"--pattern", "SO8"}, {"LM358", "count\t1"}},
        {{"--pattern", "2"}, {"LM358", "count\t1"}},
        {{"--pattern", "SOT23-5"}, {"MCP6001", "count\t1"}},
        {{"--pattern", "O'NO"}, {"count\t0"}},
        {{"--library", library}, {"LM358", "LM358N", "MCP6001", "74HC00", "TP", "count\t5"}},
        {{"--min-pitch", "999.999"}, {"MCP6001", "74HC00", "TP", "count\t3"}},
        {{"--order", "0"}, {"TP", "74HC00", "MCP6001", "LM358", "LM358N", "count\t5"}},
        {{"--order", "1"}, {"74HC00", "LM358", "LM358N", "MCP6001", "TP", "count\t5"}},
        {{"--order", "hash"}, {"TP", "74HC00", "MCP6001", "LM358", "LM358N", "count\t5"}},
        {{"--order", "name"}, {"74HC00", "LM358", "LM358N", "MCP6001", "TP", "count\t5"}},
    };
    for (const auto& c : cases) {
        const Run r = run(c.args);
        EXPECT_EQ(r.exitCode, 0) << c.args.join(u' ').toStdString() << ": " << r.errors.toStdString();
        EXPECT_EQ(names(r), c.expected) << c.args.join(u' ').toStdString();
    }
}

TEST_P(SearchComponentsCommand, ABadOptionIsAUsageError)
{
    // Covers unknown choices, a decimal comma, non-finite, negative and too large pitches, a
    // missing value and an unknown option. The limit lies just above the accepted 999.999, since
    // 1000 is refused.
    for (const QStringList& args :
         {QStringList{"--order", "3"}, QStringList{"--order", "pads"}, QStringList{"--type", "x"}, QStringList{"--min-pitch", "0,05"},
          QStringList{"--min-pitch", "inf"}, QStringList{"--min-pitch", "1e308"}, QStringList{"--min-pitch", "nan"},
          QStringList{"--min-pitch", "-0.5"}, QStringList{"--min-pitch", "1000"}, QStringList{"--name1"},
          QStringList{"--what", "1"}}) {
        const Run r = run(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(u' ').toStdString();
        EXPECT_TRUE(r.errors.contains(QStringLiteral("usage: velmora-catalog"))) << r.errors.toStdString();
    }
}

// A well-formed request for an absent library exits with 1, unlike the 2 of a usage error, and
// leaves no output lines, not even the header. Library UID 0, by contrast, succeeds with a count
// of 0.
TEST_P(SearchComponentsCommand, ALibraryFileTheCatalogDoesNotHoldIsAnError)
{
    const QString other = samples + QStringLiteral("/components/other.eli");
    const Run r = run({"--library", other});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.lines.isEmpty()) << r.lines.join(u'\n').toStdString();
    EXPECT_TRUE(r.errors.contains(QStringLiteral("no component library \"%1\"").arg(other))) << r.errors.toStdString();
}

// Every test runs once per engine, so both must give identical rows, order and messages.
INSTANTIATE_TEST_SUITE_P(Engines, SearchComponentsCommand, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         velmora::test::engineName<::testing::TestParamInfo<Engine>>);

} // namespace
