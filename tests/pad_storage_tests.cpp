/*
 * Checks that pad geometry survives the way from an export's text through the import into the
 * catalog and back out, through storedPads or through the tool's printed rows. Most storage tests
 * build an export from text helpers, write it to a temporary directory, import it with
 * ReadASCIIPatterns and compare what is stored with the geometry they started from; they run once
 * for each database engine. The PadForm tests need no catalog: they exercise the number parser,
 * the pad parser and the encoded form directly. Lengths are held as whole nanometres, so the
 * comparisons are exact and need no tolerance.
 */
#include "catalog/CatalogCheck.h"
#include "catalog/CatalogError.h"
#include "catalog/ForgetLibrary.h"
#include "catalog/ImportRecord.h"
#include "catalog/PadGeometry.h"
#include "catalog/Statements.h"
#include "catalog/StoredPads.h"
#include "import/ImportSummary.h"
#include "import/PatternImport.h"
#include "tests/support/PostgresServer.h"
#include "tests/support/TestCatalog.h"
#include "tests/support/ToolRun.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

using namespace velmora;
using velmora::test::TestCatalog;

namespace {

const QString samples = QStringLiteral(VELMORA_SAMPLES_DIR);

// One millimetre is 1,000,000 nm, so mm(-1.905) gives -1905000. Rounding matters because most
// decimal fractions have no exact binary form: a product just below a whole number would lose a
// nanometre if it were cut off.
Nanometres mm(double millimetres) { return Nanometres(std::llround(millimetres * 1e6)); }

// Takes position and size in millimetres, in the order number, x, y, shape, width, height, so that
// a test's expectation reads like the pad line it stands for.
Pad pad(const char* number, double x, double y, const char* shape, double width, double height)
{
    return Pad{QString::fromLatin1(number), mm(x), mm(y), QString::fromLatin1(shape), mm(width), mm(height)};
}

// The pads as "number x y shape width height" lines, as the tool prints them.
QString padLines(const PadGeometry& geometry)
{
    // The drill is not part of this text, so two geometries that differ only in their drill give
    // equal lines. No pads give an empty string.
    QStringList lines;
    for (const Pad& p : geometry.pads)
        lines << QStringList{p.number,          millimetreText(p.x),     millimetreText(p.y),
                             p.shape,           millimetreText(p.width), millimetreText(p.height)}
                     .join(QLatin1Char(' '));
    return lines.join(QLatin1Char('\n'));
}

// A pattern of `count` pads as a real export writes them: rows of equal steps with
// numbers that count up, broken by ball names, odd positions and several styles.
PadGeometry generatedPads(int count, unsigned seed)
{
    // The standard fixes the sequence this generator gives for a seed, so a failing pattern can be
    // made again from its count and seed. Adding, removing or reordering a draw below changes
    // every pad after it.
    std::mt19937 random(seed);
    const char* const shapes[] = {"rect", "round", "oval", "roundrect", "trapezoid", "custom", "circle"};
    PadGeometry geometry;
    // Odd seeds get a drill and even ones none. With the count as seed, the patterns of 3 and 17
    // pads have one and those of 2, 48, 256 and 1000 do not.
    geometry.drill = seed % 2 ? mm(0.8) : 0;
    // The draw is unsigned; it is turned into a length before the minus sign is applied, since
    // negating it first would wrap round to a huge positive number.
    Nanometres x = -mm(random() % 50), y = mm(1.27);
    // The step is a whole number of micrometres between 0.5 and 3.499 mm and stays the same for
    // the whole pattern, which is what makes its rows regular.
    const Nanometres step = mm(0.5) + Nanometres(random() % 3000) * 1000;
    for (int i = 1; i <= count; ++i) {
        Pad p;
        // About one number in nine becomes a ball name such as A5, which interrupts the run of
        // numbers that count up by one.
        p.number = random() % 9 == 0 ? QStringLiteral("A%1").arg(i) : QString::number(i);
        // x and y live outside the loop, so after a jump the following pads go on in equal steps
        // from the new place, on the new y, until the next jump.
        if (random() % 7 == 0) {
            // Off the row: a position with every decimal a nanometre keeps.
            x = Nanometres(random() % 200000000) - 100000000;
            // Cast before the minus sign for the same reason as the starting x: the remainder is
            // unsigned. The result lies between -9.999998 mm and 0.
            y = -Nanometres(random() % 9999999);
        } else {
            x += step;
        }
        p.x = x;
        p.y = y;
        // Two draws in three keep style 0, so equal styles come in runs; the third picks one of
        // the seven, which may be style 0 again.
        const int style = int(random() % 3 == 0 ? random() % 7 : 0);
        p.shape = QString::fromLatin1(shapes[style]);
        // Each style has a width of its own, one micrometre apart: style 0 is 0.6 mm wide and
        // style 5 is 0.605 mm. A mix-up of two styles therefore shows in the size as well as in
        // the shape.
        p.width = mm(0.6) + 1000 * Nanometres(style);
        // Styles 1 and 6 are "round" and "circle"; their height equals their width so that
        // patternElement writes them with a single size. The others are 0.7 to 1.1 mm high, in
        // steps of 0.1 mm.
        p.height = style == 1 || style == 6 ? p.width : mm(0.7) + Nanometres(random() % 5) * 100000;
        geometry.pads.push_back(p);
    }
    return geometry;
}

// One pattern element of an export holding `geometry`, the drill as its hole.
QByteArray patternElement(const QString& name, const PadGeometry& geometry)
{
    // The pattern takes one line for its name, one more for the hole if there is a drill, then one
    // line a pad. Tests that expect a line number in a warning depend on this layout or write the
    // same one by hand.
    QByteArray text = "    (Pattern \"" + name.toLatin1() + "\"\n";
    if (geometry.drill)
        text += "      (PadHole " + millimetreText(geometry.drill).toLatin1() + ")\n";
    for (const Pad& p : geometry.pads) {
        // A round pad of equal sides is written with one number, as in "round 1.6", and must come
        // back with both width and height 1.6. A square "rect" still gets both, as in "rect 1x1".
        const QString size = p.width == p.height && (p.shape == QLatin1String("round") || p.shape == QLatin1String("circle"))
                                 ? millimetreText(p.width)
                                 : millimetreText(p.width) + QLatin1Char('x') + millimetreText(p.height);
        text += QStringLiteral("      (Pad %1 (Position %2 %3) (PadStyle \"%4 %5\"))\n")
                    .arg(p.number, millimetreText(p.x), millimetreText(p.y), p.shape, size)
                    .toLatin1();
    }
    // The closing line is exactly six bytes: four spaces, the parenthesis and the newline. The
    // pitch test chops those six to add a section inside the pattern, so a change here must be
    // made there too.
    return text + "    )\n";
}

QByteArray exportOf(const QByteArray& patterns)
{
    return "(AsciiLibrary \"pattern\"\n  (Name \"Pads\")\n  (Patterns\n" + patterns + "  )\n)\n";
}

// GoogleTest builds a new fixture for each test and engine, so a test starts with its own
// TestCatalog and directory, and several queries below can do without a condition on the library.
class PadStorage : public ::testing::TestWithParam<Engine> {
protected:
    TestCatalog db{GetParam()};
    QTemporaryDir dir;

