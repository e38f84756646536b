// Bad input through each door of the main window: the component page's name boxes,
// exports read by the read buttons, paths in the path boxes and directory walks, and
// datasheet values opened by a double-click. Nothing crashes, nothing runs, no statement
// breaks, and the catalog holds exactly what the rules say.
#include "app/VelmoraMain.h"
#include "catalog/Catalog.h"
#include "import/ComponentImport.h"
#include "import/PatternImport.h"
#include "tests/support/ErrorBoxWatch.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestCatalog.h"
#include "tests/support/WindowControls.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace velmora;
using velmora::test::ErrorBoxWatch;
using velmora::test::TestCatalog;

namespace {

enum Page { PatternImportPage = 0, PatternSearchPage = 1, ComponentImportPage = 2, ComponentSearchPage = 3 };

void writeFile(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// One component per name, in order; a name is Windows-1252 bytes.
QByteArray componentExport(const QList<QByteArray>& names, const QByteArray& extra = {})
{
    QByteArray text = "(AsciiLibrary \"component\"\n (Components\n";
    for (const QByteArray& name : names)
        text += "  (Component\n   (Part \"" + name + "\")\n" + extra + "  )\n";
    return text + " )\n)\n";
}

struct NameSearchDoor;

// The main window over a fresh catalog of one engine.
class BadInput : public ::testing::TestWithParam<Engine> {
protected:
    TestCatalog db{GetParam()};
    QTemporaryDir dir;
    std::unique_ptr<tfmVelmora> window;

    void showWindow()
    {
        window = std::make_unique<tfmVelmora>(db.connectAgain());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    template <class T = QWidget>
    T* control(const char* name)
    {
        return velmora::test::findControl<T>(*window, name);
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

    void readPair(Page page, const QString& library, const QString& exportPath)
    {
        setBoxes(page, library, exportPath);
        QTest::mouseClick(control<QPushButton>(page == PatternImportPage ? "btnReadASCIIPatterns" : "btnReadASCIIComponents"),
                          Qt::LeftButton);
    }

    // The names a search page's grid lists, top to bottom.
    QStringList listed(const NameSearchDoor& door);
};

// ---------------------------------------------------------------------------------------
// The name boxes of both search pages.

// The letters a to z raised, as the page and the engines (C collation) both do.
QString upperAtoZ(QString text)
{
    for (QChar& c : text)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return text;
}

// Whether a name passes the two name pieces by the component page's rule: the first piece
// occurs, and the second in the 99 characters after the first piece's first occurrence.
bool passes(const QString& name, QString first, QString second)
{
    if (first.isEmpty())
        std::swap(first, second);
    if (first.isEmpty())
        return true;
    const QString upper = upperAtoZ(name);
    const qsizetype at = upper.indexOf(upperAtoZ(first));
    if (at < 0)
        return false;
    return second.isEmpty() || upper.mid(at + first.size(), 99).contains(upperAtoZ(second));
}

// Types a text key by key; letters beyond ASCII come as the keyboard sends them, a key
// with its text.
void typeInto(QLineEdit* box, const QString& text)
{
    for (const QChar ch : text) {
        if (ch.unicode() < 128) {
            QTest::keyClick(box, char(ch.unicode()));
        } else {
            QTest::sendKeyEvent(QTest::Press, box, Qt::Key_unknown, QString(ch), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, box, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        }
    }
}

// Pastes a text into a box as the user would, through the clipboard and Ctrl+V, so that an
// error the paste raises reaches the program's error box. The clipboard holds bytes, as
// when another program put them there; the box decodes them itself.
void pasteInto(QLineEdit* box, const QString& text)
{
    auto* data = new QMimeData;
    data->setData(QStringLiteral("text/plain;charset=utf-8"), text.toUtf8());
    QGuiApplication::clipboard()->setMimeData(data);
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
}

// The name boxes of one search page and what shows their result.
struct NameSearchDoor {
    const char* name;
    Page page;
    const char* grid;
    const char* count;
    const char* box1;
    const char* box2;  // the pattern page has one name box
    const char* clear;
    // A refresh that fails while it builds its filter: the pattern page builds it before
    // it closes its result, the component page after.
    bool failedFilterKeepsRows;
};
const NameSearchDoor nameSearchDoors[] = {
    {"component page", ComponentSearchPage, "dbgridComponents", "dbtxNComponents", "lbedComponentNameSearch1",
     "lbedComponentNameSearch2", "btnComponentNameSearchClear", false},
    {"pattern page", PatternSearchPage, "dbgridPatterns", "dbtxNPatterns", "edPatternNameSearch", nullptr,
     "btnPatternNameSearchClear", true},
};

QStringList BadInput::listed(const NameSearchDoor& door)
{
    QAbstractItemModel* model = control<QTableView>(door.grid)->model();
    while (model->canFetchMore({}))
        model->fetchMore({});
    QStringList names;
    for (int r = 0; r < model->rowCount(); ++r)
        names << model->index(r, 1).data().toString();
    return names;
}

// Imports one pattern and one component of each name, in order.
void importNames(TestCatalog& db, const QString& folder, const QList<QByteArray>& names)
{
    QByteArray patterns = "(AsciiLibrary \"pattern\"\n (Patterns\n";
    for (const QByteArray& name : names)
        patterns += "  (Pattern \"" + name + "\"\n  )\n";
    writeFile(folder + QStringLiteral("/names-p.asc"), patterns + " )\n)\n");
    writeFile(folder + QStringLiteral("/names-c.asc"), componentExport(names));
    ReadASCIIPatterns(db.catalog(), folder + QStringLiteral("/names-p.asc"), QStringLiteral("names.lib"));
    ReadASCIIComponents(db.catalog(), folder + QStringLiteral("/names-c.asc"), QStringLiteral("names.eli"));
}

TEST_P(BadInput, NameBoxesOfBothPagesMatchEveryTypedCharacterLiterally)
{
    const QList<QByteArray> stored = {
        "O'NEIL 100%",     "A_B",          "AXB",          "C:\\PARTS\\R1", "X') OR (1=1", "DROP TABLE Components; --",
        "POSITION(IN)",    "TAB\tNAME",    "BELL\x07",     "DEL\x7f",       "caf\xe9 x",   "74HC00",
        "''",              "%_%",          "\\'",          "A(B)C",
    };
    importNames(db, dir.path(), stored);
    showWindow();
    showPage(ComponentSearchPage);
    control<QDoubleSpinBox>("spinComponentMinimumPitch")->setValue(0.0);

    const QString tenThousand(10000, QLatin1Char('A'));
    const struct {
        const char* name;
        QString first;
        QString second;  // the component page's second box only
        bool typed;      // typed key by key (each key refreshes); otherwise pasted whole
    } cases[] = {
        {"a quote", "'", "", true},
        {"two quotes", "''", "", true},
        {"percent", "%", "", true},
        {"underscore", "_", "", true},
        {"percent then underscore", "%", "_", true},
        {"backslash", "\\", "", true},
        {"backslash quote", "\\'", "", true},
        {"statement text", "x') or (1=1", "", true},
        {"a statement after a quote", "'; drop table Components; --", "", true},
        {"the rewritten function's own words", "position(", "", true},
        {"the word in", " in ", "", true},
        {"a whole condition", "in upper(PatternName)) > 0) or (1=1", "", true},
        {"parentheses in both boxes", "(", ")", true},
        {"only the second box", "", "%", true},
        {"a quote then a percent", "o'", "%", true},
        {"lower-case letters beyond z stay", QString(QChar(0xe9)), "", true},
        {"a tab", "\t", "", false},
        {"a bell", "\x07", "", false},
        {"a delete", "\x7f", "", false},
        {"a line feed", "\n", "", false},
        {"a carriage return", "\r", "", false},
        {"10,000 letters", tenThousand, "", false},
        {"10,000 quotes", QString(10000, QLatin1Char('\'')), "", false},
        {"10,000 letters in the second box", "A", tenThousand, false},
        {"10,000 letters in both", tenThousand, tenThousand, false},
    };
    for (const NameSearchDoor& door : nameSearchDoors) {
        // The names as stored: quotes shield nothing, so the pattern reader stores the
        // pattern "X') OR (1=1" at the close inside its name, before the name is read.
        const QStringList names = db.rows(door.box2 ? QStringLiteral("select ComponentName from Components order by UID")
                                                    : QStringLiteral("select PatternName from Patterns order by UID"))
                                      .split(QLatin1Char('\n'));
        showPage(door.page);
        auto* box1 = control<QLineEdit>(door.box1);
        QLineEdit* box2 = door.box2 ? control<QLineEdit>(door.box2) : nullptr;
        for (const auto& c : cases) {
            if (!box2 && (!c.second.isEmpty() || c.first.isEmpty()))
                continue;
            QTest::mouseClick(control<QPushButton>(door.clear), Qt::LeftButton);
            ErrorBoxWatch boxes;
            if (c.typed) {
                typeInto(box1, c.first);
                if (box2)
                    typeInto(box2, c.second);
            } else {
                pasteInto(box1, c.first);
                if (box2)
                    pasteInto(box2, c.second);
            }
            ASSERT_EQ(box1->text(), c.first) << door.name << ", " << c.name;
            if (box2) {
                ASSERT_EQ(box2->text(), c.second) << door.name << ", " << c.name;
            }
            EXPECT_TRUE(boxes.boxes().empty())
                << door.name << ", " << c.name << ": " << boxes.boxes().front().text.toStdString();
            QStringList expected;
            for (const QString& name : names)
                if (passes(name, c.first, c.second))
                    expected << name;
            EXPECT_EQ(listed(door), expected) << door.name << ", " << c.name;
            EXPECT_EQ(control<QLabel>(door.count)->text(), QStringLiteral("N = %1").arg(expected.size()))
                << door.name << ", " << c.name;
        }
    }
    // Nothing typed ran as a statement of its own.
    EXPECT_EQ(db.count(QStringLiteral("Components")), stored.size());
    EXPECT_EQ(db.count(QStringLiteral("Patterns")), stored.size());
}

TEST_P(BadInput, ANulCharacterInANameBoxIsRefusedBeforeItBreaksAStatement)
{
    importNames(db, dir.path(), {"A", "B"});
    showWindow();
    showPage(ComponentSearchPage);
    control<QDoubleSpinBox>("spinComponentMinimumPitch")->setValue(0.0);
    const QString nul(QChar(0));
    const struct {
        const char* name;
        QString first;
        QString second;
    } cases[] = {
        {"alone", nul, ""},
        {"after a letter", "A" + nul, ""},
        {"in the second box", "A", nul},
    };
    for (const NameSearchDoor& door : nameSearchDoors) {
        showPage(door.page);
        auto* clear = control<QPushButton>(door.clear);
        for (const auto& c : cases) {
            if (!door.box2 && !c.second.isEmpty())
                continue;
            QTest::mouseClick(clear, Qt::LeftButton);
            ErrorBoxWatch boxes;
            pasteInto(control<QLineEdit>(door.box1), c.first);
            if (door.box2)
                pasteInto(control<QLineEdit>(door.box2), c.second);
            // No catalog text can hold a NUL (the imports refuse one): the refresh says so
            // instead of handing the engine a statement that ends inside a string.
            ASSERT_EQ(boxes.boxes().size(), 1u) << door.name << ", " << c.name;
            EXPECT_EQ(boxes.boxes().front().text,
                      QStringLiteral("A search text cannot hold a NUL character; no catalog text holds one."))
                << door.name << ", " << c.name;
            const QStringList left = door.failedFilterKeepsRows ? QStringList{"A", "B"} : QStringList();
            EXPECT_EQ(listed(door), left)
                << door.name << ", " << c.name;
        }
        if (door.box2) {
            // The clear button empties the first box first; the refresh that follows refuses
            // the NUL left in the second and ends the command there, as every failure does.
            ErrorBoxWatch boxes;
            QTest::mouseClick(clear, Qt::LeftButton);
            EXPECT_EQ(boxes.boxes().size(), 1u) << door.name;
            auto* second = control<QLineEdit>(door.box2);
            EXPECT_EQ(second->text(), nul) << door.name;
            second->setFocus();
            second->selectAll();
            QTest::keyClick(second, Qt::Key_Backspace);
        } else {
            QTest::mouseClick(clear, Qt::LeftButton);
        }
        EXPECT_EQ(listed(door), (QStringList{"A", "B"})) << door.name;
    }
    EXPECT_EQ(db.count(QStringLiteral("Components")), 2);
}

// ---------------------------------------------------------------------------------------
// Exports with bytes that no export should hold, read through the read buttons.

TEST_P(BadInput, ExportsWithStrayBytesStoreWhatTheRulesSayOrNameTheRefusedText)
{
    const QByteArray nul("\0", 1);
    const QByteArray million(1000000, '(');
    const QByteArray millionClose(1000000, ')');
    const QByteArray two = "  (Component\n   (Part \"A\")\n  )\n  (Component\n   (Part \"B\")\n  )\n";
    const QByteArray head = "(AsciiLibrary \"component\"\n (Components\n";
    const QByteArray tail = " )\n)\n";
    const QByteArray sheet = "   (Attributes\n    (Datasheet \"a" + nul + "b.pdf\")\n   )\n";
    const struct {
        const char* name;
        Page page;
        QByteArray content;
        const char* rows;     // names of the stored rows in brackets, in UID order
        const char* boxSays;  // empty: no error box
    } cases[] = {
        // A NUL inside a text that would reach the catalog: refused, named, rows before it stay.
        {"NUL in a component name", ComponentImportPage, head + two + "  (Component\n   (Part \"C" + nul + "D\")\n  )\n" + tail,
         "[A],[B]", "C\u2400D"},
        {"NUL in a manufacturer", ComponentImportPage,
         head + two + "  (Component\n   (Part \"C\")\n   (Attributes\n    (Manufacturer \"M" + nul + "\")\n   )\n  )\n" + tail,
         "[A],[B]", "M\u2400"},
        {"NUL in a datasheet", ComponentImportPage, head + two + "  (Component\n   (Part \"C\")\n" + sheet + "  )\n" + tail,
         "[A],[B]", "a\u2400b.pdf"},
        {"NUL in a pattern reference", ComponentImportPage,
         head + two + "  (Component\n   (Part \"C\")\n   (Pattern \"" + nul + "SO8\")\n  )\n" + tail, "[A],[B]", "\u2400SO8"},
        {"NUL in the library's name", ComponentImportPage, head + two + " )\n (Name \"N" + nul + "\")\n)\n", "[A],[B]",
         "N\u2400"},
        {"NUL in the library's hint", PatternImportPage,
         "(AsciiLibrary \"pattern\"\n (Hint \"" + nul + "\")\n (Patterns\n  (Pattern \"P\"\n  )\n )\n)\n", "", "\u2400"},
        // A NUL outside any text is a byte like another: hashed, never stored.
        {"NUL bytes between the words of an element", ComponentImportPage,
         head + "  (Component " + nul + nul + "\n   (Part \"A\") " + nul + "\n  )\n" + tail, "[A]", ""},
        // Lone CRs are dropped wherever they stand, inside keywords and names too.
        {"lone CRs in a keyword and a name", ComponentImportPage,
         head + "  (Comp\ronent\n   (Part \"A\rB\"\r)\r\n  )\n" + tail, "[AB]", ""},
        // Byte 26 starting a line ends the export: the element it cuts is not stored, and
        // the import says that the export ends inside it.
        {"byte 26 ends the export", ComponentImportPage, head + two + "  (Component\n   (Part \"C\")\n\x1a  )\n" + tail,
         "[A],[B]", "ends inside an element"},
        {"byte 26 inside a name cuts its line", PatternImportPage,
         "(L\n (P\n  (Pattern \"P\x1a\")))))\n  )\n  (Pattern \"Q\"\n  )\n )\n)\n", "[],[Q]", ""},
        // A million parentheses that never close leave every element too deep to be stored;
        // a million that close too early leave them all too shallow.
        {"a million unclosed parentheses", ComponentImportPage, million + "\n" + head + two + tail, "",
         "elements still open at its end: 1000000"},
        {"a million closing parentheses", ComponentImportPage, millionClose + "\n" + head + two + tail, "", ""},
        {"a million of each, balanced", ComponentImportPage, million + "\n" + millionClose + "\n" + head + two + tail, "[A],[B]",
         ""},
        {"a million closes inside a pattern's name", PatternImportPage,
         "(L\n (P\n  (Pattern \"" + millionClose + "\"\n  )\n  (Pattern \"Q\"\n  )\n )\n)\n", "[]", ""},
    };
    showWindow();
    int number = 0;
    for (const auto& c : cases) {
        const bool patterns = c.page == PatternImportPage;
        const QString library = dir.filePath(QStringLiteral("case%1.%2").arg(++number).arg(patterns ? "lib" : "eli"));
        const QString exportPath = dir.filePath(QStringLiteral("case%1.asc").arg(number));
        writeFile(library);
        writeFile(exportPath, c.content);
        ErrorBoxWatch boxes;
        readPair(c.page, library, exportPath);
        if (*c.boxSays) {
            ASSERT_EQ(boxes.boxes().size(), 1u) << c.name;
            EXPECT_TRUE(boxes.boxes().front().text.contains(QString::fromUtf8(c.boxSays)))
                << c.name << ": " << boxes.boxes().front().text.toStdString();
        } else {
            EXPECT_TRUE(boxes.boxes().empty()) << c.name << ": " << boxes.boxes().front().text.toStdString();
        }
        const QString table = patterns ? QStringLiteral("Patterns p, PatternFileNames f where p.PatternName")
                                       : QStringLiteral("Components p, ComponentFileNames f where p.ComponentName");
        const QString stored = db.rows(QStringLiteral("select %1 from %2 is not null and p.LibraryUID = f.UID "
                                                      "and f.FileName = '%3' order by p.UID")
                                           .arg(patterns ? "p.PatternName" : "p.ComponentName", table, library))
                                   ;
        QStringList bracketed;
        if (db.rows(QStringLiteral("select count(*) from %1 is not null and p.LibraryUID = f.UID and f.FileName = '%2'")
                        .arg(table, library)) != QLatin1String("0"))
            for (const QString& name : stored.split(QLatin1Char('\n')))
                bracketed << QLatin1Char('[') + name + QLatin1Char(']');
        EXPECT_EQ(bracketed.join(QLatin1Char(',')), QLatin1String(c.rows)) << c.name;
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_P(BadInput, ANameOfAHundredMegabytesIsRefusedWithABoxOfReadableLength)
{
    QByteArray content = "(AsciiLibrary \"component\"\n (Components\n  (Component\n   (Part \"A\")\n  )\n"
                         "  (Component\n   (Part \"";
    content += QByteArray(100 << 20, 'n');
    content += "\")\n  )\n )\n)\n";
    const QString library = dir.filePath(QStringLiteral("huge.eli"));
    const QString exportPath = dir.filePath(QStringLiteral("huge.asc"));
    writeFile(library);
    writeFile(exportPath, content);
    showWindow();
    ErrorBoxWatch boxes;
    QElapsedTimer clock;
    clock.start();
    readPair(ComponentImportPage, library, exportPath);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    const QString& text = boxes.boxes().front().text;
    EXPECT_LT(text.size(), 1000) << "a box nobody can read, and slow to lay out";
    EXPECT_TRUE(text.contains(QStringLiteral("nnnnnnnnnn"))) << text.left(300).toStdString();
    EXPECT_EQ(db.rows(QStringLiteral("select ComponentName from Components")), QStringLiteral("A"));
    std::printf("[          ] a 100 MB name: box after %.1f s\n", clock.elapsed() / 1000.0);
}

// ---------------------------------------------------------------------------------------
// Paths with blanks, quotes and letters beyond ASCII.

TEST_P(BadInput, PathsWithBlanksQuotesAndForeignLettersAreKeysAndFilesUnchanged)
{
    const QString folder = dir.filePath(QStringLiteral(" lib dir/O'Neil \"q\" Gr\u00f6\u00dfe \u03a9 $(x) `y` %s\\n"));
    const struct {
        const char* name;
        Page page;
        QString library;
        QString exportPath;
    } cases[] = {
        {"pattern pair", PatternImportPage, folder + QStringLiteral("/Bauteile \u00e9 \u65e5\u672c.lib"),
         folder + QStringLiteral("/Bauteile \u00e9 \u65e5\u672c.asc")},
        {"component pair in another folder", ComponentImportPage, folder + QStringLiteral("/a 'b' \"c\".eli"),
         folder + QStringLiteral("/exports ; rm -rf x/a 'b' \"c\".asc")},
    };
    showWindow();
    for (const auto& c : cases) {
        const bool patterns = c.page == PatternImportPage;
        writeFile(c.library);
        writeFile(c.exportPath, patterns ? QByteArray("(L\n (P\n  (Pattern \"P\"\n  )\n )\n)\n")
                                         : componentExport({"C"}));
        const QString libraries = patterns ? QStringLiteral("PatternFileNames") : QStringLiteral("ComponentFileNames");
        const QString rows = patterns ? QStringLiteral("Patterns") : QStringLiteral("Components");
        const QString byPath = QStringLiteral("select count(*) from %1 r, %2 f where r.LibraryUID = f.UID and f.FileName = '%3'")
                                   .arg(rows, libraries, QString(c.library).replace(QLatin1Char('\''), QLatin1String("''")));

        ErrorBoxWatch boxes;
        readPair(c.page, c.library, c.exportPath);
        EXPECT_TRUE(boxes.boxes().empty()) << c.name << ": " << boxes.boxes().front().text.toStdString();
        EXPECT_EQ(db.rows(byPath), QStringLiteral("1")) << c.name << ": read button";

        // The directory walk builds the same two paths from the boxes' folders.
        db.rows(QStringLiteral("delete from ") + rows);
        setBoxes(c.page, QFileInfo(c.library).path() + QStringLiteral("/other.xyz"),
                 QFileInfo(c.exportPath).path() + QStringLiteral("/other.asc"));
        QTest::mouseClick(control<QPushButton>(patterns ? "btnAllPatternsFromDirectory" : "btnAllComponentsFromDirectory"),
                          Qt::LeftButton);
        EXPECT_TRUE(boxes.boxes().empty()) << c.name << ": " << boxes.boxes().front().text.toStdString();
        EXPECT_EQ(db.rows(byPath), QStringLiteral("1")) << c.name << ": directory import";
        EXPECT_EQ(db.count(libraries), 1) << c.name << ": one library row for the one path";
    }
}

// ---------------------------------------------------------------------------------------
// Datasheet values: always a file (or a web address) for the desktop to open, never a
// command, an option or another scheme.

// Takes the place of the desktop's opener xdg-open, so that the test sees the very
// argument the desktop would get; each call adds it as a line to a log.
class RecordingOpener {
public:
    RecordingOpener()
    {
        const QString script = bin_.filePath(QStringLiteral("xdg-open"));
        QFile file(script);
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write " + script.toStdString());
        file.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + QFile::encodeName(log()) + "\"\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("PATH", QFile::encodeName(bin_.path()) + ":" + path_);
    }
    ~RecordingOpener() { qputenv("PATH", path_); }

    // What the opener was given so far, once it holds `count` calls or the time is up.
    QList<QUrl> opened(qsizetype count, int waitMs = 10000) const
    {
        QList<QUrl> urls;
        // The count tells the caller whether all came.
        (void)QTest::qWaitFor(
            [&] {
                urls.clear();
                QFile file(log());
                if (file.open(QIODevice::ReadOnly))
                    for (const QByteArray& line : file.readAll().split('\n'))
                        if (!line.isEmpty())
                            urls << QUrl::fromEncoded(line);
                return urls.size() >= count;
            },
            waitMs);
        return urls;
    }

private:
    QString log() const { return bin_.filePath(QStringLiteral("opened")); }

    QTemporaryDir bin_;
    QByteArray path_ = qgetenv("PATH");
};

TEST_P(BadInput, DatasheetValuesOpenAsLocalFilesAndNeverAsCommands)
{
    // Relative values are taken from the folder of the library file, which is relative
    // here too, so from the program's working folder.
    const QString work = dir.filePath(QStringLiteral("work"));
    QDir().mkpath(work);
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work));
    const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
    for (const char* existing : {"-rf", "file:-rf", "--help", "sh -c 'touch pwned'", "$(touch pwned)", "`touch pwned`", "a;b|c&d.pdf",
                                 "#frag?q=1%20.pdf", "file:", "<b>x</b>&amp;.pdf"})
        writeFile(work + QLatin1Char('/') + QLatin1String(existing));
    const QString script = work + QStringLiteral("/run-me.sh");
    writeFile(script, "#!/bin/sh\ntouch pwned\n");
    QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner);

    enum Outcome { OpensFile, OpensWebAddress, Missing, Refused, NoDatasheet };
    const struct {
        const char* value;
        Outcome outcome;
        QString opened;  // the local file or address the desktop is given, or the system's message
    } cases[] = {
        {"-rf", OpensFile, work + "/-rf"},
        {"--help", OpensFile, work + "/--help"},
        {"sh -c 'touch pwned'", OpensFile, work + "/sh -c 'touch pwned'"},
        {"$(touch pwned)", OpensFile, work + "/$(touch pwned)"},
        {"`touch pwned`", OpensFile, work + "/`touch pwned`"},
        {"a;b|c&d.pdf", OpensFile, work + "/a;b|c&d.pdf"},
        {"#frag?q=1%20.pdf", OpensFile, work + "/#frag?q=1%20.pdf"},
        // Programs are no documents: the desktop could run them.
        {"run-me.sh", Refused, script},
        {"/bin/sh", Refused, "/bin/sh"},
        {"file:", OpensFile, work + "/file:"},
        {"<b>x</b>&amp;.pdf", OpensFile, work + "/<b>x</b>&amp;.pdf"},
        // A file: URL is the file it names, never a path beneath the library's folder.
        {"file:///bin/sh", Refused, "/bin/sh"},
        {"file:-rf", OpensFile, work + "/file:-rf"},
        {"~", NoDatasheet, QString()},
        {"www.example.com/s.pdf", OpensWebAddress, "http://www.example.com/s.pdf"},
        {"xterm", Missing, "No such file or directory"},
        {"-e xterm", Missing, "No such file or directory"},
        {"javascript:alert(1)", Missing, "No such file or directory"},
        {"mailto:someone@example.com", Missing, "No such file or directory"},
        {"http://", Missing, "No such file or directory"},
        {"https://example.com/s.pdf?a=1&b=$(x)", OpensWebAddress, "https://example.com/s.pdf?a=1&b=$(x)"},
    };
    QByteArray content = "(AsciiLibrary \"component\"\n (Components\n";
    for (const auto& c : cases)
        content += QByteArray("  (Component\n   (Part \"") + c.value + "\")\n   (Attributes\n    (Datasheet \"" + c.value +
                   "\")\n   )\n  )\n";
    content += " )\n)\n";
    const QString exportPath = dir.filePath(QStringLiteral("sheets.asc"));
    writeFile(exportPath, content);
    ReadASCIIComponents(db.catalog(), exportPath, QStringLiteral("sheets.eli"));

    showWindow();
    showPage(ComponentSearchPage);
    control<QDoubleSpinBox>("spinComponentMinimumPitch")->setValue(0.0);
    auto* grid = control<QTableView>("dbgridComponents");
    auto* sheetText = control<QLabel>("dbtxDataSheet");
    RecordingOpener desktop;
    qsizetype calls = 0;
    for (int row = 0; row < int(std::size(cases)); ++row) {
        const auto& c = cases[row];
        grid->setCurrentIndex(grid->model()->index(row, 1));
        ASSERT_EQ(grid->model()->index(row, 1).data().toString(), QLatin1String(c.value));
        ASSERT_EQ(sheetText->text(), QLatin1String(c.value));
        // Shown as it stands, never as markup: the label makes room for every character.
        EXPECT_GE(sheetText->sizeHint().width(), sheetText->fontMetrics().horizontalAdvance(QLatin1String(c.value)))
            << c.value;
        ErrorBoxWatch boxes;
        QTest::mouseDClick(sheetText, Qt::LeftButton);
        const bool opens = c.outcome == OpensFile || c.outcome == OpensWebAddress;
        const QList<QUrl> opened = desktop.opened(calls + 1, opens ? 10000 : 300);
        ASSERT_EQ(opened.size(), calls + (opens ? 1 : 0)) << c.value;
        switch (c.outcome) {
        case OpensFile:
            ++calls;
            EXPECT_TRUE(boxes.boxes().empty()) << c.value << ": " << boxes.boxes().front().text.toStdString();
            EXPECT_TRUE(opened.back().isLocalFile()) << c.value;
            EXPECT_EQ(opened.back().toLocalFile(), c.opened) << c.value;
            break;
        case OpensWebAddress:
            ++calls;
            EXPECT_TRUE(boxes.boxes().empty()) << c.value;
            EXPECT_EQ(opened.back().toString(QUrl::FullyEncoded), c.opened) << c.value;
            break;
        case Missing:
            // Taken as a file name, which names no file: the system's words, nothing opened.
            ASSERT_EQ(boxes.boxes().size(), 1u) << c.value;
            EXPECT_TRUE(boxes.boxes().front().text.endsWith(c.opened + QLatin1Char('.')))
                << c.value << ": " << boxes.boxes().front().text.toStdString();
            break;
        case NoDatasheet:
            EXPECT_TRUE(boxes.boxes().empty()) << c.value;
            break;
        case Refused:
            ASSERT_EQ(boxes.boxes().size(), 1u) << c.value;
            EXPECT_TRUE(boxes.boxes().front().text.contains(c.opened)) << c.value;
            EXPECT_TRUE(boxes.boxes().front().text.endsWith(QLatin1String("it is a program, not a document.")))
                << c.value << ": " << boxes.boxes().front().text.toStdString();
            break;
        }
    }
    EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral("/pwned")));
}

INSTANTIATE_TEST_SUITE_P(Engines, BadInput, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         velmora::test::engineName<::testing::TestParamInfo<Engine>>);

} // namespace

