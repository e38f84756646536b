// Faults under a running import, through the main window: the catalog's server goes away,
// the catalog file becomes read-only or its folder fills up, the export is cut short. In
// every case the user reads the cause in an error box, the window goes on working, a
// later import after the fault is mended stores everything, and no stored row lacks a field.
#include "app/VelmoraMain.h"
#include "catalog/ImportRecord.h"
#include "catalog/Catalog.h"
#include "import/ComponentImport.h"
#include "import/PatternImport.h"
#include "tests/support/ErrorBoxWatch.h"
#include "tests/support/FileFlags.h"
#include "tests/support/PostgresServer.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestCatalog.h"
#include "tests/support/WindowControls.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QScopeGuard>
#include <QTimer>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace velmora;
using velmora::test::ErrorBoxWatch;
using velmora::test::PostgresServer;
using velmora::test::TestCatalog;
using velmora::test::setImmutable;

namespace {

const QString samples = QStringLiteral(VELMORA_SAMPLES_DIR);
const QString samplePatterns = samples + QStringLiteral("/patterns/general.asc");

enum Page { PatternImportPage = 0, ComponentImportPage = 2, ComponentSearchPage = 3 };

void writeFile(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// `count` components, each naming a pattern of the sample pattern library, a manufacturer
// and a datasheet of its own, so that a stored component has every field set.
QByteArray componentExport(int count)
{
    static const char* const patterns[] = {"SOT23", "SO8", "DIP8"};
    QByteArray text = "(AsciiLibrary \"component\"\n (Name \"Faults\")\n (Components\n";
    for (int i = 1; i <= count; ++i) {
        const QByteArray n = QByteArray::number(i);
        text += "  (Component\n   (Part \"C" + n + "\")\n   (Pattern \"" + patterns[i % 3] +
                "\")\n   (Attributes\n    (Manufacturer \"Maker " + n + "\")\n    (Datasheet \"/sheets/c" + n +
                ".pdf\")\n   )\n  )\n";
    }
    return text + " )\n)\n";
}

// `count` patterns with every field, named after `prefix`.
QByteArray patternExport(const QByteArray& prefix, int count)
{
    QByteArray text = "(AsciiLibrary \"pattern\"\n (Name \"" + prefix + "\")\n (Patterns\n";
    for (int i = 1; i <= count; ++i)
        text += "  (Pattern \"" + prefix + QByteArray::number(i) +
                "\"\n   (Pad 1)\n   (PadHole 0.8)\n   (Category\n    (CategoryTypeType \"Pitch\" \"Pitch 2.54mm\")\n"
                "   )\n  )\n";
    return text + " )\n)\n";
}

// The rows of a query on a connection of its own, one line per row, NULL as "NULL". A
// new connection each time, because a fault may have taken the old ones with it.
QString rows(const ConnectionSettings& settings, const QString& sql)
{
    Catalog catalog(settings);
    QSqlQuery query(catalog.database());
    if (!query.exec(catalog.dialect().translate(sql)))
        throw std::runtime_error((sql + QStringLiteral(": ") + query.lastError().text()).toStdString());
    QStringList lines;
    while (query.next()) {
        QStringList fields;
        for (int i = 0; i < query.record().count(); ++i)
            fields << (query.value(i).isNull() ? QStringLiteral("NULL") : query.value(i).toString());
        lines << fields.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n'));
}

// Components and library patterns that lack a field the import sets: what a statement
// cut off half-way would leave. Empty when every stored row is whole.
QString halfWrittenRows(const ConnectionSettings& settings)
{
    return rows(settings,
                QStringLiteral("select 'component', UID from Components where ComponentName is null or Hash is null "
                               "or LibraryUID is null or PatternUID is null or ManufacturerUID is null "
                               "or DataSheetUID is null or PatternType is null or PitchInches is null "
                               "union all select 'pattern', UID from Patterns where LibraryUID is not null and "
                               "(PatternName is null or PatternType is null or Pads is null or PitchInches is null "
                               "or Hash is null)"));
}

// The main window over a test catalog, shown.
class FaultWindow {
public:
    explicit FaultWindow(std::unique_ptr<Catalog> catalog) : window(std::move(catalog))
    {
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            throw std::runtime_error("the window was not shown");
    }

    template <class T = QWidget>
    T* control(const char* name)
    {
        return velmora::test::findControl<T>(window, name);
    }

    void showPage(Page page)
    {
        control<QTabWidget>("pgctlVelmora")->setCurrentIndex(page);
        QCoreApplication::processEvents();
    }

    void setBoxes(Page page, const QString& library, const QString& exportPath)
    {
        showPage(page);
        const bool patterns = page == PatternImportPage;
        control<QLineEdit>(patterns ? "edPatternLibraryFileName" : "edComponentLibraryFileName")->setText(library);
        control<QLineEdit>(patterns ? "edASCIIPatternFileName" : "edASCIIComponentFileName")->setText(exportPath);
    }

    void click(const char* button) { QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton); }

    void readPair(Page page, const QString& library, const QString& exportPath)
    {
        setBoxes(page, library, exportPath);
        click(page == PatternImportPage ? "btnReadASCIIPatterns" : "btnReadASCIIComponents");
    }

    QString progress(Page page)
    {
        return control<QLabel>(page == PatternImportPage ? "lbPatternImportProgress" : "lbComponentImportProgress")->text();
    }

    tfmVelmora window;
};

// Runs `fault` once, the first time the window lets events through while an import is
// under way (the hourglass is up) — in the middle of the import, as a user or the
// system would strike.
class FaultDuringImport {
public:
    explicit FaultDuringImport(std::function<void()> fault) : fault_(std::move(fault))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (struck_ || !QApplication::overrideCursor())
                return;
            struck_ = true;
            fault_();
        });
        timer_.start(0);
    }
    bool struck() const { return struck_; }

