/*
 * Imports the sample patterns into a test catalog, runs the velmora-catalog tool against it and
 * checks the exit code, the printed lines and the error text. The fixture fills the catalog and
 * writes an alias file before each test; the tool finds the catalog through that file, so what it
 * prints comes from the imported rows. Successful searches are checked for columns, filters, order
 * and count, refused ones for exit code 2. Each test runs once on SQLite and once on PostgreSQL.
 */
#include "catalog/Catalog.h"
#include "import/PatternImport.h"
#include "tests/support/TestCatalog.h"
#include "tests/support/ToolRun.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::TestCatalog;

namespace {

const QString samples = QStringLiteral(VELMORA_SAMPLES_DIR);
// The tests pick columns by their place in this line, counted from 0: 5 is PatternName and 7 is
// PitchInches. A column added or moved here shifts those indexes too.
const QString header =
    QStringLiteral("VelmoraHint\tVelmoraName\tFileName\tHash\tPads\tPatternName\tPatternType\tPitchInches\tUID");

// velmora-catalog search-patterns on the sample patterns, through an alias naming the catalog.
class SearchPatternsCommand : public ::testing::TestWithParam<Engine> {
protected:
    TestCatalog db{GetParam()};
    QTemporaryDir config;
    // The import is given this path as the library's name, and the FileName column has to show the
    // same text again.
    QString library = samples + QStringLiteral("/patterns/general.lib");

    void SetUp() override
    {
        ReadASCIIPatterns(db.catalog(), samples + QStringLiteral("/patterns/general.asc"), library);
        // The alias has to be the T that run() passes, and the file has to lie in the folder that
        // run() hands to the tool.
        db.writeAliasFile(config.path(), QStringLiteral("T"));
    }

    using Run = velmora::test::ToolRun;

    // Puts the alias before the command name and `args` after it, so run({}) is a search without
    // filters. Other commands can't go through here.
    Run run(const QStringList& args)
    {
        return velmora::test::runTool(QStringLiteral(VELMORA_TOOL), config.path(),
                                      QStringList{"--alias", "T", "search-patterns"} + args);
    }

    // The names of the listed patterns, in the printed order, after the header and before the count.
    static QStringList names(const Run& r)
    {
        QStringList result;
        for (qsizetype i = 1; i + 1 < r.lines.size(); ++i)
            result << r.lines[i].split(QLatin1Char('\t')).value(5);
        return result;
    }
};

} // namespace

TEST_P(SearchPatternsCommand, PrintsHeaderRowsAndCount)
{
    const Run all = run({});
    ASSERT_EQ(all.exitCode, 0) << all.errors.toStdString();
    ASSERT_GE(all.lines.size(), 3);
    EXPECT_EQ(all.lines.front(), header);
    // Without --order the rows come as they do with --order UID.
    EXPECT_EQ(names(all), (QStringList{"SOT23", "SO8", "DIP8", "TESTPOINT"}));
    EXPECT_EQ(all.lines.back(), QStringLiteral("count\t4"));
    const QStringList first = all.lines[1].split(QLatin1Char('\t'));
    ASSERT_EQ(first.size(), 9);
    EXPECT_EQ(first[1], QStringLiteral("General"));
    EXPECT_EQ(first[2], library);
    EXPECT_EQ(first[6], QStringLiteral("S"));
    EXPECT_EQ(first[8], QStringLiteral("1"));
}

TEST_P(SearchPatternsCommand, OptionsAreThePagesFilters)
{
    // A sort key can be given as a number or a word: 1 and name give one order, 2 and pads
    // another. SO8 and DIP8 both have 8 pads, so the order by pads also fixes how a tie comes out.
    // The name with an apostrophe has to reach the query as plain text: it finds nothing, prints
    // count 0 and still exits with 0.
    const struct {
        QStringList args;
        QStringList names;
    } cases[] = {
        {{"--name", "so"}, {"SOT23", "SO8"}},
        {{"--type", "th"}, {"DIP8"}},
        {{"--type", "smd", "--order", "1"}, {"SO8", "SOT23", "TESTPOINT"}},
        {{"--pads", "8"}, {"SO8", "DIP8"}},
        {{"--min-pitch", "0.05"}, {"SO8", "DIP8"}},
        {{"--order", "2"}, {"TESTPOINT", "SOT23", "SO8", "DIP8"}},
        {{"--type", "smd", "--order", "name"}, {"SO8", "SOT23", "TESTPOINT"}},
        {{"--order", "pads"}, {"TESTPOINT", "SOT23", "SO8", "DIP8"}},
        {{"--order", "UID"}, {"SOT23", "SO8", "DIP8", "TESTPOINT"}},
        {{"--name", "it's"}, {}},
    };
    for (const auto& c : cases) {
        const Run r = run(c.args);
        ASSERT_EQ(r.exitCode, 0) << c.args.join(' ').toStdString() << ": " << r.errors.toStdString();
        EXPECT_EQ(names(r), c.names) << c.args.join(' ').toStdString();
        EXPECT_EQ(r.lines.back(), QStringLiteral("count\t%1").arg(c.names.size())) << c.args.join(' ').toStdString();
    }
}

