/*
 * Checks the walk that pairs each library of a folder with an .asc export of the same base name
 * and hands the pairs to an importer. Two plain tests cover the path splitting and the pair check;
 * the rest run once per database engine with a catalog of their own. A test first builds its tree
 * with Folder, then constructs a Walk, which runs importDirectory at once and turns its hook calls
 * into events and box values. The test then compares these with the summary and with the rows in
 * the catalog.
 */
#include "app/DirectoryImport.h"
#include "catalog/CatalogError.h"
#include "import/ComponentImport.h"
#include "import/PatternImport.h"
#include "tests/support/TestCatalog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::TestCatalog;

namespace {

TEST(DirectoryPart, KeepsTheShapeOfTheRule)
{
    // The cut falls at the last slash, but slashes at the root are kept: "/general.lib" gives "/"
    // and "//general.lib" gives "//". A path without a slash gives an empty string, and "/libs/"
    // loses only its closing slash.
    const struct {
        const char* path;
        const char* directory;
    } cases[] = {
        {"/home/me/libs/general.lib", "/home/me/libs"},
        {"/general.lib", "/"},
        {"general.lib", ""},
        {"", ""},
        {"//general.lib", "//"},
        {"/libs/", "/libs"},
        {"relative/dir/x.lib", "relative/dir"},
        {"a/x.lib", "a"},
        {"/a b/it's.lib", "/a b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(directoryPart(QString::fromUtf8(c.path)), QString::fromUtf8(c.directory)) << c.path;
}

// A temporary tree that is deleted with the object, so its paths are good only while it lives.
class Folder {
public:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    // Creates the parent folders first, because QFile::open does not. Libraries can keep the
    // default "x": the text with the patterns or components stands in the exports.
    QString file(const QString& name, const QByteArray& bytes = "x") const
    {
        const QString p = path(name);
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return p;
    }
};

TEST(FilePairCheck, BothFilesMustExistAndNeitherBeAFolder)
{
    Folder f;
    const QString lib = f.file(QStringLiteral("a.lib"));
    const QString asc = f.file(QStringLiteral("a.asc"));
    // A folder named like an export: a check for mere existence would accept it, so the two folder
    // cases below prove that a file is asked for.
    QDir().mkpath(f.path(QStringLiteral("folder.asc")));
    const struct {
        const char* name;
        QString library, exportPath;
        bool enabled;
    } cases[] = {
        {"BothExist", lib, asc, true},
        {"LibraryMissing", f.path(QStringLiteral("none.lib")), asc, false},
        {"ExportMissing", lib, f.path(QStringLiteral("none.asc")), false},
        {"ExportIsAFolder", lib, f.path(QStringLiteral("folder.asc")), false},
        {"LibraryIsAFolder", f.path(QStringLiteral("folder.asc")), asc, false},
        {"EmptyBoxes", QString(), QString(), false},
        {"BlanksAroundAreNoPartOfTheName", lib + QLatin1Char(' '), asc, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(filePairExists(c.library, c.exportPath), c.enabled) << c.name;
}

// Importing this adds one row to Patterns, so tests can count rows to count successful imports.
const QByteArray patternExport = "(L\n (Name \"N\")\n (P\n  (Pattern \"A\"\n  )\n )\n)\n";
// The component's name comes from its Part entry: C1 is what the catalog then holds as
// ComponentName.
const QByteArray componentExport = "(L\n (C\n  (Component\n   (Part \"C1\")\n  )\n )\n)\n";

// Runs a walk and writes down what it does, as the window's boxes would see it.
struct Walk {
    // In call order, with file names alone so that the temporary folder stays out of the
    // comparisons.
    QStringList events;
    // Null until the walk writes them, which tells an untouched box from one set to an empty path.
    QString libraryBox, exportBox;
    DirectoryImportSummary summary;

    // Does the whole run, so the members hold the final state as soon as the object exists.
    Walk(ImportKind kind, const QString& libraryDir, const QString& exportDir,
         std::function<void(const QString&, const QString&)> import)
    {
        // The failed hook stays unset, so an exception from an import ends the walk and leaves
        // through this constructor.
        DirectoryImportHooks hooks;
        hooks.setLibraryPath = [&](const QString& p) { libraryBox = p; };
        hooks.setExportPath = [&](const QString& p) { exportBox = p; };
        // Takes the export first and the library second. The event is noted before the import
        // runs, so a failing attempt would be listed too.
        hooks.import = [&](const QString& e, const QString& l) {
            events << QStringLiteral("import ") + QFileInfo(l).fileName();
            import(e, l);
        };
        // Takes the library first, the reverse of the import hook.
        hooks.passedOver = [&](const QString& l, const QString&) { events << QStringLiteral("over ") + QFileInfo(l).fileName(); };
        hooks.letEventsThrough = [&]() { events << QStringLiteral("events"); };
        summary = importDirectory(kind, libraryDir, exportDir, hooks);
    }
};

class DirectoryImport : public ::testing::TestWithParam<Engine> {
protected:
    // GetParam works in an initializer because the parameter is set before the fixture is built.
    TestCatalog db{GetParam()};
    Folder f;

    // The function captures the fixture and must not outlive it. Its kind has to match the one
    // given to Walk, as nothing here ties the two together.
    std::function<void(const QString&, const QString&)> importer(ImportKind kind)
    {
        return [this, kind](const QString& e, const QString& l) {
            if (kind == ImportKind::Patterns)
                ReadASCIIPatterns(db.catalog(), e, l);
            else
                ReadASCIIComponents(db.catalog(), e, l);
        };
    }
};

TEST_P(DirectoryImport, PatternLibrariesOfAFolderWithTheirExports)
{
    f.file(QStringLiteral("libs/plain.lib"));
    f.file(QStringLiteral("libs/plain.asc"), patternExport);
    // A leading dot, an upper-case suffix or a tilde must not keep a pattern library out; the
    // tilde matters for component libraries alone.
    f.file(QStringLiteral("libs/.hidden.lib"));
    f.file(QStringLiteral("libs/.hidden.asc"), patternExport);
    f.file(QStringLiteral("libs/UPPER.LIB"));
    f.file(QStringLiteral("libs/UPPER.asc"), patternExport);
    f.file(QStringLiteral("libs/old~1.lib"));
    f.file(QStringLiteral("libs/old~1.asc"), patternExport);
    f.file(QStringLiteral("libs/lonely.lib"));
    f.file(QStringLiteral("libs/other.eli"));
    // Neither this folder nor other.eli is visited. That leaves five libraries: four with an
    // export, and lonely.lib without one.
    QDir().mkpath(f.path(QStringLiteral("libs/folder.lib")));

    Walk walk(ImportKind::Patterns, f.path(QStringLiteral("libs")), f.path(QStringLiteral("libs")),
              importer(ImportKind::Patterns));
    EXPECT_TRUE(walk.summary.listed);
    EXPECT_EQ(walk.summary.imported, 4);
    EXPECT_EQ(walk.summary.withoutExport, 1);
    // Events are let through once per library visited, with or without an export: 4 + 1.
    EXPECT_EQ(walk.events.count(QStringLiteral("events")), 5);
    // The exports are identical, yet each library must get an entry of its own, so the distinct
    // count equals the row count.
    EXPECT_EQ(db.rows(QStringLiteral("select count(*), count(distinct LibraryUID) from Patterns")), QStringLiteral("4\t4"));
    QStringList files = db.rows(QStringLiteral("select FileName from PatternFileNames")).split(QLatin1Char('\n'));
    // The select names no order, so the rows are sorted here; "." then comes before "U", and "U"
    // before "o" and "p".
    files.sort();
    EXPECT_EQ(files, QStringList({f.path(QStringLiteral("libs/.hidden.lib")), f.path(QStringLiteral("libs/UPPER.LIB")),
                                  f.path(QStringLiteral("libs/old~1.lib")), f.path(QStringLiteral("libs/plain.lib"))}));
    // The boxes hold the last entry's pair, whether or not it had an export.
    EXPECT_EQ(walk.exportBox, directoryPart(walk.libraryBox) + QLatin1Char('/') +
                                  QFileInfo(walk.libraryBox).completeBaseName() + QStringLiteral(".asc"));
}

TEST_P(DirectoryImport, ComponentLibrariesSkipTildeNamesAndExportsComeFromTheirOwnFolder)
{
    f.file(QStringLiteral("eli/analog.eli"));
    // It has an export as well, so only the tilde keeps it out, and it counts neither as imported
    // nor as lacking an export.
    f.file(QStringLiteral("eli/analog~backup.eli"));
    f.file(QStringLiteral("eli/no.export.eli"));
    // A decoy beside the library: were it read in place of the one in asc, no C1 would turn up.
    f.file(QStringLiteral("eli/analog.asc"), "(not this one)");
    f.file(QStringLiteral("asc/analog.asc"), componentExport);
    f.file(QStringLiteral("asc/analog~backup.asc"), componentExport);

    Walk walk(ImportKind::Components, f.path(QStringLiteral("eli")), f.path(QStringLiteral("asc")),
              importer(ImportKind::Components));
    EXPECT_EQ(walk.summary.imported, 1);
    EXPECT_EQ(walk.summary.withoutExport, 1);
    EXPECT_TRUE(walk.events.contains(QStringLiteral("over no.export.eli")));
    // The join shows that the component belongs to the entry with the .eli path, not to one with
    // the path of the export.
    EXPECT_EQ(db.rows(QStringLiteral("select f.FileName, c.ComponentName from Components c, ComponentFileNames f "
                                     "where c.LibraryUID = f.UID")),
              f.path(QStringLiteral("eli/analog.eli")) + QStringLiteral("\tC1"));
}

TEST_P(DirectoryImport, AFolderWithoutLibrariesWritesNoBox)
{
    f.file(QStringLiteral("empty/readme.txt"));
    Walk walk(ImportKind::Patterns, f.path(QStringLiteral("empty")), f.path(QStringLiteral("empty")),
              importer(ImportKind::Patterns));
    // listed is false for a folder without libraries as well as for one that does not exist, and
    // neither case throws.
    EXPECT_FALSE(walk.summary.listed);
    EXPECT_TRUE(walk.libraryBox.isNull());
    EXPECT_TRUE(walk.events.isEmpty());
    Walk missing(ImportKind::Patterns, f.path(QStringLiteral("no such folder")), QString(), importer(ImportKind::Patterns));
    EXPECT_FALSE(missing.summary.listed);
}

TEST_P(DirectoryImport, TheFirstFailingImportEndsTheWalkKeepingTheImportsBefore)
{
    for (int i = 0; i < 6; ++i) {
        f.file(QStringLiteral("libs/l%1.lib").arg(i));
        // The export of l3 is complete, but its pattern name of 60 characters makes the import
        // throw.
        f.file(QStringLiteral("libs/l%1.asc").arg(i), i == 3 ? "(L\n (P\n  (Pattern \"" + QByteArray(60, 'n') +
                                                                  "\"\n  )\n )\n)\n"
                                                            : patternExport);
    }
    // Filled by the callback, because the Walk and its events are lost when its constructor
    // throws.
    QStringList imported;
    EXPECT_THROW(Walk(ImportKind::Patterns, f.path(QStringLiteral("libs")), f.path(QStringLiteral("libs")),
                      [&](const QString& e, const QString& l) {
                          // Noted before the read, so the failing library is the last name in the
                          // list.
                          imported << QFileInfo(l).fileName();
                          ReadASCIIPatterns(db.catalog(), e, l);
                      }),
                 CatalogError);
    // last() needs a list that is not empty, so this has to end the test first.
    ASSERT_FALSE(imported.isEmpty());
    EXPECT_EQ(imported.last(), QStringLiteral("l3.lib"));
    // Every library before the failing one keeps its pattern; none after it was visited.
    EXPECT_EQ(db.count(QStringLiteral("PatternFileNames")), imported.size());
    // l0, l1 and l2 leave 3 patterns against 4 file names: the entry of l3 is written before its
    // pattern fails, and it stays.
    EXPECT_EQ(db.count(QStringLiteral("Patterns")), imported.size() - 1);
}

// The walk goes in the order of the names, whatever order the folder lists them in.
TEST_P(DirectoryImport, LibrariesAreImportedInNameOrder)
{
    // These names tell code point order from a natural or locale-aware one: m10 comes before m2,
    // and _x falls between Gamma and alpha.
    const QStringList names{QStringLiteral("zeta"), QStringLiteral("Beta"), QStringLiteral("alpha"), QStringLiteral("m2"),
                            QStringLiteral("m10"), QStringLiteral("_x"), QStringLiteral("delta"), QStringLiteral("Gamma"),
                            QStringLiteral("omega"), QStringLiteral("kappa")};
    for (const QString& name : names) {
        f.file(QStringLiteral("libs/%1.lib").arg(name));
        f.file(QStringLiteral("libs/%1.asc").arg(name), patternExport);
    }
    Walk walk(ImportKind::Patterns, f.path(QStringLiteral("libs")), f.path(QStringLiteral("libs")),
              importer(ImportKind::Patterns));
    QStringList expected;
    for (const QString& name : names)
        expected << QStringLiteral("import %1.lib").arg(name);
    std::sort(expected.begin(), expected.end());  // code points: upper case before lower
    QStringList imports = walk.events;
    // Only the pauses are dropped; a library passed over would still show and fail the comparison.
    imports.removeAll(QStringLiteral("events"));
    EXPECT_EQ(imports, expected);
    // UIDs are given out in import order, so the first name holds UID 1.
    EXPECT_EQ(db.rows(QStringLiteral("select FileName from PatternFileNames where UID = 1")),
              f.path(QStringLiteral("libs/Beta.lib")));
}

// With a failure hook a cut export stops only its own library: the hook is told its
// message and decides whether the walk goes on; the summary lists what failed and what had
// no export.
TEST_P(DirectoryImport, AFailureHookDecidesWhetherTheWalkGoesOn)
{
    // l0, l2 and l3 can be imported, the export of l1 breaks off inside a quoted name, and l4 has
    // none.
    for (int i = 0; i < 5; ++i) {
        f.file(QStringLiteral("libs/l%1.lib").arg(i));
        if (i != 4)
            f.file(QStringLiteral("libs/l%1.asc").arg(i), i == 1 ? QByteArray("(L\n (P\n  (Pattern \"cut") : patternExport);
    }
    for (const bool goOn : {true, false}) {
        SCOPED_TRACE(goOn ? "go on" : "stop");
        // Each round needs a catalog of its own, or the patterns of the first would add to the
        // count of the second.
        TestCatalog fresh(GetParam());
        QStringList told;
        // passedOver and letEventsThrough stay unset, and the walk has to manage without them,
        // even at l4.
        DirectoryImportHooks hooks;
        hooks.setLibraryPath = [](const QString&) {};
        hooks.setExportPath = [](const QString&) {};
        hooks.import = [&](const QString& e, const QString& l) { ReadASCIIPatterns(fresh.catalog(), e, l); };
        hooks.failed = [&](const QString& l, const QString& message) {
            told << QFileInfo(l).fileName() + QStringLiteral(": ") + message;
            return goOn;
        };
        const DirectoryImportSummary summary =
            importDirectory(ImportKind::Patterns, f.path(QStringLiteral("libs")), f.path(QStringLiteral("libs")), hooks);
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told[0].startsWith(QStringLiteral("l1.lib: "))) << told[0].toStdString();
        ASSERT_EQ(summary.failed.size(), 1u);
        EXPECT_EQ(summary.failed[0].libraryPath, f.path(QStringLiteral("libs/l1.lib")));
        EXPECT_EQ(QStringLiteral("l1.lib: ") + summary.failed[0].message, told[0]);
        EXPECT_EQ(summary.stopped, !goOn);
        // Going on imports l0, l2 and l3; stopping at l1 leaves l0 alone.
        EXPECT_EQ(summary.imported, goOn ? 3 : 1);
        EXPECT_EQ(fresh.count(QStringLiteral("Patterns")), goOn ? 3 : 1);
        if (goOn) {
            ASSERT_EQ(summary.missingExport.size(), 1u);
            EXPECT_EQ(summary.missingExport[0].libraryPath, f.path(QStringLiteral("libs/l4.lib")));
            EXPECT_EQ(summary.missingExport[0].message, QStringLiteral("no export ") + f.path(QStringLiteral("libs/l4.asc")));
        } else {
            // The walk ended at l1 and never came to l4, so its lack of an export goes unlisted.
            EXPECT_TRUE(summary.missingExport.empty());
        }
    }
}

// engineName puts the engine into each test's name in place of a bare index.
INSTANTIATE_TEST_SUITE_P(Engines, DirectoryImport, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         velmora::test::engineName<::testing::TestParamInfo<Engine>>);

} // namespace