    // The path is the same at each call, so a second export replaces the first; import one before
    // writing the next. The file is flushed and closed when the local QFile goes out of scope,
    // before the caller can pass the path on.
    QString writeExport(const QByteArray& bytes)
    {
        const QString path = dir.filePath(QStringLiteral("pads.asc"));
        QFile file(path);
        // An ASSERT cannot stand here, because it returns no value and this method returns a path.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }
    // The aggregate gives one row however many patterns bear the name, and picks the highest UID.
    // The name goes into the statement as it is, so it must not contain a quote.
    int uidOf(const QString& name)
    {
        return db.rows(QStringLiteral("select max(UID) from Patterns where PatternName = '%1'").arg(name)).toInt();
    }
    // A pattern without stored pads is recorded as a failure under its name, and the test goes on
    // with an empty geometry instead of reading an empty optional.
    PadGeometry padsOf(const QString& name)
    {
        const std::optional<PadGeometry> pads = storedPads(db.catalog(), uidOf(name));
        EXPECT_TRUE(pads.has_value()) << name.toStdString();
        return pads.value_or(PadGeometry{});
    }
};

TEST_P(PadStorage, TheSamplesPadsAreStoredAsTheirLinesGiveThem)
{
    ReadASCIIPatterns(db.catalog(), samples + QStringLiteral("/patterns/general.asc"), QStringLiteral("/libs/general.lib"));
    PadGeometry so8;
    // The element type of the list is deduced from its first entry, which is why only that one
    // spells out std::tuple; the others are plain braces converted to it.
    for (const auto& [number, x, y] : {std::tuple{"1", -2.7, -1.905}, {"2", -2.7, -0.635}, {"3", -2.7, 0.635},
                                       {"4", -2.7, 1.905}, {"5", 2.7, 1.905}, {"6", 2.7, 0.635},
                                       {"7", 2.7, -0.635}, {"8", 2.7, -1.905}})
        so8.pads.push_back(pad(number, x, y, "rect", 1.5, 0.6));
    EXPECT_EQ(padsOf(QStringLiteral("SO8")), so8);

    const PadGeometry dip8 = padsOf(QStringLiteral("DIP8"));
    EXPECT_EQ(dip8.drill, mm(0.8));
    // Stops the test here on a wrong size, since the lines below index the pads directly.
    ASSERT_EQ(dip8.pads.size(), 8u);
    EXPECT_EQ(dip8.pads[0], pad("1", -3.81, -3.81, "round", 1.6, 1.6));
    EXPECT_EQ(dip8.pads[4], pad("5", 3.81, 3.81, "round", 1.6, 1.6));

    EXPECT_EQ(padLines(padsOf(QStringLiteral("TESTPOINT"))), QStringLiteral("1 0 0 round 1 1"));
    EXPECT_EQ(padLines(padsOf(QStringLiteral("SOT23"))),
              QStringLiteral("1 -0.95 -1.1 rect 0.6 0.7\n2 0.95 -1.1 rect 0.6 0.7\n3 0 1.1 rect 0.6 0.7"));
}

// From 2 to 1,000 pads a pattern, every pad comes back as its line gave it.
TEST_P(PadStorage, EveryPadOfLargeAndSmallPatternsComesBackExactly)
{
    const int counts[] = {2, 3, 17, 48, 256, 1000};
    QByteArray patterns;
    std::vector<PadGeometry> written;
    for (const int count : counts) {
        // The count doubles as the seed, so each size has its own fixed mixture of pads. All six
        // patterns then go into one export and one import, which also shows that the pads of
        // neighbouring patterns are not mixed.
        written.push_back(generatedPads(count, unsigned(count)));
        patterns += patternElement(QStringLiteral("P%1").arg(count), written.back());
    }
    const ImportSummary summary =
        ReadASCIIPatterns(db.catalog(), writeExport(exportOf(patterns)), QStringLiteral("/libs/pads.lib"));
    ASSERT_EQ(summary.rowsStored, int(std::size(counts)));
    for (std::size_t i = 0; i < std::size(counts); ++i) {
        const QString name = QStringLiteral("P%1").arg(counts[i]);
        // The text comparison comes first because its failure message shows the pads in a readable
        // form; the geometries are compared as values as well, as the text leaves out the drill.
        EXPECT_EQ(padLines(padsOf(name)), padLines(written[i])) << counts[i] << " pads";
        EXPECT_EQ(padsOf(name), written[i]) << counts[i] << " pads";
        EXPECT_EQ(db.rows(QStringLiteral("select Pads from Patterns where PatternName = '%1'").arg(name)),
                  QString::number(counts[i]));
    }
}

// A pad line without a position or with a size that is no number keeps its pattern row and
// count as the import rules say; the drawing leaves that pad out.
TEST_P(PadStorage, BrokenPadLinesAreLeftOutOfTheDrawingOnly)
{
    const QByteArray pattern = "    (Pattern \"BROKEN\"\n"
                               "      (Pad 1 (Position -1 0) (PadStyle \"rect 1x0.5\"))\n"
                               "      (Pad 2 (PadStyle \"rect 1x0.5\"))\n"
                               "      (Pad 3 (Position 1 x) (PadStyle \"rect 1x0.5\"))\n"
                               "      (Pad 4 (Position 2 0) (PadStyle \"rect wide\"))\n"
                               "      (Pad 5 (Position 3 0) (PadStyle \"round\"))\n"
                               "      (Pad 6 (Position 4 0) (PadStyle \"rect 0x1\"))\n"
                               "      (Pad 7 (Position 5 0))\n"
                               "      (Pad 8 (Position 6 0) (PadStyle \"oval 1.2x0.8\"))\n"
                               "    )\n";
    const ImportSummary summary =
        ReadASCIIPatterns(db.catalog(), writeExport(exportOf(pattern)), QStringLiteral("/libs/broken.lib"));
    EXPECT_EQ(db.rows(QStringLiteral("select PatternName, Pads from Patterns")), QStringLiteral("BROKEN\t8"));
    EXPECT_EQ(padLines(padsOf(QStringLiteral("BROKEN"))),
              QStringLiteral("1 -1 0 rect 1 0.5\n8 6 0 oval 1.2 0.8"));
    EXPECT_TRUE(summary.readerWarning.contains(
        QStringLiteral("6 lines were read only in part; the first, line 6 (a pad without a position, a style or a size "
                       "that is a number is not drawn): (Pad 2 (PadStyle \"rect 1x0.5\"))")))
        << summary.readerWarning.toStdString();
}

// Each pad line the drawing leaves out is told by the import's reader warning, and kept in
// the record; a pad line it draws is not.
TEST_P(PadStorage, APadLeftOutOfTheDrawingIsToldByTheImport)
{
    const struct {
        const char* line;
        bool drawn;
    } cases[] = {
        {"(Pad 2 (PadStyle \"rect 1x0.5\"))", false},                    // no position
        {"(Pad 2 (Position 1) (PadStyle \"rect 1x0.5\"))", false},       // half a position
        {"(Pad 2 (Position 1 y) (PadStyle \"rect 1x0.5\"))", false},     // a coordinate no number
        {"(Pad 2 (Position 1 0) (PadStyle \"rect 1xwide\"))", false},    // a size no number
        {"(Pad 2 (Position 1 0) (PadStyle \"rect 1e3\"))", false},       // nor is this one
        {"(Pad 2 (Position 1 0) (PadStyle \"round\"))", false},          // no size
        {"(Pad 2 (Position 1 0) (PadStyle \"rect -1x1\"))", false},      // no size either
        {"(Pad 2 (Position 1 0))", false},                                // no style
        {"(Pad 2 (Position 1 0) (PadStyle \"round 1.6\"))", true},
        {"(Pad 2 x)", false},
        {"(Pad 2)", false},  // its number only: not drawn, but nothing of it lost
        {"(Pad B2 (Position -1.5 0.25) (PadStyle \"custom 1x0.5\"))", true},
    };
    // The cases share one library, so each import replaces the pattern of the case before it and
    // the unconditional queries in the loop find a single row.
    const QString library = QStringLiteral("/libs/one.lib");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const QByteArray pattern = QByteArray("    (Pattern \"ONE\"\n      (Pad 1 (Position 0 0) (PadStyle \"rect 1x1\"))\n      ")
                                   + c.line + "\n    )\n";
        const ImportSummary summary = ReadASCIIPatterns(db.catalog(), writeExport(exportOf(pattern)), library);
        EXPECT_EQ(db.rows(QStringLiteral("select PatternName, Pads from Patterns")), QStringLiteral("ONE\t2"));
        EXPECT_EQ(padsOf(QStringLiteral("ONE")).pads.size(), c.drawn ? 2u : 1u);
        // A line that holds nothing but its pad number is not drawn, yet no content of it is lost,
        // so the import is expected to stay silent about it.
        const bool toldOf = !c.drawn && std::string_view(c.line) != "(Pad 2)";
        const QString told = !toldOf ? QString()
                                     : QStringLiteral("the export \"%1\": 1 line was read only in part; the first, "
                                                      "line 6 (a pad without a position, a style or a size that is "
                                                      "a number is not drawn): %2")
                                           .arg(dir.filePath(QStringLiteral("pads.asc")), QLatin1String(c.line));
        EXPECT_EQ(summary.readerWarning, told);
        // A record without a message may hold null; coalesce turns that into the empty text, so
        // one comparison serves the silent cases and the told ones.
        EXPECT_EQ(db.rows(QStringLiteral("select coalesce(Message, '') from ImportRecords where Outcome = 'complete'")),
                  told);
    }
}

// The pads go with their pattern whichever way it is deleted: a second import, whose
// pattern may take the freed UID again, or the library forgotten.
TEST_P(PadStorage, PadsGoWithTheirPattern)
{
    PadGeometry two{0, {pad("1", 0, 0, "rect", 1, 1), pad("2", 2, 0, "rect", 1, 1)}};
    const QString path = writeExport(exportOf(patternElement(QStringLiteral("A"), two)));
    ReadASCIIPatterns(db.catalog(), path, QStringLiteral("/libs/a.lib"));
    const int first = uidOf(QStringLiteral("A"));
    // The second version differs from the first in drill, shape, size and number of pads, so pads
    // left over from the first import could not pass for it.
    PadGeometry three{mm(1.1), {pad("1", 0, 0, "round", 2, 2), pad("2", 0, 3, "round", 2, 2), pad("3", 0, 6, "round", 2, 2)}};
    ReadASCIIPatterns(db.catalog(), writeExport(exportOf(patternElement(QStringLiteral("A"), three))),
                      QStringLiteral("/libs/a.lib"));
    // This is what makes leftover pads harmful: a row kept under the old UID would belong, by its
    // key, to the new pattern.
    EXPECT_EQ(uidOf(QStringLiteral("A")), first) << "the freed UID is given again";
    EXPECT_EQ(padsOf(QStringLiteral("A")), three);
    // The table holds one row for a pattern, not one for a pad: three pads are stored here and the
    // count is 1.
    EXPECT_EQ(db.count(QStringLiteral("PatternPads")), 1);

    forgetLibrary(db.catalog(), QLatin1String(patternKind), QStringLiteral("/libs/a.lib"));
    EXPECT_EQ(db.count(QStringLiteral("PatternPads")), 0);
    // A forgotten pattern gives no geometry at all, which is distinct from a geometry with an
    // empty pad list.
    EXPECT_FALSE(storedPads(db.catalog(), first).has_value());
}

// A catalog of an earlier version gains the table as it opens; its patterns have no pads
// until their library is imported again.
TEST_P(PadStorage, ACatalogMadeBeforeThePadsGainsTheirTableOnOpening)
{
    ReadASCIIPatterns(db.catalog(), samples + QStringLiteral("/patterns/general.asc"), QStringLiteral("/libs/general.lib"));
    {
        // The block ends this connection before the catalog is opened again. The query is declared
        // after the connection, so it is destroyed first, as Qt requires of queries on a
        // connection that is being closed.
        auto old = db.connectAgain();
        QSqlQuery drop(old->database());
        // As an earlier version made it: without the table and what deletes its rows.
        const QStringList drops = GetParam() == Engine::SQLite
                                      ? QStringList{QStringLiteral("drop trigger PatternPads_PatternDeleted"),
                                                    QStringLiteral("drop table PatternPads")}
                                      : QStringList{QStringLiteral("drop table PatternPads cascade")};
        for (const QString& text : drops)
            ASSERT_TRUE(drop.exec(text)) << drop.lastError().text().toStdString();
    }
    // Taken before the reopening and compared after it: gaining the table must leave the pattern
    // rows as they were. The fixed order by UID makes the two texts comparable.
    const QString before = db.rows(QStringLiteral("select UID, LibraryUID, PatternName, Pads, Hash from Patterns order by UID"));
    auto reopened = db.connectAgain();
    EXPECT_TRUE(reopened->keepsPads());
    EXPECT_FALSE(storedPads(*reopened, 2).has_value());
    EXPECT_EQ(db.rows(QStringLiteral("select UID, LibraryUID, PatternName, Pads, Hash from Patterns order by UID")), before);
    // The deletion of an import reaches the table made later too.
    ReadASCIIPatterns(*reopened, samples + QStringLiteral("/patterns/general.asc"), QStringLiteral("/libs/general.lib"));
    // Two imports are needed. The first stores pads in the new table, and the second has to delete
    // them again with their patterns; rows left behind would spoil the count of 4, one for each
    // sample pattern.
    ReadASCIIPatterns(*reopened, samples + QStringLiteral("/patterns/general.asc"), QStringLiteral("/libs/general.lib"));
    EXPECT_EQ(db.count(QStringLiteral("PatternPads")), 4);
    EXPECT_EQ(storedPads(*reopened, uidOf(QStringLiteral("SO8")))->pads.size(), 8u);
}

// The check finds a pitch its pads contradict and a pattern without pads, and nothing on
// the samples (whose SOT23 has two pads of one side two pitches apart).
TEST_P(PadStorage, TheCheckFindsAPlantedPitchMismatchAndAPatternWithoutPads)
{
    // Runs the whole check but keeps only the two kinds that concern pads, so other findings, such
    // as those about libraries or files, cannot disturb the comparison.
    const auto geometryFindings = [&] {
        QStringList found;
        for (const Finding& f : checkCatalog(db.catalog()))
            if (f.kind == QLatin1String(finding::pitchMismatch) || f.kind == QLatin1String(finding::noPads))
                found << QStringList{f.kind, f.library, f.name, f.detail}.join(QLatin1Char('|'));
        return found;
    };
    const QString general = samples + QStringLiteral("/patterns/general.lib");
    ReadASCIIPatterns(db.catalog(), samples + QStringLiteral("/patterns/general.asc"), general);
    EXPECT_EQ(geometryFindings(), QStringList());

    // Neighbouring pads lie 1 mm apart, which contradicts the pitch of 1.27 mm added below, so
    // this pattern must be found.
    PadGeometry row{0, {pad("1", 0, 0, "rect", 0.5, 1), pad("2", 1, 0, "rect", 0.5, 1), pad("3", 2, 0, "rect", 0.5, 1)}};
    // Pads 1 and 3 lie 2.54 mm apart, twice 1.27 mm, and number 2 is absent. The distance fits two
    // steps of the pitch, so the check must not report this pattern.
    PadGeometry skipping{0, {pad("1", 0, 0, "rect", 0.5, 1), pad("3", 2.54, 0, "rect", 0.5, 1)}};
    // Ends with the parenthesis that closes the pattern, replacing the one that is chopped off
    // before this text is appended.
    const QByteArray pitch = "      (Categories\n        (CategoryTypeType \"Pitch\" \"Pitch 1.27mm\")\n      )\n    )\n";
    QByteArray patterns = patternElement(QStringLiteral("WRONG"), row);
    patterns.chop(6);
    patterns += pitch;
    patterns += patternElement(QStringLiteral("GAP"), skipping);
    patterns.chop(6);
    patterns += pitch;
    patterns += "    (Pattern \"EMPTY\"\n      (Origin 0 0)\n    )\n";
    const QString planted = QStringLiteral("/libs/planted.lib");
    ReadASCIIPatterns(db.catalog(), writeExport(exportOf(patterns)), planted);
    // WRONG gives one finding, for pads 1 and 2, although pads 2 and 3 are just as far apart. GAP
    // is absent, and the finding without pads comes before the pitch.
    EXPECT_EQ(geometryFindings(),
              QStringList({QStringLiteral("no-pads|%1|EMPTY|the pattern has no pad line").arg(planted),
                           QStringLiteral("pitch-mismatch|%1|WRONG|its pitch is 1.27 mm, but pads 1 and 2 lie 1 mm "
                                          "apart in one line")
                               .arg(planted)}));
}

// Without this the TEST_P bodies above would not be run at all; with it each runs once for SQLite
// and once for PostgreSQL, and engineName supplies the suffix that tells the two apart.
INSTANTIATE_TEST_SUITE_P(Engines, PadStorage, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         velmora::test::engineName<::testing::TestParamInfo<Engine>>);

// `pads` prints the rows of a pattern exactly, in every format.
TEST(PadsTool, PrintsEveryPadOfThePatternAsTheExportGivesIt)
{
    TestCatalog db(Engine::SQLite);
    QTemporaryDir config;
    ReadASCIIPatterns(db.catalog(), samples + QStringLiteral("/patterns/general.asc"), QStringLiteral("/libs/general.lib"));
    // The tool gets no connection from the test: it is given this directory and the alias T, and
    // finds the catalog through the file written here.
    db.writeAliasFile(config.path(), QStringLiteral("T"));
    const QString so8 = db.rows(QStringLiteral("select UID from Patterns where PatternName = 'SO8'"));
    const auto pads = [&](const QStringList& more) {
        return velmora::test::runTool(QStringLiteral(VELMORA_TOOL), config.path(),
                                      QStringList{"--alias", "T", "pads"} + more);
    };
    const velmora::test::ToolRun tsv = pads({so8});
    EXPECT_EQ(tsv.exitCode, 0) << tsv.errors.toStdString();
    EXPECT_EQ(tsv.lines, QStringList({"Number\tX\tY\tShape\tWidth\tHeight", "1\t-2.7\t-1.905\trect\t1.5\t0.6",
                                      "2\t-2.7\t-0.635\trect\t1.5\t0.6", "3\t-2.7\t0.635\trect\t1.5\t0.6",
                                      "4\t-2.7\t1.905\trect\t1.5\t0.6", "5\t2.7\t1.905\trect\t1.5\t0.6",
                                      "6\t2.7\t0.635\trect\t1.5\t0.6", "7\t2.7\t-0.635\trect\t1.5\t0.6",
                                      "8\t2.7\t-1.905\trect\t1.5\t0.6", "count\t8"}));
    // The options stand before the UID here and after it in the JSON call below, so both orders
    // are covered.
    const velmora::test::ToolRun csv = pads({"--format", "csv", db.rows(QStringLiteral("select UID from Patterns where PatternName = 'DIP8'"))});
    ASSERT_GE(csv.lines.size(), 2);
    EXPECT_EQ(csv.lines[1].trimmed(), QStringLiteral("1,-3.81,-3.81,round,1.6,1.6"));
    const velmora::test::ToolRun json = pads({so8, "--format", "json"});
    // Either spacing after the colon is accepted; what counts is that X is a JSON number, not a
    // quoted text.
    EXPECT_TRUE(json.lines.join(QString()).contains(QStringLiteral("\"X\": -2.7")) ||
                json.lines.join(QString()).contains(QStringLiteral("\"X\":-2.7")))
        << json.lines.join(QLatin1Char('\n')).toStdString();
    // What it cannot print it says, and exits 1; a line that names no UID is a usage error.
    EXPECT_EQ(pads({QStringLiteral("999")}).exitCode, 1);
    EXPECT_EQ(pads({QStringLiteral("SO8")}).exitCode, 2);
}

TEST(PadForm, NumbersAreKeptToTheNanometre)
{
    // Digits beyond the sixth decimal are rounded: 0.0000004 mm is 0.4 nm and gives 0, 0.0000005
    // mm is half a nanometre and gives 1, and 12.3456789 mm gives 12345679. Blanks around a number
    // are allowed, but a decimal comma, an exponent or a second point makes it no number.
    struct Case {
        const char* text;
        std::optional<Nanometres> value;
    } cases[] = {{"1.27", 1270000},       {"-0.635", -635000}, {"+2", 2000000},          {".5", 500000},
                 {"0.0000004", 0},        {"0.0000005", 1},    {"12.3456789", 12345679}, {"", std::nullopt},
                 {"-", std::nullopt},     {"1,27", std::nullopt}, {"1e3", std::nullopt}, {"1.2.3", std::nullopt},
                 {" 3.5 ", 3500000}};
    for (const Case& c : cases)
        EXPECT_EQ(parseMillimetres(c.text), c.value) << c.text;
    EXPECT_EQ(millimetreText(-1905000), QStringLiteral("-1.905"));
    EXPECT_EQ(millimetreText(1), QStringLiteral("0.000001"));
    // The whole part is 0 here and cannot carry the sign, so this catches a minus lost when the
    // number is split at the decimal point.
    EXPECT_EQ(millimetreText(-300000), QStringLiteral("-0.3"));
}

// Every layout of a pad element gives the same pad; one that lacks a part gives none.
TEST(PadForm, PadElementsOfEveryLayout)
{
    const Pad a1 = pad("A1", -1.5, 0.25, "oval", 1.2, 0.8);
    // The accepted layouts vary quotes, blanks, the order of the parts, a capital X and an element
    // in between. The rejected ones include a third coordinate and a style without quotes, which
    // are refused rather than read in part.
    struct Case {
        const char* element;
        std::optional<Pad> pad;
    } cases[] = {
        {"Pad A1 (Position -1.5 0.25) (PadStyle \"oval 1.2x0.8\")", a1},
        {"Pad \"A1\" (Position -1.5 0.25) (PadStyle \"oval 1.2x0.8\")", a1},
        {"Pad   A1  (Position  -1.5   0.25 )  (PadStyle  \"oval  1.2X0.8\" ) ", a1},
        {"Pad A1 (PadStyle \"oval 1.2x0.8\") (Position -1.5 0.25)", a1},
        {"Pad A1 (Position -1.5 0.25) (Layer 1) (PadStyle \"oval 1.2x0.8\")", a1},
        {"Pad 7 (Position 0 0) (PadStyle \"round 1.6\")", pad("7", 0, 0, "round", 1.6, 1.6)},
        {"Pad 1 (Position 1 2 3) (PadStyle \"rect 1x1\")", std::nullopt},
        {"Pad 1 (Position 1) (PadStyle \"rect 1x1\")", std::nullopt},
        {"Pad 1 (PadStyle \"rect 1x1\")", std::nullopt},
        {"Pad 1 (Position 1 2)", std::nullopt},
        {"Pad 1 (Position 1 2) (PadStyle \"rect\")", std::nullopt},
        {"Pad 1 (Position 1 2) (PadStyle \"rect 1xy\")", std::nullopt},
        {"Pad 1 (Position 1 2) (PadStyle \"rect -1x1\")", std::nullopt},
        {"Pad 1 (Position 1 2) (PadStyle rect 1x1)", std::nullopt},
        {"PadHole 0.8", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parsePadElement(c.element), c.pad) << c.element;
        // As an import reads it, after pads of another style and of the same.
        PadGeometryWriter writer;
        // The writer first gets a "rect" pad, then an oval of the same style as a1. The case that
        // follows thus either repeats the style before it or, as with "round 1.6", changes it.
        writer.addPad(pad("1", 0, 0, "rect", 1, 1));
        EXPECT_EQ(writer.addPadElement("Pad 2 (Position 0 0) (PadStyle \"oval 1.2x0.8\")"), true);
        EXPECT_EQ(writer.addPadElement(c.element), c.pad.has_value()) << c.element;
        // Decoding also runs for a refused element, which must leave the writer's bytes whole: a
        // half-written pad would make this throw.
        const PadGeometry read = decodePadGeometry(writer.take());
        if (c.pad) {
            EXPECT_EQ(read.pads.back(), *c.pad) << c.element;
        }
    }
}

// Regular rows take about a byte a pad; every cut or changed byte of a stored form is
// told as damage, never read past its end.
TEST(PadForm, TheStoredFormIsCompactAndDamageIsToldNeverRead)
{
    PadGeometry row{0, {}};
    // Numbers count up by one, x grows by 0.5 mm and all else stays equal. The 100 pads must fit
    // in fewer than 40 bytes, which is out of reach if each pad takes even one byte of its own.
    for (int i = 1; i <= 100; ++i)
        row.pads.push_back(pad(QByteArray::number(i).constData(), 0.5 * i, -1.1, "rect", 0.6, 0.7));
    const QByteArray stored = encodePadGeometry(row);
    EXPECT_LT(stored.size(), 40);
    EXPECT_EQ(decodePadGeometry(stored), row);

    const QByteArray sample = encodePadGeometry(generatedPads(40, 3));
    // Every shorter beginning has to be refused, the empty one (cut 0) included, so no prefix can
    // pass for a smaller pattern. The line after the loop asks the same of one surplus byte at the
    // end.
    for (qsizetype cut = 0; cut < sample.size(); ++cut)
        EXPECT_THROW(decodePadGeometry(sample.left(cut)), CatalogError) << cut;
    EXPECT_THROW(decodePadGeometry(sample + QByteArray(1, '\0')), CatalogError);
    for (qsizetype at = 0; at < sample.size(); ++at) {
        QByteArray changed = sample;
        changed[at] = char(0xff);
        // A changed byte may still give a readable form, for instance another number or size, so
        // both a result and a CatalogError are accepted. An exception of another type leaves this
        // block and fails the test.
        try {
            decodePadGeometry(changed);
        } catch (const CatalogError&) {
        }
    }
}

} // namespace