TEST_P(SearchPatternsCommand, BadOptionsAreUsageErrors)
{
    // The pitches 1e308 and 1000 are finite numbers and are refused as well, so the option has an
    // upper limit besides having to be a number. --name stands here without its value.
    for (const QStringList& args :
         {QStringList{"--order", "6"}, QStringList{"--order", "size"}, QStringList{"--order", "-1"}, QStringList{"--type", "x"}, QStringList{"--pads", "many"},
          QStringList{"--min-pitch", "inf"}, QStringList{"--min-pitch", "1e308"}, QStringList{"--min-pitch", "nan"},
          QStringList{"--min-pitch", "1000"}, QStringList{"--name"}, QStringList{"--colour", "red"}}) {
        const Run r = run(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        // A refused call prints nothing on the output, not even the header, so a script can't take
        // it for an empty result.
        EXPECT_TRUE(r.lines.isEmpty()) << args.join(' ').toStdString();
        EXPECT_TRUE(r.errors.contains(QStringLiteral("search-patterns"))) << r.errors.toStdString();
    }
}

// The pitch as the page shows it, with three decimals; json keeps the stored value whole.
// --help prints the command's options.
TEST_P(SearchPatternsCommand, PitchHasThePagesDecimalsExceptInJsonAndHelpTellsTheOptions)
{
    const Run tsv = run({"--name", "sot"});
    ASSERT_EQ(tsv.exitCode, 0) << tsv.errors.toStdString();
    // The header, the one row of SOT23 and the count.
    ASSERT_EQ(tsv.lines.size(), 3);
    const QString stored = db.rows(QStringLiteral("select PitchInches from Patterns where PatternName = 'SOT23'"));
    // A value such as 0.125 takes five characters and would look the same rounded or copied, so
    // the check below needs a stored value of another length.
    ASSERT_NE(stored.size(), 5) << "the sample's pitch has more than three decimals: " << stored.toStdString();
    EXPECT_EQ(tsv.lines[1].split(QLatin1Char('\t')).value(7), QString::number(stored.toDouble(), 'f', 3));
    const Run json = run({"--name", "sot", "--format", "json"});
    ASSERT_EQ(json.exitCode, 0) << json.errors.toStdString();
    // Either spacing after the colon is accepted.
    EXPECT_TRUE(json.lines.join(QLatin1Char('\n')).contains(QStringLiteral("\"PitchInches\": ") + stored) ||
                json.lines.join(QLatin1Char('\n')).contains(QStringLiteral("\"PitchInches\":") + stored))
        << json.lines.join(QLatin1Char('\n')).toStdString() << " holds not " << stored.toStdString();

    for (const char* command : {"search-patterns", "search-components"}) {
        const Run help = velmora::test::runTool(QStringLiteral(VELMORA_TOOL), config.path(),
                                                {"--alias", "T", QLatin1String(command), "--help"});
        EXPECT_EQ(help.exitCode, 0) << command << ": " << help.errors.toStdString();
        ASSERT_FALSE(help.lines.isEmpty()) << command;
        EXPECT_TRUE(help.lines.front().startsWith(QStringLiteral("usage: velmora-catalog [--alias NAME] ") + QLatin1String(command)))
            << help.lines.front().toStdString();
        EXPECT_TRUE(help.lines.join(QLatin1Char('\n')).contains(QStringLiteral("--order KEY       hash, name"))) << command;
    }
}

// Every usage error of every command starts with the program's name.
TEST_P(SearchPatternsCommand, EveryUsageErrorNamesTheProgramFirst)
{
    // The key pads is good for search-patterns but refused by search-components, so each command
    // checks its own list of keys. The other calls have a bad value, an unknown option, an
    // argument too many or none at all.
    for (const QStringList& args :
         {QStringList{"libraries", "--kind", "x"}, QStringList{"import-dir", "--bogus"}, QStringList{"check", "extra"},
          QStringList{"forget-library", "x"}, QStringList{"search-patterns", "--format", "x"},
          QStringList{"search-components", "--order", "pads"}, QStringList{"import-patterns"}}) {
        const Run r = velmora::test::runTool(QStringLiteral(VELMORA_TOOL), config.path(), QStringList{"--alias", "T"} + args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.errors.startsWith(QStringLiteral("velmora-catalog"))) << r.errors.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, SearchPatternsCommand, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         velmora::test::engineName<::testing::TestParamInfo<Engine>>);