private:
    std::function<void()> fault_;
    QTimer timer_;
    bool struck_ = false;
};

// The one error box a command showed, or a failure naming what was shown instead.
::testing::AssertionResult oneErrorBox(const ErrorBoxWatch& boxes, const QString& shouldContain)
{
    if (boxes.boxes().size() != 1) {
        auto failure = ::testing::AssertionFailure() << boxes.boxes().size() << " error boxes:";
        for (const auto& box : boxes.boxes())
            failure << " [" << box.text.toStdString() << "]";
        return failure;
    }
    const QString& text = boxes.boxes().front().text;
    if (!text.contains(shouldContain, Qt::CaseInsensitive))
        return ::testing::AssertionFailure() << "the box says \"" << text.toStdString() << "\", not \""
                                             << shouldContain.toStdString() << "\"";
    return ::testing::AssertionSuccess() << text.toStdString();
}

// ---------------------------------------------------------------------------------------
// The PostgreSQL server goes away in the middle of an import.

class ServerGoesAway : public ::testing::Test {
protected:
    TestCatalog db{Engine::PostgreSQL};
    QTemporaryDir dir;
    FaultWindow w{db.connectAgain()};

    void SetUp() override { ReadASCIIPatterns(db.catalog(), samplePatterns, samples + QStringLiteral("/patterns/general.lib")); }
    void TearDown() override { PostgresServer::shared().start(); }
};

TEST_F(ServerGoesAway, DuringAComponentImportTheBoxShowsTheEnginesMessageAndALaterImportStoresAll)
{
    const QString library = dir.filePath(QStringLiteral("faults.eli"));
    const QString exportPath = dir.filePath(QStringLiteral("faults.asc"));
    writeFile(library);
    writeFile(exportPath, componentExport(45));

    {
        FaultDuringImport fault([] { PostgresServer::shared().stop(); });
        ErrorBoxWatch boxes;
        w.readPair(ComponentImportPage, library, exportPath);
        ASSERT_TRUE(fault.struck()) << "the import never let events through";
        // libpq's own words for a server that ended the session.
        EXPECT_TRUE(oneErrorBox(boxes, QStringLiteral("terminating connection due to administrator command"))
                    || oneErrorBox(boxes, QStringLiteral("server closed the connection")))
            << oneErrorBox(boxes, QStringLiteral("connection")).message();
    }
    // The server cannot be asked what it kept of them.
    EXPECT_EQ(w.progress(ComponentImportPage),
              library + QStringLiteral(": stopped after 10 components stored; the last of them may be lost, since the "
                                       "catalog cannot be reached to tell"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Without a server the button fails again with a message, and nothing else happens.
    {
        ErrorBoxWatch boxes;
        w.click("btnReadASCIIComponents");
        EXPECT_TRUE(oneErrorBox(boxes, QString()));
        EXPECT_TRUE(w.window.isVisible());
    }

    PostgresServer::shared().start();
    EXPECT_EQ(halfWrittenRows(db.settings()), QString());
    // While the window stays open, its failed import is not taken for a running one: once
    // the window reaches the catalog again (its check page), the record says how it ended.
    w.showPage(Page(4));
    w.click("btnCheckCatalog");
    {
        Catalog reading(db.settings());
        const std::vector<ImportRecord> records = readImportRecords(reading);
        const auto record = std::find_if(records.begin(), records.end(),
                                         [](const ImportRecord& r) { return r.kind == QLatin1String(componentKind); });
        ASSERT_NE(record, records.end());
        EXPECT_EQ(outcomeName(record->outcome), QStringLiteral("failed")) << record->message.toStdString();
    }
    ErrorBoxWatch boxes;
    w.click("btnReadASCIIComponents");
    EXPECT_TRUE(boxes.boxes().empty()) << boxes.boxes().front().text.toStdString();
    // The ten rows the cut-off import stored are there again, unchanged.
    EXPECT_EQ(w.progress(ComponentImportPage), library + QStringLiteral(": 45 components stored: 35 added, 0 removed, 0 changed, 10 unchanged"));
    EXPECT_EQ(rows(db.settings(), QStringLiteral("select count(*), min(ComponentName), count(distinct LibraryUID) from Components")),
              QStringLiteral("45\tC1\t1"));
    EXPECT_EQ(halfWrittenRows(db.settings()), QString());
}

TEST_F(ServerGoesAway, BetweenTwoLibrariesOfADirectoryImportTheWalkEndsAndAFreshWalkStoresAll)
{
    const QStringList names{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    for (const QString& name : names) {
        writeFile(dir.filePath(QStringLiteral("libs/%1.lib").arg(name)));
        writeFile(dir.filePath(QStringLiteral("exports/%1.asc").arg(name)), patternExport(name.toLatin1(), 20));
    }
    w.setBoxes(PatternImportPage, dir.filePath(QStringLiteral("libs/x.lib")), dir.filePath(QStringLiteral("exports/x.asc")));

    // A pattern import lets no events through; the walk does, after its first library.
    {
        bool stopped = false;
        QTimer betweenLibraries;
        QObject::connect(&betweenLibraries, &QTimer::timeout, [&] {
            if (!stopped && w.progress(PatternImportPage).contains(QLatin1String(": 20 patterns stored: "))) {
                stopped = true;
                PostgresServer::shared().stop();
            }
        });
        betweenLibraries.start(0);
        ErrorBoxWatch boxes;
        w.click("btnAllPatternsFromDirectory");
        ASSERT_TRUE(stopped);
        // The window asks whether to go on (the watch's OK is no "go on"), then lists
        // what failed.
        ASSERT_EQ(boxes.boxes().size(), 2u);
        EXPECT_TRUE(boxes.boxes()[0].text.contains(QStringLiteral("connection"))) << boxes.boxes()[0].text.toStdString();
        EXPECT_TRUE(boxes.boxes()[0].text.endsWith(QStringLiteral("Go on with the other libraries of the folder?")));
        // The sentence, then the list of what failed.
        EXPECT_TRUE(boxes.boxes()[1].text.startsWith(QStringLiteral("Some libraries of the folder were not imported.\n\n")))
            << boxes.boxes()[1].text.toStdString();
        EXPECT_TRUE(boxes.boxes()[1].text.contains(QStringLiteral("failed"))) << boxes.boxes()[1].text.toStdString();
    }
    EXPECT_TRUE(w.progress(PatternImportPage).startsWith(QLatin1String("1 libraries imported, 0 passed over for want of an export, 1 failed, stopped:")))
        << w.progress(PatternImportPage).toStdString();

    PostgresServer::shared().start();
    ErrorBoxWatch boxes;
    w.click("btnAllPatternsFromDirectory");
    EXPECT_TRUE(boxes.boxes().empty()) << boxes.boxes().front().text.toStdString();
    EXPECT_EQ(rows(db.settings(), QStringLiteral("select count(*), count(distinct LibraryUID) from Patterns where LibraryUID > 1")),
              QStringLiteral("60\t3"));
    EXPECT_EQ(halfWrittenRows(db.settings()), QString());
}

TEST_F(ServerGoesAway, WhileAComponentsRowIsWrittenNoHalfRowStays)
{
    // The server ends the session exactly while the 15th component's row is written with
    // the type and pitch of its pattern, after its lookups. The rows are committed in
    // groups of a few milliseconds, at the latest before the window lets events through
    // after every tenth one: of the 11th to 14th, those whose group had not been committed
    // yet (all of them on a fast machine) go with the session, and the message says how
    // many; what stays is what the progress line reports.
    db.rows(QStringLiteral(
        "create function velmora_cut_session() returns trigger language plpgsql as "
        "$$ begin perform pg_terminate_backend(pg_backend_pid()); return new; end $$"));
    db.rows(QStringLiteral("create trigger velmora_cut before insert on Components for each row "
                           "when (new.ComponentName = 'C15') execute function velmora_cut_session()"));
    const QString library = dir.filePath(QStringLiteral("cut.eli"));
    const QString exportPath = dir.filePath(QStringLiteral("cut.asc"));
    writeFile(library);
    writeFile(exportPath, componentExport(30));

    {
        ErrorBoxWatch boxes;
        w.readPair(ComponentImportPage, library, exportPath);
        EXPECT_TRUE(oneErrorBox(boxes, QStringLiteral("terminating connection")));
        EXPECT_EQ(halfWrittenRows(db.settings()), QString());
        const int kept = rows(db.settings(), QStringLiteral("select count(*) from Components")).toInt();
        EXPECT_GE(kept, 10);
        EXPECT_LE(kept, 14);
        EXPECT_EQ(rows(db.settings(), QStringLiteral("select max(UID) from Components")), QString::number(kept));
        EXPECT_EQ(w.progress(ComponentImportPage),
                  library + QStringLiteral(": stopped after %1 components stored").arg(kept));
        if (kept < 14)
            EXPECT_TRUE(oneErrorBox(boxes, QStringLiteral("The last %1 rows read before it were lost").arg(14 - kept)));
        else
            EXPECT_FALSE(oneErrorBox(boxes, QStringLiteral("were lost")));
    }

    rows(db.settings(), QStringLiteral("drop trigger velmora_cut on Components"));
    ErrorBoxWatch boxes;
    w.click("btnReadASCIIComponents");
    EXPECT_TRUE(boxes.boxes().empty()) << boxes.boxes().front().text.toStdString();
    EXPECT_EQ(rows(db.settings(), QStringLiteral("select count(*) from Components")), QStringLiteral("30"));
    EXPECT_EQ(halfWrittenRows(db.settings()), QString());
}

// ---------------------------------------------------------------------------------------
// The SQLite catalog file becomes read-only, or its folder fills up, during an import.

// Why the immutable flag cannot be used in `folder`, or empty when it can.
QString immutableFlagUnavailable(const QString& folder)
{
    const QString probe = folder + QStringLiteral("/immutable-probe");
    writeFile(probe);
    const bool works = setImmutable(probe, true) && setImmutable(probe, false);
    const int error = errno;
    QFile::remove(probe);
    if (works)
        return {};
    return QStringLiteral("the immutable flag cannot be set in %1 (%2; it needs root and a file system that has it)")
        .arg(folder, qt_error_string(error));
}

class SQLiteCatalogFaults : public ::testing::Test {
protected:
    QTemporaryDir dir;

    // The catalog file and its write-ahead log, where every change goes first. SQLite's
    // shared-memory index beside them is left alone: it is written through a shared
    // mapping, and a mapping that cannot be written kills the process with SIGBUS, in
    // any program that uses SQLite.
    QStringList catalogFiles(const QString& database) const
    {
        return {database, database + QStringLiteral("-wal")};
    }
};

TEST_F(SQLiteCatalogFaults, AFileMadeReadOnlyDuringAnImportStopsItWithTheEnginesMessage)
{
    TestCatalog db(Engine::SQLite);
    const QString folder = QFileInfo(db.settings().database).absolutePath();
    if (const QString why = immutableFlagUnavailable(folder); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    ReadASCIIPatterns(db.catalog(), samplePatterns, samples + QStringLiteral("/patterns/general.lib"));
    FaultWindow w(db.connectAgain());
    const QString library = dir.filePath(QStringLiteral("ro.eli"));
    const QString exportPath = dir.filePath(QStringLiteral("ro.asc"));
    writeFile(library);
    writeFile(exportPath, componentExport(45));

    const QStringList files = catalogFiles(db.settings().database);
    auto writable = [&] {
        for (const QString& file : files)
            setImmutable(file, false);
    };
    const auto mend = qScopeGuard(writable);
    {
        FaultDuringImport fault([&] {
            for (const QString& file : files) {
                if (QFileInfo::exists(file)) {
                    EXPECT_TRUE(setImmutable(file, true)) << file.toStdString();
                }
            }
        });
        ErrorBoxWatch boxes;
        w.readPair(ComponentImportPage, library, exportPath);
        ASSERT_TRUE(fault.struck());
        // SQLite's words for a write the file system refused.
        EXPECT_TRUE(oneErrorBox(boxes, QStringLiteral("disk I/O error")) || oneErrorBox(boxes, QStringLiteral("readonly")))
            << oneErrorBox(boxes, QStringLiteral("error")).message();
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(w.progress(ComponentImportPage).contains(QLatin1String("stopped after 10 components")))
        << w.progress(ComponentImportPage).toStdString();

    writable();
    EXPECT_EQ(halfWrittenRows(db.settings()), QString());
    ErrorBoxWatch boxes;
    w.click("btnReadASCIIComponents");
    EXPECT_TRUE(boxes.boxes().empty()) << boxes.boxes().front().text.toStdString();
    EXPECT_EQ(rows(db.settings(), QStringLiteral("select count(*) from Components")), QStringLiteral("45"));
    EXPECT_EQ(halfWrittenRows(db.settings()), QString());
}

// A small file system of its own, mounted over a folder while it lives.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const QString& folder) : folder_(folder)
    {
        if (::geteuid() != 0) {
            why_ = QStringLiteral("mounting a small tmpfs needs root");
            return;
        }
        // Room for the catalog of the sample patterns (pages of 4 KiB, its name indexes) and
        // a little more: a component import of some thousand rows fills it on the way.
        if (::mount("tmpfs", QFile::encodeName(folder_).constData(), "tmpfs", 0, "size=512k") != 0) {
            why_ = QStringLiteral("a tmpfs cannot be mounted on %1: %2").arg(folder_, qt_error_string(errno));
            return;
        }
        mounted_ = true;
    }
    ~SmallFileSystem()
    {
        if (mounted_)
            ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    QString unavailable() const { return why_; }
    // The user makes room: the file system grows, its files stay.
    bool grow()
    {
        return ::mount("tmpfs", QFile::encodeName(folder_).constData(), "tmpfs", MS_REMOUNT, "size=64m") == 0;
    }

private:
    QString folder_;
    QString why_;
    bool mounted_ = false;
};

TEST_F(SQLiteCatalogFaults, AFolderThatFillsUpDuringAnImportStopsItWithTheEnginesMessage)
{
    const QString folder = dir.filePath(QStringLiteral("small"));
    QDir().mkpath(folder);
    SmallFileSystem small(folder);
    if (!small.unavailable().isEmpty())
        GTEST_SKIP() << small.unavailable().toStdString();

    ConnectionSettings settings;
    settings.database = folder + QStringLiteral("/catalog.sqlite");
    settings.createIfMissing = true;
    ReadASCIIPatterns(*std::make_unique<Catalog>(settings), samplePatterns, samples + QStringLiteral("/patterns/general.lib"));
    settings.createIfMissing = false;
    FaultWindow w(std::make_unique<Catalog>(settings));
    const QString library = dir.filePath(QStringLiteral("full.eli"));
    const QString exportPath = dir.filePath(QStringLiteral("full.asc"));
    writeFile(library);
    writeFile(exportPath, componentExport(3000));

    {
        ErrorBoxWatch boxes;
        w.readPair(ComponentImportPage, library, exportPath);
        EXPECT_TRUE(oneErrorBox(boxes, QStringLiteral("database or disk is full")));
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(w.progress(ComponentImportPage).contains(QLatin1String("stopped after")))
        << w.progress(ComponentImportPage).toStdString();
    EXPECT_EQ(halfWrittenRows(settings), QString());

    ASSERT_TRUE(small.grow()) << qt_error_string(errno).toStdString();
    ErrorBoxWatch boxes;
    w.click("btnReadASCIIComponents");
    EXPECT_TRUE(boxes.boxes().empty()) << boxes.boxes().front().text.toStdString();
    EXPECT_EQ(rows(settings, QStringLiteral("select count(*) from Components")), QStringLiteral("3000"));
    EXPECT_EQ(halfWrittenRows(settings), QString());
}

TEST_F(SQLiteCatalogFaults, TheWriteAheadLogStaysSmallWhileThePageShowsAComponentsDetails)
{
    // The component page shows the current component's manufacturer and datasheet; reading
    // them must not hold a read transaction open, or SQLite cannot start its log afresh
    // and it grows by every page the import writes.
    TestCatalog db(Engine::SQLite);
    ReadASCIIPatterns(db.catalog(), samplePatterns, samples + QStringLiteral("/patterns/general.lib"));
    ReadASCIIComponents(db.catalog(), samples + QStringLiteral("/components/analog.asc"),
                        samples + QStringLiteral("/components/analog.eli"));
    FaultWindow w(db.connectAgain());
    w.showPage(ComponentSearchPage);
    ASSERT_TRUE(w.control<QLabel>("dbtxDataSheet")->isVisible()) << "the first component shows its datasheet";
    const QString library = dir.filePath(QStringLiteral("many.eli"));
    const QString exportPath = dir.filePath(QStringLiteral("many.asc"));
    writeFile(library);
    // Enough rows for twice the log's 10,000 pages of 1 KiB.
    writeFile(exportPath, componentExport(8000));
    ErrorBoxWatch boxes;
    w.readPair(ComponentImportPage, library, exportPath);
    EXPECT_TRUE(boxes.boxes().empty()) << boxes.boxes().front().text.toStdString();
    EXPECT_EQ(rows(db.settings(), QStringLiteral("select count(*) from Components")), QStringLiteral("8005"));
    // SQLite starts the log afresh after every 10,000 pages once no reader holds it.
    const qint64 log = QFileInfo(db.settings().database + QStringLiteral("-wal")).size();
    EXPECT_LT(log, 11 << 20) << "the write-ahead log holds " << log << " bytes";
}

// ---------------------------------------------------------------------------------------
// The export changes after the read button was enabled by its file-pair check.

class ExportChanges : public ::testing::TestWithParam<Engine> {};

TEST_P(ExportChanges, TheCatalogHoldsTheWholeElementsReadAndAShortenedReadIsReported)
{
    enum When { BeforeTheRead, DuringTheRead };
    enum What { Truncate, Delete };
    // Big enough that the reader's first block (1 MB) ends well before the file does.
    constexpr int many = 8000;
    const QByteArray big = componentExport(many);
    const QByteArray three = componentExport(3);
    const struct {
        const char* name;
        QByteArray content;
        When when;
        What what;
        qint64 keep;           // bytes left by a truncation
        const char* boxSays;   // empty: no box
        int stored;
    } cases[] = {
        {"emptied before the read", three, BeforeTheRead, Truncate, 0, "", 0},
        {"cut inside its third component before the read", three, BeforeTheRead, Truncate,
         three.indexOf("(Part \"C3\")"), "ends inside an element and may be cut short", 2},
        {"deleted during the read: the open file is read to its end", big, DuringTheRead, Delete, 0, "", many},
        {"shortened during the read", big, DuringTheRead, Truncate, big.size() / 2, "became shorter while it was read", -1},
    };
    for (const auto& c : cases) {
        TestCatalog db(GetParam());
        ReadASCIIPatterns(db.catalog(), samplePatterns, samples + QStringLiteral("/patterns/general.lib"));
        FaultWindow w(db.connectAgain());
        QTemporaryDir dir;
        const QString library = dir.filePath(QStringLiteral("x.eli"));
        const QString exportPath = dir.filePath(QStringLiteral("x.asc"));
        writeFile(library);
        writeFile(exportPath, c.content);
        w.setBoxes(ComponentImportPage, library, exportPath);
        ASSERT_TRUE(w.control<QPushButton>("btnReadASCIIComponents")->isEnabled()) << c.name;

        auto strike = [&] {
            if (c.what == Delete)
                EXPECT_TRUE(QFile::remove(exportPath)) << c.name;
            else
                EXPECT_TRUE(QFile::resize(exportPath, c.keep)) << c.name;
        };
        if (c.when == BeforeTheRead)
            strike();
        FaultDuringImport fault(c.when == DuringTheRead ? std::function<void()>(strike) : [] {});
        ErrorBoxWatch boxes;
        w.click("btnReadASCIIComponents");

        if (*c.boxSays) {
            EXPECT_TRUE(oneErrorBox(boxes, QLatin1String(c.boxSays))) << c.name;
            EXPECT_TRUE(oneErrorBox(boxes, exportPath)) << c.name;
        } else {
            EXPECT_TRUE(boxes.boxes().empty()) << c.name << ": " << boxes.boxes().front().text.toStdString();
        }
        const int stored = db.count(QStringLiteral("Components"));
        if (c.stored >= 0) {
            EXPECT_EQ(stored, c.stored) << c.name;
        } else {
            EXPECT_TRUE(stored > 0 && stored < many) << c.name << ": " << stored;
        }
        // Whatever was cut, each stored component is one whole element of the export.
        EXPECT_EQ(db.rows(QStringLiteral("select count(*) from Components where ComponentName <> 'C' || UID")),
                  QStringLiteral("0"))
            << c.name;
        EXPECT_EQ(halfWrittenRows(db.settings()), QString()) << c.name;
        EXPECT_EQ(db.count(QStringLiteral("ComponentFileNames")), 1) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ExportChanges, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         velmora::test::engineName<::testing::TestParamInfo<Engine>>);

} // namespace
