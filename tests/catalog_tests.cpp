/*
 * Runs the catalog against live SQLite and PostgreSQL databases, and the statement rewriters
 * against fixed texts. Tests on the shared fixture run once for each of the two engines, write
 * rows through prepared statements or plain SQL, and compare what comes back, mostly as text with
 * tabs between values and NULL spelled out. Tests of older catalogs bring a database into an
 * earlier shape and then open it again, because opening is what upgrades it. The rewriter tests
 * need no database: they pair an input with its expected output, and many pairs are equal because
 * the text must be left alone.
 */
#include "catalog/Catalog.h"
#include "catalog/CatalogError.h"
#include "catalog/Dialect.h"
#include "catalog/DriverNoise.h"
#include "catalog/RowGroup.h"
#include "catalog/SchemaText.h"
#include "catalog/StatementRewriter.h"
#include "catalog/Statements.h"
#include "tests/support/PostgresServer.h"
#include "tests/support/TestCatalog.h"

#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

using namespace velmora;
using velmora::test::TestCatalog;

namespace {

// GoogleTest builds a new fixture object for each test, so a test starts with its own TestCatalog
// for the engine it is given as parameter. The tests count on empty tables at that point: several
// expect the first UID handed out to be 1.
class CatalogOperations : public ::testing::TestWithParam<Engine> {
protected:
    TestCatalog db{GetParam()};
    // Refers into db, so db has to stay declared above it: members are initialised in the order of
    // their declaration.
    Catalog& catalog = db.catalog();

    // Stores a pattern whose UID and name matter to the test and whose other values are fixed:
    // library 1, type S, pitch 0.05, two pads. All seven parameters are bound because a run with
    // one missing raises an error. A failure of the engine comes out as an exception, which the
    // tests of too long names rely on.
    void insertPattern(int uid, const QString& name)
    {
        catalog.statement(sql::qNewPattern)
            .bind(QStringLiteral("Hash"), 7)
            .bind(QStringLiteral("LibraryUID"), 1)
            .bind(QStringLiteral("Pads"), 2)
            .bind(QStringLiteral("PatternName"), name)
            .bind(QStringLiteral("PatternType"), QStringLiteral("S"))
            .bind(QStringLiteral("PitchInches"), 0.05)
            .bind(QStringLiteral("UID"), uid)
            .run();
    }
};

// What reaches the message handler that the program found installed.
QStringList heardMessages;
// Qt takes a message handler as a plain function pointer, so this cannot be a lambda with
// captures, and the list it fills has to live outside the tests.
void hearMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    heardMessages << message;
}

// A connection whose server ends it while its prepared statements stand; what the driver
// says on the way out.
QStringList messagesOfALostConnection(TestCatalog& db)
{
    // The function is called twice in one test; without this the second result would still hold
    // the messages of the first and the noise in them.
    heardMessages.clear();
    {
        // The inner block ends the lost connection's life before the list is returned. What the
        // driver says while it gives up the prepared statements is therefore among the messages,
        // and the program's own warning comes after it.
        auto lost = db.connectAgain();
        // Three different tables, so that several statements have been prepared on this connection
        // by the time the server ends it.
        for (const char* table : {tables::Patterns, tables::Components, tables::Manufacturers})
            (void)lost->nextUID(QLatin1String(table));
        // The process number has to be asked over the connection that is to be lost, while the
        // order to end it goes over the other one, which must survive for the second call.
        QSqlQuery pid(lost->database());
        EXPECT_TRUE(pid.exec(QStringLiteral("select pg_backend_pid()")) && pid.next());
        QSqlQuery end(db.catalog().database());
        EXPECT_TRUE(end.exec(QStringLiteral("select pg_terminate_backend(%1)").arg(pid.value(0).toInt())));
        // A fourth table, asked for after the end. That it throws proves the connection is really
        // gone; otherwise a quiet driver would prove nothing.
        EXPECT_THROW((void)lost->nextUID(QLatin1String(tables::DataSheets)), CatalogError);
    }
    // A message that the filter has no reason to hold back. It is sent after the noise, so a
    // filter that swallowed everything from the first noise on would be found out.
    qWarning("the program's own warning");
    return heardMessages;
}

TEST(DriverNoise, ALostServerLeavesOnlyTheProgramsOwnMessages)
{
    TestCatalog db(Engine::PostgreSQL);
    // The listening handler goes in before quietDriverNoise is called, so that it is the one found
    // installed and gets what the filter lets through. The guard puts the earlier handler back
    // however the test ends, whichever handler stands by then.
    const QtMessageHandler before = qInstallMessageHandler(hearMessage);
    const auto restore = qScopeGuard([&] { qInstallMessageHandler(before); });
    const auto isNoise = [](const QString& m) { return m.startsWith(QLatin1String("Unable to free statement")); };
    // The driver's noise, as the program would print it without the filter.
    const QStringList unfiltered = messagesOfALostConnection(db);
    // Shows that the driver does make the noise when nothing filters it. If it stopped doing so,
    // the check after quietDriverNoise would pass without testing anything, and this one would
    // fail instead.
    EXPECT_TRUE(std::any_of(unfiltered.begin(), unfiltered.end(), isNoise)) << unfiltered.join('\n').toStdString();
    quietDriverNoise();
    const QStringList filtered = messagesOfALostConnection(db);
    EXPECT_FALSE(std::any_of(filtered.begin(), filtered.end(), isNoise)) << filtered.join('\n').toStdString();
    EXPECT_TRUE(filtered.contains(QStringLiteral("the program's own warning")));
}

TEST_P(CatalogOperations, NextUidIsLargestPlusOneWhateverTheRowCount)
{
    // An empty table has no largest UID, and the numbering then starts at 1.
    EXPECT_EQ(catalog.nextUID(QStringLiteral("Patterns")), 1);
    // The UIDs are neither in order nor without gaps: a count plus one would give 4, the last row
    // plus one 6, and only the largest plus one gives 42.
    insertPattern(3, QStringLiteral("A"));
    insertPattern(41, QStringLiteral("B"));
    insertPattern(5, QStringLiteral("C"));
    EXPECT_EQ(catalog.nextUID(QStringLiteral("Patterns")), 42);
    // The three patterns were stored under library 1, so this empties the table. The answer is 1
    // again: the next UID comes from the rows that are there, not from a counter that remembers
    // 41.
    catalog.statement(sql::qEmptyPatternLibrary).bind(QStringLiteral("LibraryUID"), 1).run();
    EXPECT_EQ(catalog.nextUID(QStringLiteral("Patterns")), 1);
}

TEST_P(CatalogOperations, ColumnWidthsAreTheDeclaredOnesAndZeroForUnknownNames)
{
    // VelmoraHint is 127 wide in one table and 50 in another, so a width has to be found by table
    // and column together. The last two cases ask for a column and a table that do not exist: the
    // answer is 0, not an error.
    const struct {
        const char* table;
        const char* column;
        int width;
    } cases[] = {
        {"PatternFileNames", "FileName", 127},   {"PatternFileNames", "VelmoraName", 50},
        {"PatternFileNames", "VelmoraHint", 127}, {"ComponentFileNames", "VelmoraHint", 50},
        {"ComponentFileNames", "FileName", 127}, {"Patterns", "PatternName", 50},
        {"Patterns", "PatternType", 1},          {"Components", "ComponentName", 50},
        {"DataSheets", "DataSheetFileName", 127}, {"Patterns", "NoSuchColumn", 0},
        {"NoSuchTable", "FileName", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(catalog.columnWidth(QLatin1String(c.table), QLatin1String(c.column)), c.width)
            << c.table << "." << c.column;
}

TEST_P(CatalogOperations, LookupOrInsertComparesEveryCharacterExactly)
{
    // Each value holds something that SQL or a rewriter could take for its own: quotes of both
    // kinds, a closing quote followed by a condition, the wildcards of like, the text of a
    // position call, characters outside ASCII, and blanks at both ends that a comparison might
    // drop.
    const QStringList values{
        QStringLiteral("O'Brien's \"parts\""), QStringLiteral("x' or '1'='1"), QStringLiteral("a%b_c\\d"),
        QStringLiteral("position('a' in b)"), QStringLiteral("Café €"), QStringLiteral(" padded "),
    };
    QList<int> uids;
    for (const QString& v : values)
        uids << catalog.lookupOrInsert(QStringLiteral("Manufacturers"), v, QStringLiteral("ManufacturerName"));
    // Six different values, six inserts, numbered from 1. The second round then has to find each
    // one again; a value changed on its way in or compared loosely would give another UID or a
    // seventh row.
    EXPECT_EQ(uids, (QList<int>{1, 2, 3, 4, 5, 6}));
    for (qsizetype i = 0; i < values.size(); ++i)
        EXPECT_EQ(catalog.lookupOrInsert(QStringLiteral("Manufacturers"), values[i], QStringLiteral("ManufacturerName")),
                  uids[i]);
    EXPECT_EQ(db.count(QStringLiteral("Manufacturers")), 6);
    // Read back directly, since a lookup that distorted a value the same way on storing and on
    // searching would still find it. The first value has the quotes, the last one the blanks at
    // its ends.
    EXPECT_EQ(db.rows(QStringLiteral("select ManufacturerName from Manufacturers where UID = 1")), values[0]);
    EXPECT_EQ(db.rows(QStringLiteral("select ManufacturerName from Manufacturers where UID = 6")), values[5]);
}

TEST_P(CatalogOperations, LookupOrInsertTakesTheFirstOfTwoEqualRowsAndInsertsNothing)
{
    // Nothing stops two patterns from having the same name, so the lookup has to choose, and it
    // must choose the same one whenever it is asked: the row with the smaller UID.
    insertPattern(1, QStringLiteral("SO8"));
    insertPattern(2, QStringLiteral("SO8"));
    EXPECT_EQ(catalog.lookupOrInsert(QStringLiteral("Patterns"), QStringLiteral("SO8"), QStringLiteral("PatternName")), 1);
    EXPECT_EQ(db.count(QStringLiteral("Patterns")), 2);
    // A missing name gets a placeholder row: only its name and UID.
    EXPECT_EQ(catalog.lookupOrInsert(QStringLiteral("Patterns"), QStringLiteral("SO14"), QStringLiteral("PatternName")), 3);
    // LibraryUID is NULL too, so a placeholder belongs to no library until something else fills it
    // in.
    EXPECT_EQ(db.rows(QStringLiteral("select UID, LibraryUID, PatternName, PatternType, Pads, PitchInches, Hash "
                                     "from Patterns where UID = 3")),
              QStringLiteral("3\tNULL\tSO14\tNULL\tNULL\tNULL\tNULL"));
}

// Within a group of rows, where the lookup may run under the group's lock (on PostgreSQL
// together with its insert), it finds and adds what it does alone.
TEST_P(CatalogOperations, LookupOrInsertWithinAGroupOfRowsFindsAndAddsWhatItDoesAlone)
{
    // Rows for the special cases: a UID of 0, a name stored twice under 4 and 7, and a name with a
    // quote. The largest UID is 7, so the first new row gets 8.
    db.rows(QStringLiteral("insert into Manufacturers (UID, ManufacturerName) values (0, 'Zero'), (4, 'Twice'), "
                           "(7, 'Twice'), (2, 'O''Brien')"));
    const QString manufacturers = QStringLiteral("Manufacturers");
    const QString column = QStringLiteral("ManufacturerName");
    QList<int> uids;
    RowGroup group(catalog, {manufacturers});
    try {
        // Traced through: First is new and gets 8, O'Brien is found at 2, Twice at 4 rather than
        // 7, Zero is taken as missing and gets 9, New gets 10, First is found at 8. The second
        // Zero meets the row of UID 0 again, counts as missing again and gets 11, although 9 holds
        // the same name.
        group.around([&] {
            // The first opens the group; the others run under its lock.
            for (const char* value : {"First", "O'Brien", "Twice", "Zero", "New", "First", "Zero"})
                uids << catalog.lookupOrInsert(manufacturers, QLatin1String(value), column);
            // 132 characters for a column of 127, and the excess is blanks. A varchar column on
            // PostgreSQL cuts off excess blanks without an error, so the refusal must come from a
            // length test that counts them. The exception leaves around() and ends the group.
            catalog.lookupOrInsert(manufacturers, QStringLiteral("TI") + QString(130, QLatin1Char(' ')), column);
        });
        ADD_FAILURE() << "a manufacturer longer than its column was stored";
    } catch (const CatalogError& e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("ManufacturerName is longer than 127 characters"))) << e.what();
    }
    // A row of UID 0 counts as none, whenever the value is looked up; the rows before the
    // failure stay.
    EXPECT_EQ(uids, (QList<int>{8, 2, 4, 9, 10, 8, 11}));
    EXPECT_EQ(db.rows(QStringLiteral("select UID, ManufacturerName from Manufacturers where UID > 7 order by UID")),
              QStringLiteral("8\tFirst\n9\tZero\n10\tNew\n11\tZero"));
    // Four rows put in at the start and the four new ones 8 to 11; the name that was too long
    // added none.
    EXPECT_EQ(db.count(manufacturers), 8);
}

// A failure in the middle of a group's row takes the catalog back to the group's start and
// writes its whole rows again: the rows before it stay, with their UIDs, and nothing of the
// row that failed, whose first statement the engine had taken.
TEST_P(CatalogOperations, AFailureInsideARowKeepsTheGroupsWholeRowsAndNothingOfThatRow)
{
    static const char insert[] = "insert into Manufacturers (UID, ManufacturerName) values (:UID, :Name)";
    const QString manufacturers = QStringLiteral("Manufacturers");
    // Writes a row under whatever UID it is given, so that a test can also hand it one that is
    // already taken.
    const auto store = [&](int uid, const QString& name) {
        catalog.statement(insert).bind(QStringLiteral("UID"), uid).bind(QStringLiteral("Name"), name).run();
    };
    RowGroup group(catalog, {manufacturers});
    try {
        group.around([&] {
            // First gets 1 and Second 2. The third row gets 3, stores Half under it, and then
            // fails on UID 1. Half must go with it although the engine had accepted it, while 1
            // and 2 must survive the step back to the group's start.
            for (const char* name : {"First", "Second"})
                catalog.storeUnderNextUID(manufacturers, [&](int uid) { store(uid, QLatin1String(name)); });
            catalog.storeUnderNextUID(manufacturers, [&](int uid) {
                store(uid, QStringLiteral("Half"));
                store(1, QStringLiteral("Again"));  // the first row's UID: refused by the engine
            });
        });
        ADD_FAILURE() << "a row whose UID was taken was stored";
    } catch (const CatalogError&) {
    }
    EXPECT_EQ(db.rows(QStringLiteral("select UID, ManufacturerName from Manufacturers order by UID")),
              QStringLiteral("1\tFirst\n2\tSecond"));
    // The catalog goes on as before.
    EXPECT_EQ(catalog.storeUnderNextUID(manufacturers, [&](int uid) { store(uid, QStringLiteral("Next")); }), 3);
    EXPECT_EQ(db.count(manufacturers), 3);
}

// The other program holds the table's row lock from before its insert until 300 ms after
// it: the first lookup, outside the lock, cannot see the row yet. Asked again under the
// lock, alone or as the first of a group of rows, it finds it.
TEST_P(CatalogOperations, LookupOrInsertFindsTheValueAnotherProgramStoredWhileItWaitedForTheLock)
{
    const QString manufacturers = QStringLiteral("Manufacturers");
    // The two ways take the lock at different places: alone, the lookup takes it for itself; in a
    // group, the first lookup opens the group.
    for (const bool inGroup : {false, true}) {
        // Both passes expect M under UID 1, so the row of the first pass has to go before the
        // second.
        db.rows(QStringLiteral("delete from Manufacturers"));
        // Carries one word from the other thread: true once its row is inserted but not yet
        // committed, false if it failed before that. A promise can be set just once; told keeps
        // the handler below from setting it again, which would throw out of the thread and end the
        // program.
        std::promise<bool> holding;
        bool told = false;
        std::string otherError;
        // Uses the variables above by reference, so they must be declared before the thread. A
        // jthread joins when it is destroyed, which keeps them alive long enough even if the test
        // leaves early.
        std::jthread other([&] {
            try {
                // Opened inside the thread, because Qt allows a database connection to be used
                // only from the thread that created it.
                const std::unique_ptr<Catalog> second = db.connectAgain();
                second->storeUnderNextUID(manufacturers, [&](int uid) {
                    // A plain query on the second connection, run inside storeUnderNextUID and so
                    // under the lock that it holds. A failed exec is turned into an exception
                    // here, since QSqlQuery itself reports failure only through its return value.
                    QSqlQuery insert(second->database());
                    insert.prepare(QStringLiteral("insert into Manufacturers (UID, ManufacturerName) values (:u, 'M')"));
                    insert.bindValue(QStringLiteral(":u"), uid);
                    if (!insert.exec())
                        throw std::runtime_error(insert.lastError().text().toStdString());
                    // The word goes out before the pause, so the lookup on the main thread starts
                    // while this row is uncommitted. The lock is given up only after this function
                    // has returned, about 300 ms later.
                    holding.set_value(true);
                    told = true;
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                });
            } catch (const std::exception& e) {
                otherError = e.what();
                if (!told)
                    holding.set_value(false);
            }
        });
        // Waits until the other row is in place. Without this the lookup could come first, store M
        // itself, and the test would pass or fail by chance.
        const bool held = holding.get_future().get();
        int uid = 0;
        const auto lookUp = [&] { uid = catalog.lookupOrInsert(manufacturers, QStringLiteral("M"), QStringLiteral("ManufacturerName")); };
        // If the other thread failed, nothing is looked up at all: uid stays 0 and the assertion
        // on otherError below ends the test with the message of that thread.
        if (held && inGroup) {
            RowGroup group(catalog, {manufacturers});
            group.around(lookUp);
        } else if (held) {
            lookUp();
        }
        // The thread writes otherError, so it has to be finished before the string is read.
        other.join();
        ASSERT_EQ(otherError, "");
        // A lookup that trusted its first answer would have stored a second M under UID 2 after
        // the wait. UID 1 and a single row show that it asked again.
        EXPECT_EQ(uid, 1) << (inGroup ? "in a group" : "alone");
        EXPECT_EQ(db.rows(QStringLiteral("select UID, ManufacturerName from Manufacturers")), QStringLiteral("1\tM"))
            << (inGroup ? "in a group" : "alone");
    }
}

// Rows waiting in a group to be sent together are sent before a query that names their
// table, wherever it names it, so that the query sees them: rows of a plain insert (on
// PostgreSQL streamed by COPY) and of one that computes a value (sent several to an insert).
TEST_P(CatalogOperations, AQueryInsideAGroupSeesTheRowsWaitingToBeSentToItsTable)
{
    // The two inserts store the same names, as these have no blanks to trim; they differ in the
    // form of the value, which decides the way the rows are sent.
    static const char plain[] = "insert into Manufacturers (UID, ManufacturerName) values (:UID, :Name)";
    static const char computed[] = "insert into Manufacturers (UID, ManufacturerName) values (:UID, trim(:Name))";
    const QString manufacturers = QStringLiteral("Manufacturers");
    // The queries name the table once directly and once inside a subselect. With A, B and C stored
    // under 1 to 3, the count is 3 and one plus the largest UID is 4; if a row were still waiting,
    // both would give less.
    const struct {
        const char* insert;
        const char* query;
        const char* gives;
    } cases[] = {
        {plain, "select count(*) from Manufacturers", "3"},
        {plain, "select 1 + (select max(UID) from Manufacturers)", "4"},
        {computed, "select count(*) from Manufacturers", "3"},
        {computed, "select 1 + (select max(UID) from Manufacturers)", "4"},
    };
    for (const auto& c : cases) {
        db.rows(QStringLiteral("delete from Manufacturers"));
        QString seen;
        RowGroup group(catalog, {manufacturers});
        // The insert is announced by its text, before the group begins, and the same text is used
        // for the statement that binds the rows.
        group.sendTogether(QLatin1String(c.insert));
        group.around([&] {
            for (const char* name : {"A", "B", "C"})
                catalog.storeUnderNextUID(manufacturers, [&](int uid) {
                    catalog.statement(c.insert).bind(QStringLiteral("UID"), uid).bind(QStringLiteral("Name"), QLatin1String(name)).run();
                });
            // Opened, read and closed within the group, after the third row was run and before
            // anything else could have sent the waiting rows.
            Statement& q = catalog.statement(c.query);
            q.open();
            seen = q.next() ? q.value(0).toString() : QStringLiteral("no row");
            q.close();
        });
        EXPECT_EQ(seen, QLatin1String(c.gives)) << c.insert << ": " << c.query;
        // Counted once more after the group has ended: rows already sent for the sake of the query
        // must not be sent a second time.
        EXPECT_EQ(db.count(manufacturers), 3) << c.insert << ": " << c.query;
    }
}

// Rows sent several to an insert take each value to its own place, whichever order their
// names were bound in and however often the insert names one.
TEST_P(CatalogOperations, RowsSentTogetherKeepEachValueInItsPlace)
{
    // Three names for four places, since Name stands twice. Values matched by the order of
    // binding, or by counting places, would end up in the wrong one.
    static const char insert[] =
        "insert into Manufacturers (UID, ManufacturerName) values (:UID, :Name || '-' || :Tag || '-' || :Name)";
    const QString manufacturers = QStringLiteral("Manufacturers");
    RowGroup group(catalog, {manufacturers});
    group.sendTogether(QLatin1String(insert));
    group.around([&] {
        // The name and the tag both carry the row's UID, so a value that slipped into a
        // neighbouring row would show as well: the row with UID 2 must read N2-t2-N2.
        for (int row = 0; row < 5; ++row)
            catalog.storeUnderNextUID(manufacturers, [&](int uid) {
                Statement& s = catalog.statement(insert);
                const QString name = QStringLiteral("N%1").arg(uid);
                const QString tag = QStringLiteral("t%1").arg(uid);
                // Even rows bind Name before Tag and odd rows the other way round, so rows of both
                // orders have to fit into the same insert.
                if (row % 2 == 0)
                    s.bind(QStringLiteral("UID"), uid).bind(QStringLiteral("Name"), name).bind(QStringLiteral("Tag"), tag);
                else
                    s.bind(QStringLiteral("UID"), uid).bind(QStringLiteral("Tag"), tag).bind(QStringLiteral("Name"), name);
                s.run();
            });
    });
    EXPECT_EQ(db.rows(QStringLiteral("select UID, ManufacturerName from Manufacturers order by UID")),
              QStringLiteral("1\tN1-t1-N1\n2\tN2-t2-N2\n3\tN3-t3-N3\n4\tN4-t4-N4\n5\tN5-t5-N5"));
}

// A row whose value the catalog refuses while it is bound is dropped whole: the next row,
// sent with others, runs with its own values only.
TEST_P(CatalogOperations, ARowRefusedWhileBoundLeavesNoValueToTheNext)
{
    static const char plain[] = "insert into Manufacturers (UID, ManufacturerName) values(:UID, :Name)";
    const QString manufacturers = QStringLiteral("Manufacturers");
    RowGroup group(catalog, {manufacturers});
    group.sendTogether(QLatin1String(plain));
    int refused = 0;
    group.around([&] {
        for (int row = 0; row < 3; ++row)
            catalog.storeUnderNextUID(manufacturers, [&](int uid) {
                Statement& s = catalog.statement(plain);
                try {
                    // The UID is bound first and taken, for example 91 in the first row; then the
                    // name is refused because it holds a zero character, which PostgreSQL text
                    // cannot store. The run is not reached, and the statement is left with half a
                    // row.
                    s.bind(QStringLiteral("UID"), 90 + uid).bind(QStringLiteral("Name"), QStringLiteral("bad") + QChar(0));
                } catch (const CatalogError&) {
                    ++refused;
                }
                // The same statement object is bound afresh. If 91 or anything else of the refused
                // row were left in it, the table would show it instead of 1, 2 and 3.
                s.bind(QStringLiteral("UID"), uid).bind(QStringLiteral("Name"), QStringLiteral("M%1").arg(uid)).run();
            });
    });
    // One refusal for each of the three rows, on SQLite as well, so the check on the value does
    // not depend on the engine.
    EXPECT_EQ(refused, 3);
    EXPECT_EQ(db.rows(QStringLiteral("select UID, ManufacturerName from Manufacturers order by UID")),
              QStringLiteral("1\tM1\n2\tM2\n3\tM3"));
}

// A group's rows of a second table wait for the first one's and go together after them (on
// PostgreSQL by a COPY of their own, bytes in their hex form): every byte comes back as
// stored, whatever it means in the engine's text forms.
TEST_P(CatalogOperations, BytesSentTogetherAfterAnotherTablesRowsComeBackExactly)
{
    static const char plain[] = "insert into Manufacturers (UID, ManufacturerName) values (:UID, :Name)";
    const QString manufacturers = QStringLiteral("Manufacturers");
    QByteArray everyByte;
    // The counter is an int because a byte would wrap around after 255 and the loop would never
    // end.
    for (int b = 0; b < 256; ++b)
        everyByte += char(b);
    // The second value spells out things that mean something to COPY: a backslash and N, which
    // there stands for null, a tab, a line break, and the text of a hex escape. The third is a
    // single zero byte, built with a length because a literal would end at it. The last is the
    // byte 255, which occurs in no valid UTF-8 text.
    const QByteArray stored[] = {everyByte, QByteArray("\\N\t\n\\x00"), QByteArray(1, '\0'), everyByte.right(1)};
    // Both tables are named when the group is made, since its rows go into both of them.
    RowGroup group(catalog, {manufacturers, QStringLiteral("PatternPads")});
    group.sendTogether(QLatin1String(plain));
    group.sendTogether(QLatin1String(sql::qNewPatternPads));
    group.around([&] {
        // A manufacturer and its pads are stored in turn under one UID, so the rows of the two
        // tables arrive interleaved and have to be kept apart until they are sent.
        for (const QByteArray& bytes : stored)
            catalog.storeUnderNextUID(manufacturers, [&](int uid) {
                catalog.statement(plain).bind(QStringLiteral("UID"), uid).bind(QStringLiteral("Name"), QStringLiteral("M%1").arg(uid)).run();
                catalog.statement(sql::qNewPatternPads).bind(QStringLiteral("PatternUID"), uid).bind(QStringLiteral("Geometry"), bytes).run();
            });
    });
    // Read with a plain query after the group has ended, so that the bytes are those the engine
    // holds. The hex form makes a difference readable in the failure text and shows zero bytes
    // too.
    QSqlQuery q(catalog.database());
    ASSERT_TRUE(q.exec(QStringLiteral("select PatternUID, Geometry from PatternPads order by PatternUID")));
    for (const QByteArray& bytes : stored) {
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(1).toByteArray().toHex(), bytes.toHex()) << "row " << q.value(0).toInt();
    }
    // No fifth row: a line break inside a value, taken for the end of a row, would have made one.
    EXPECT_FALSE(q.next());
    EXPECT_EQ(db.count(manufacturers), 4);
}

TEST_P(CatalogOperations, ClearedReferencesAreStoredAsNullAndReadAsZero)
{
    // A reference of 0 means none. bindOptionalUid stores it as NULL, while the Hash of -5 goes in
    // by the ordinary bind and has to keep its sign.
    catalog.statement(sql::qNewComponent)
        .bind(QStringLiteral("ComponentName"), QStringLiteral("TP"))
        .bindOptionalUid(QStringLiteral("DataSheetUID"), 0)
        .bind(QStringLiteral("Hash"), -5)
        .bind(QStringLiteral("LibraryUID"), 1)
        .bindOptionalUid(QStringLiteral("ManufacturerUID"), 0)
        .bindOptionalUid(QStringLiteral("PatternUID"), 0)
        .bind(QStringLiteral("UID"), 1)
        .run();
    EXPECT_EQ(db.rows(QStringLiteral("select DataSheetUID, ManufacturerUID, PatternUID, Hash from Components")),
              QStringLiteral("NULL\tNULL\tNULL\t-5"));
    // Whoever reads a NULL reference as a number gets 0 and may look that up. No data sheet has
    // the UID 0, so the result is empty, not an error. The close before the first open must do no
    // harm.
    Statement& q = catalog.statement(sql::qDataSheets);
    q.close();
    q.bind(QStringLiteral("UID"), 0).open();
    EXPECT_FALSE(q.next());
}

// A component is stored with its pattern's type and pitch, for a pattern that exists, a
// placeholder, one that is gone and none; its text is measured and its name kept
// upper-cased.
TEST_P(CatalogOperations, AComponentIsStoredWithItsPatternsTypeAndPitch)
{
    // Pattern 9 is complete. The placeholder then gets the next UID, 10, and has neither type nor
    // pitch. UID 77 is not in the table, and 0 stands for no pattern.
    insertPattern(9, QStringLiteral("SO8"));
    catalog.lookupOrInsert(QStringLiteral("Patterns"), QStringLiteral("PLACEHOLDER"), QStringLiteral("PatternName"));
    // Binds neither the type, the pitch nor the upper-cased name: the statement has to find the
    // first two from PatternUID, and the third from the name.
    const auto insert = [&](int uid, int patternUID, const QString& name) {
        catalog.statement(sql::qNewComponent)
            .bind(QStringLiteral("ComponentName"), name)
            .bindOptionalUid(QStringLiteral("DataSheetUID"), 1)
            .bind(QStringLiteral("Hash"), -7)
            .bind(QStringLiteral("LibraryUID"), 1)
            .bindOptionalUid(QStringLiteral("ManufacturerUID"), 3)
            .bindOptionalUid(QStringLiteral("PatternUID"), patternUID)
            .bind(QStringLiteral("UID"), uid)
            .run();
    };
    int uid = 0;
    // Components 1 to 4 refer to the patterns 9, 10, 77 and 0 in that order. The first takes over
    // S and 0.05. The third keeps its reference to 77 although that pattern is gone, and must be
    // stored all the same with NULL for type and pitch; the fourth has NULL for the reference too.
    for (const int patternUID : {9, 10, 77, 0})
        insert(++uid, patternUID, QStringLiteral("lm358"));
    EXPECT_EQ(db.rows(QStringLiteral("select UID, ComponentName, UpperComponentName, DataSheetUID, Hash, LibraryUID, "
                                     "ManufacturerUID, PatternUID, PatternType, PitchInches from Components order by UID")),
              QStringLiteral("1\tlm358\tLM358\t1\t-7\t1\t3\t9\tS\t0.05\n"
                             "2\tlm358\tLM358\t1\t-7\t1\t3\t10\tNULL\tNULL\n"
                             "3\tlm358\tLM358\t1\t-7\t1\t3\t77\tNULL\tNULL\n"
                             "4\tlm358\tLM358\t1\t-7\t1\t3\tNULL\tNULL\tNULL"));
    // On SQLite the upper-cased name is written by the insert itself, so the translated statement
    // has to hold the call; the row alone could not tell this from a trigger mending it
    // afterwards.
    if (GetParam() == Engine::SQLite) {
        EXPECT_TRUE(catalog.dialect().translate(QLatin1String(sql::qNewComponent)).contains(QLatin1String("upper(:ComponentName)")));
    }
    try {
        // Fifty letters fit the column exactly and the blank makes 51. The blank must be counted
        // and not trimmed away.
        insert(++uid, 9, QString(50, QLatin1Char('N')) + QStringLiteral(" "));
        ADD_FAILURE() << "a component name of 51 characters was stored";
    } catch (const CatalogError& e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("ComponentName is longer than 50 characters"))) << e.what();
    }
}

TEST_P(CatalogOperations, UpdateOfAMissingRowIsNoError)
{
    // The table is empty, so the update matches no row. Both engines count that as success, and
    // run must not turn it into an error.
    EXPECT_NO_THROW(catalog.statement(sql::qUpdatePatternFileHint)
                        .bind(QStringLiteral("Hint"), QStringLiteral("h"))
                        .bind(QStringLiteral("UID"), 99)
                        .run());
}

TEST_P(CatalogOperations, TextLongerThanItsColumnIsRejectedWithTheEnginesMessage)
{
    try {
        // One character over the width of 50, and below exactly 50: the two sides of the limit.
        insertPattern(1, QString(51, QLatin1Char('x')));
        FAIL() << "a 51-character pattern name was accepted";
    } catch (const CatalogError& e) {
        EXPECT_FALSE(e.message().isEmpty());
        // Counting inside the handler also shows that the connection can still be used. On
        // PostgreSQL a transaction left open after a failure would refuse this query.
        EXPECT_EQ(db.count(QStringLiteral("Patterns")), 0);
    }
    EXPECT_NO_THROW(insertPattern(2, QString(50, QLatin1Char('x'))));
}

TEST_P(CatalogOperations, TableAndColumnNamesThatAreNotIdentifiersAreRefused)
{
    // Names of tables and columns cannot be bound as values; they become part of the statement's
    // text and must be plain identifiers before that happens. The count at the end shows that the
    // table is still there and that the lookup stored no placeholder.
    EXPECT_THROW(catalog.nextUID(QStringLiteral("Patterns; drop table Patterns")), CatalogError);
    EXPECT_THROW(catalog.lookupOrInsert(QStringLiteral("Patterns"), QStringLiteral("x"), QStringLiteral("PatternName=1 or 1")),
                 CatalogError);
    EXPECT_EQ(db.count(QStringLiteral("Patterns")), 0);
}

TEST_P(CatalogOperations, SearchStatementsRunAsWrittenPositionIncluded)
{
    // The first condition asks for 74 with 00 somewhere behind it. In 74HC00 the 74 stands at 1,
    // and the rest from 3 on, HC00, holds 00. In 0074 the 74 stands at 3 and nothing follows it,
    // so that row is left out although it has both pieces.
    insertPattern(1, QStringLiteral("74HC00"));
    insertPattern(2, QStringLiteral("0074"));
    insertPattern(3, QStringLiteral("it's in"));
    const struct {
        const char* where;
        const char* uids;
    } cases[] = {
        {"(position('74' in upper(PatternName)) > 0) and (position('00' in substring(upper(PatternName), "
         "position('74' in upper(PatternName))+2, 99)) > 0)",
         "1"},
        {"position('''S IN' in upper(PatternName)) > 0", "3"},
        {"position(')' in PatternName) = 0", "1\n2\n3"},
    };
    // SQLite has no position function, so there the conditions work only once they are translated.
    // The literals with a doubled quote and a closing parenthesis test that the translation does
    // not lose its way inside a literal.
    for (const auto& c : cases)
        EXPECT_EQ(db.rows(QStringLiteral("select UID from Patterns where %1 order by UID").arg(QLatin1String(c.where))),
                  QLatin1String(c.uids))
            << c.where;
}

TEST_P(CatalogOperations, UnknownTableIsAnErrorWithTheEnginesMessage)
{
    try {
        catalog.nextUID(QStringLiteral("NoSuchTable"));
        FAIL() << "no error for a missing table";
    } catch (const CatalogError& e) {
        // Compared without regard to case, because PostgreSQL folds names without quotes to lower
        // case and reports them so.
        EXPECT_TRUE(e.message().contains(QStringLiteral("nosuchtable"), Qt::CaseInsensitive)) << e.what();
    }
}

// The catalog keeps the component name upper-cased beside it, and the statements read it
// there: the rows and values must be those of the statements as written.
TEST_P(CatalogOperations, TheStoredUpperCaseNameGivesWhatUpperCasingTheNameGives)
{
    // The literal with the sharp s is split in two because a hex escape takes in all hex digits
    // that follow: without the split, the e and the 74 would become part of the escape.
    const QStringList names{"74hc00", "SN74HC00N", "abc", QString::fromUtf8("\xc3\xa4\xc3\xb6-74x"),
                            QString::fromUtf8("stra\xc3\x9f" "e74"), "mIxEd 00 74", "O'Neil"};
    for (int i = 0; i < names.size(); ++i)
        catalog.statement(sql::qNewComponent)
            .bind(QStringLiteral("ComponentName"), names[i])
            .bindNullInt(QStringLiteral("DataSheetUID"))
            .bind(QStringLiteral("Hash"), i)
            .bind(QStringLiteral("LibraryUID"), 1)
            .bindNullInt(QStringLiteral("ManufacturerUID"))
            .bindNullInt(QStringLiteral("PatternUID"))
            .bind(QStringLiteral("UID"), i + 1)
            .run();
    // The call stands in the select list, nested in a substring, and behind a table alias. The
    // last text also holds it inside a literal, where it must stay: replaced there, the query
    // would search for a different text.
    const QString statements[] = {
        "select UID, upper(ComponentName) from Components order by UID",
        "select c.UID from Components c where (position('74' in upper(ComponentName)) > 0) and (position('00' in "
        "substring(upper(ComponentName), position('74' in upper(ComponentName))+2, 99)) > 0) order by c.UID",
        "select UID from Components c where position('A' in upper(c.ComponentName)) > 0 order by UID",
        "select UID from Components where position('upper(ComponentName)' in upper(ComponentName)) = 0 order by UID",
    };
    for (const QString& text : statements) {
        const QString translated = catalog.dialect().translate(text);
        // Equal rows alone would also come from a translation that did nothing, so the use of the
        // kept column is checked by itself.
        EXPECT_TRUE(translated.contains(QLatin1String("UpperComponentName"))) << translated.toStdString();
        // upper() as SQLite's own does it, a to z only.
        const QString asWritten =
            GetParam() == Engine::SQLite ? rewritePositionToInstr(text) : rewriteUpperToAsciiUpper(text);
        EXPECT_EQ(db.rowsAsGiven(translated), db.rowsAsGiven(asWritten)) << text.toStdString();
        // Two empty results would be equal as well and prove nothing; each of these statements has
        // rows to give.
        EXPECT_FALSE(db.rowsAsGiven(asWritten).isEmpty()) << text.toStdString();
    }
}

// The pattern name is kept upper-cased too, and on PostgreSQL a containment test of three
// or more letters is written as a like that the trigram index serves: the rows must be
// those of the statements as written, whatever the text holds.
TEST_P(CatalogOperations, TheRewrittenNamePieceFindsWhatTheStatementAsWrittenFinds)
{
    // Most names are there to be confused with one another by like: A%B_C, A\B, AXB and AB differ
    // just where a wildcard or an escape character would hide the difference. The exclamation
    // marks test the escape character that the like itself uses.
    const QStringList names{"SOT23-5", "sot23-6", "XSOT", "A%B_C", "A\\B", "AXB", "AB", "O'NEIL", "ab_cd",
                            QString::fromUtf8("\xc3\xa4sot"), "50% OFF", "SO T", "OFF!", "!XY"};
    for (int i = 0; i < names.size(); ++i)
        insertPattern(i + 1, names[i]);
    // Pieces such as XB, % and S are shorter than three characters and cannot be found by
    // trigrams, so they take the other path through the translation and must still give the right
    // rows.
    const char* pieces[] = {"SOT", "OT2", "A%B", "%B_", "_CD", "A\\B", "O''NEI", "23-", "SO T", "XB", "%", "S", "FF!", "!X"};
    for (const char* piece : pieces) {
        const QString text = QStringLiteral("select p.UID from Patterns p where (position('%1' in upper(PatternName)) > 0) "
                                            "order by p.UID")
                                 .arg(QLatin1String(piece));
        // On PostgreSQL the comparison runs with the engine's own upper, which may also fold the
        // umlaut. That makes no difference here, since the pieces hold ASCII characters only.
        const QString asWritten = GetParam() == Engine::SQLite ? rewritePositionToInstr(text) : text;
        const QString translated = catalog.dialect().translate(text);
        if (GetParam() == Engine::SQLite) {
            EXPECT_TRUE(translated.contains(QLatin1String("UpperPatternName"))) << translated.toStdString();
        }
        EXPECT_EQ(db.rowsAsGiven(translated), db.rowsAsGiven(asWritten)) << piece << " as " << translated.toStdString();
    }
    // Only the fourth name holds A%B as it stands. With the percent sign taken as a wildcard, the
    // names 5, 6, 7 and 9 would be found too.
    EXPECT_EQ(db.rowsAsGiven(catalog.dialect().translate(
                  QStringLiteral("select UID from Patterns where position('A%B' in upper(PatternName)) > 0"))),
              QStringLiteral("4"));
}

// The name trigram index follows every way a row is written: by the program (its kept
// upper-cased name with it), by another program without it (mended by a trigger), renamed
// and deleted. Each search finds what the statement as written finds, and the engine's own
// check finds the index equal to the names.
TEST(NameTrigramIndex, FollowsEveryWriteOfTheNames)
{
    TestCatalog db{Engine::SQLite};
    Catalog& catalog = db.catalog();
    // Six components sn74hc1 to sn74hc6, written with the program's own statement; the changes
    // below start from them.
    for (int uid = 1; uid <= 6; ++uid)
        catalog.statement(sql::qNewComponent)
            .bind(QStringLiteral("ComponentName"), QStringLiteral("sn74hc%1").arg(uid))
            .bindNullInt(QStringLiteral("DataSheetUID"))
            .bind(QStringLiteral("Hash"), uid)
            .bind(QStringLiteral("LibraryUID"), 1)
            .bindNullInt(QStringLiteral("ManufacturerUID"))
            .bindNullInt(QStringLiteral("PatternUID"))
            .bind(QStringLiteral("UID"), uid)
            .run();
    // These go to the engine untranslated, as another program would send them. Row 8 brings an
    // upper-cased name that does not fit its name, row 3 has only that one changed, row 5 gets a
    // new name with the kept one set to null, and row 7 is inserted without it.
    for (const char* statement : {
             "insert into Components (UID, LibraryUID, ComponentName, Hash) values (7, 1, 'late 74hc', 7)",
             "insert into Components (UID, LibraryUID, ComponentName, Hash, UpperComponentName) "
             "values (8, 1, 'wrong', 8, 'SN74HC8')",
             "update Components set ComponentName = 'lm358' where UID = 2",
             "update Components set UpperComponentName = 'SN74HC3 AGAIN' where UID = 3",
             "delete from Components where UID = 4",
             "update Components set ComponentName = 'sn74hc44', UpperComponentName = null where UID = 5"})
        db.rowsAsGiven(QLatin1String(statement));
    // What upper-casing the names gives: 74HC is in 1, 3, 5, 6 and 7; LM3 only in 2; WRO only in
    // 8; HC44 and HC4 only in 5, since 4 is deleted. AGAIN is in none, because it was written to
    // the kept name of row 3 and not to its name.
    for (const char* piece : {"74HC", "SN74HC", "LM3", "WRO", "AGAIN", "HC44", "LATE", "HC4"}) {
        const QString text = QStringLiteral("select c.UID from Components c where "
                                            "(position('%1' in upper(ComponentName)) > 0) order by c.UID")
                                 .arg(QLatin1String(piece));
        const QString translated = catalog.dialect().translate(text);
        // Makes sure that the search reads the index. A search that went through the names
        // themselves would give the right rows even with a stale index.
        EXPECT_TRUE(translated.contains(QLatin1String("Components_NameTrigrams"))) << translated.toStdString();
        EXPECT_EQ(db.rowsAsGiven(translated),
                  db.rowsAsGiven(QStringLiteral("select UID from Components where instr(upper(ComponentName), '%1') > 0 "
                                                "order by UID")
                                     .arg(QLatin1String(piece))))
            << piece;
    }
    // This stores no row. A full-text table takes a value inserted into the column of its own name
    // as a command, here the one that checks the index.
    db.rowsAsGiven(QStringLiteral("insert into Components_NameTrigrams (Components_NameTrigrams) values ('integrity-check')"));
    db.rowsAsGiven(QStringLiteral("insert into Patterns_NameTrigrams (Patterns_NameTrigrams) values ('integrity-check')"));
}

TEST_P(CatalogOperations, AStatementRefusesANameItsTextDoesNotHoldAndAParameterWithoutValue)
{
    // The driver drops a value under a name the text does not hold, and the row would be
    // stored with that column null; a parameter not bound in a run would keep the last
    // run's value, or be null.
    insertPattern(1, QStringLiteral("FIRST"));
    // One statement object serves the whole test, so whatever a failed attempt leaves in it would
    // reach the next one.
    Statement& insert = catalog.statement(sql::qNewPattern);
    // Binds the seven parameters of the insert except the one named; an argument that equals none
    // of the names binds them all.
    const auto bindAllBut = [&](const QString& left) {
        for (const auto& [name, value] : std::initializer_list<std::pair<const char*, QVariant>>{
                 {"Hash", 7}, {"LibraryUID", 1}, {"Pads", 2}, {"PatternName", QStringLiteral("SECOND")},
                 {"PatternType", QStringLiteral("S")}, {"PitchInches", 0.05}, {"UID", 2}})
            if (left != QLatin1String(name))
                insert.bind(QLatin1String(name), value);
    };
    try {
        // The misspelt name must be refused at the bind, not at the run, with the name in the
        // message so that the mistake can be found.
        insert.bind(QStringLiteral("Hashh"), 7);
        FAIL() << "a misspelt name was bound";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QLatin1String(":Hashh"))) << e.message().toStdString();
    }
    // The rounds build on one another. The first binds UID and leaves out Hash; the second leaves
    // out UID. If the refused run kept its values, the UID of the first round would still be there
    // and the second run would store a row.
    for (const QString& left : {QStringLiteral("Hash"), QStringLiteral("UID"), QStringLiteral("PitchInches")}) {
        bindAllBut(left);
        try {
            insert.run();
            FAIL() << "a run without " << left.toStdString() << " stored a row";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(QLatin1Char(':') + left)) << e.message().toStdString();
        }
    }
    // Neither the refused bind nor the three refused runs stored anything.
    EXPECT_EQ(db.rows(QStringLiteral("select UID, PatternName from Patterns")), QStringLiteral("1\tFIRST"));
    // Bound whole, the same statement object runs as before.
    bindAllBut({});
    insert.run();
    EXPECT_EQ(db.count(QStringLiteral("Patterns")), 2);
}

// A row that fails partway (here an overflow in the third row's value) ends the rows with
// the engine's message, never as if the rows before it were all there were.
TEST_P(CatalogOperations, AQueryThatFailsPartwayRaisesItsMessage)
{
    for (int uid = 1; uid <= 4; ++uid)
        insertPattern(uid, QStringLiteral("P%1").arg(uid));
    // The smallest 64-bit number is one below -9223372036854775807 and has no positive
    // counterpart. For UID 1 and 2 the result still fits; from UID 3 on abs overflows, which both
    // engines report as an error.
    const QString text = QStringLiteral("select abs(-9223372036854775807 - case when UID >= 3 then 1 else 0 end) "
                                        "from Patterns order by UID");
    int read = 0;
    EXPECT_THROW(
        {
            const auto rows = catalog.select(text);
            while (rows->next())
                ++read;
        },
        CatalogError);
    // How many rows come before the error depends on whether the engine hands them out as it
    // computes them, which gives two, or computes the whole result first, which gives none. Both
    // are right; three would mean that the failed row was delivered.
    EXPECT_LT(read, 3);
}

// A read given a budget is stopped once it runs past it, says so, and leaves the session as
// it found it: the next statement runs as long as it needs. Within a transaction the server
// would end with the stopped statement, no budget is given there.
TEST_P(CatalogOperations, AStatementPastItsBudgetIsStoppedAndTheSessionGoesOn)
{
    // Both engines count through a recursive select: this one for minutes.
    const auto counting = [](int to) {
        return QStringLiteral("with recursive g(x) as (select 1 union all select x + 1 from g where x < %1) "
                              "select count(*) from g")
            .arg(to);
    };
    // Asks the PostgreSQL session for its time limit as text. SQLite has no such setting, so this
    // is called only where server is true.
    const auto setting = [this] {
        const auto rows = catalog.select(QStringLiteral("show statement_timeout"));
        return rows->next() ? rows->value(0).toString() : QString();
    };
    const bool server = GetParam() == Engine::PostgreSQL;
    const QString before = server ? setting() : QString();
    {
        // The budget lasts as long as this object. It lives in a block of its own so that the
        // checks after the block see the session with the budget given back.
        const std::unique_ptr<StepBudget> budget = catalog.limitSteps(std::chrono::milliseconds(20));
        ASSERT_NE(budget, nullptr);
        EXPECT_FALSE(budget->ranOut());
        // The statement may be stopped while it is started or while its rows are read, so both are
        // inside the check. The 2000000000 still fits into an int and takes far longer than the 20
        // ms allowed.
        EXPECT_THROW(
            {
                const auto rows = catalog.select(counting(2000000000));
                while (rows->next()) {
                }
            },
            CatalogError);
        // Lets a caller tell a statement that ran out of time from one that failed for another
        // reason, as both raise a CatalogError.
        EXPECT_TRUE(budget->ranOut());
    }
    if (server) {
        // The limit must be what it was before, which need not be none.
        EXPECT_EQ(setting(), before);
    }
    // Longer than the budget was, to its end.
    const auto rows = catalog.select(counting(300000));
    ASSERT_TRUE(rows->next());
    EXPECT_EQ(rows->value(0).toInt(), 300000);

    // Inside a transaction the PostgreSQL catalog must answer with no budget, while SQLite still
    // gives one. Callers therefore have to expect a null pointer.
    CatalogTransaction transaction(catalog, CatalogTransaction::Reading);
    EXPECT_EQ(catalog.limitSteps(std::chrono::milliseconds(20)) == nullptr, server);
}

TEST_P(CatalogOperations, AGenericQueryRunsAsWrittenAndRefusesValues)
{
    insertPattern(1, QStringLiteral("A:B"));
    // Nothing in the text is a parameter: the colon stands inside a literal.
    const auto rows = catalog.select(QStringLiteral("select PatternName from Patterns where PatternName = 'A:B'"));
    ASSERT_TRUE(rows->next());
    EXPECT_EQ(rows->value(0).toString(), QStringLiteral("A:B"));
    // The text has no parameter, so a value has no place to go, and the bind is an error instead
    // of being ignored.
    EXPECT_THROW(rows->bind(QStringLiteral("UID"), 1), Error);
    // The unknown table is reported by select itself, before a row is asked for.
    EXPECT_THROW(catalog.select(QStringLiteral("select nothing from NoSuchTable")), CatalogError);
}

// Catalogs made by earlier versions: on SQLite without the stored pattern name, its
// triggers and the search indexes (the component name was generated there, or missing in
// older ones still); on PostgreSQL without the stored component name.
void makeOlder(TestCatalog& db, Engine engine, bool componentNameGenerated)
{
    // The flag has no meaning on PostgreSQL; there is a single older shape, which lacks just this
    // column.
    if (engine == Engine::PostgreSQL) {
        db.rowsAsGiven(QStringLiteral("alter table Components drop column UpperComponentName"));
        return;
    }
    // The order matters: SQLite refuses to drop a column while an index or a trigger still uses
    // it, so those go before the two alter table statements. Some indexes are made again under
    // their old names with fewer columns, so that opening has to notice the difference by their
    // content and not by their name.
    for (const char* statement : {
             "drop trigger Patterns_NameTrigrams_Insert", "drop trigger Patterns_NameTrigrams_Update",
             "drop trigger Patterns_NameTrigrams_Delete", "drop table Patterns_NameTrigrams",
             "drop trigger Components_NameTrigrams_Insert", "drop trigger Components_NameTrigrams_Update",
             "drop trigger Components_NameTrigrams_Delete", "drop table Components_NameTrigrams",
             "drop index Patterns_PatternName",
             "create index Patterns_PatternName on Patterns (PatternName)", "drop index Patterns_Hash",
             "drop index Components_Hash", "create index Components_Hash on Components (Hash, UID)",
             "drop index Components_ComponentName",
             "create index Components_ComponentName on Components (ComponentName, UID)",
             "drop trigger Patterns_UpperPatternName_Insert", "drop trigger Patterns_UpperPatternName_Update",
             "drop trigger Components_UpperComponentName_Insert", "drop trigger Components_UpperComponentName_Update",
             "drop index Patterns_Search", "alter table Patterns drop column UpperPatternName",
             "create index Patterns_Search on Patterns (LibraryUID, upper(PatternName), PatternType, PitchInches, Pads)",
             "drop index Components_Search", "create index Components_LibraryUID on Components (LibraryUID)",
             "alter table Components drop column UpperComponentName"})
        db.rowsAsGiven(QLatin1String(statement));
    // As the version before made it; SQLite adds only a virtual generated column to a table.
    if (componentNameGenerated)
        db.rowsAsGiven(QStringLiteral("alter table Components add column UpperComponentName text "
                               "generated always as (upper(ComponentName)) virtual"));
}

// The parameter is the engine together with whether the component name was a generated column in
// the older catalog.
class OlderCatalog : public ::testing::TestWithParam<std::tuple<Engine, bool>> {};

TEST_P(OlderCatalog, GainsTheStoredNamesOnOpeningOrIsSearchedWithTheStatementsAsWritten)
{
    const auto [engine, componentNameGenerated] = GetParam();
    // makeOlder ignores the flag on PostgreSQL, so this combination would only repeat the other
    // one.
    if (engine == Engine::PostgreSQL && componentNameGenerated)
        GTEST_SKIP() << "one older shape on PostgreSQL";
    TestCatalog db{engine};
    // Takes the catalog as an argument because rows are written through two of them: the one that
    // made the database and the one opened on its older shape.
    const auto insertPattern = [&](Catalog& catalog, int uid, const char* name) {
        catalog.statement(sql::qNewPattern)
            .bind(QStringLiteral("Hash"), uid)
            .bind(QStringLiteral("LibraryUID"), 1)
            .bind(QStringLiteral("Pads"), 2)
            .bind(QStringLiteral("PatternName"), QLatin1String(name))
            .bind(QStringLiteral("PatternType"), QStringLiteral("S"))
            .bind(QStringLiteral("PitchInches"), 0.05)
            .bind(QStringLiteral("UID"), uid)
            .run();
    };
    const auto insertComponent = [&](Catalog& catalog, int uid, const char* name) {
        catalog.statement(sql::qNewComponent)
            .bind(QStringLiteral("ComponentName"), QLatin1String(name))
            .bindNullInt(QStringLiteral("DataSheetUID"))
            .bind(QStringLiteral("Hash"), uid)
            .bind(QStringLiteral("LibraryUID"), 1)
            .bindNullInt(QStringLiteral("ManufacturerUID"))
            .bindNullInt(QStringLiteral("PatternUID"))
            .bind(QStringLiteral("UID"), uid)
            .run();
    };
    // Written before the catalog is made older, so these rows lose their stored upper-case names
    // with the column and show whether opening fills them in again.
    insertPattern(db.catalog(), 1, "sot23");
    insertComponent(db.catalog(), 1, "sn74hc00");
    makeOlder(db, engine, componentNameGenerated);

    // A second catalog on the same database; opening it does the upgrade. The inserts through it
    // show that new rows are stored in either shape.
    const std::unique_ptr<Catalog> older = db.connectAgain();
    insertPattern(*older, 2, "xSot");
    insertComponent(*older, 2, "74ls74");
    const QString patterns = QStringLiteral("select UID from Patterns where position('SOT' in upper(PatternName)) > 0 "
                                            "order by UID");
    const QString components = QStringLiteral("select UID from Components where position('74' in upper(ComponentName)) "
                                              "> 0 order by UID");
    // Only SQLite gains the columns here. On PostgreSQL the component column stays missing, and
    // the statements must be translated without naming it.
    const bool upgraded = engine == Engine::SQLite;
    // Both searches must find both rows: sot23 and xSot hold SOT once upper-cased, sn74hc00 and
    // 74ls74 hold 74. One of the two was written before the change and one after it.
    for (const QString& text : {patterns, components}) {
        const QString translated = older->dialect().translate(text);
        EXPECT_EQ(translated.contains(QLatin1String("UpperPatternName")) || translated.contains(QLatin1String("UpperComponentName")),
                  upgraded)
            << translated.toStdString();
        QSqlQuery q(older->database());
        ASSERT_TRUE(q.exec(translated)) << q.lastError().text().toStdString();
        QStringList uids;
        while (q.next())
            uids << q.value(0).toString();
        EXPECT_EQ(uids.join(QLatin1Char(',')), QStringLiteral("1,2")) << translated.toStdString();
    }
    if (upgraded) {
        // The first name was filled in by the upgrade, the second written with the row.
        EXPECT_EQ(db.rows(QStringLiteral("select UID, UpperPatternName from Patterns order by UID")),
                  QStringLiteral("1\tSOT23\n2\tXSOT"));
        // The searches read the new indexes; the one they replace is gone.
        EXPECT_EQ(db.rows(QStringLiteral("select name from sqlite_master where type = 'index' and tbl_name in "
                                         "('Patterns', 'Components') and name not like 'sqlite%' order by name")),
                  QStringLiteral("Components_ComponentName\nComponents_Hash\nComponents_PatternUID\nComponents_Search\n"
                                 "Patterns_Hash\nPatterns_PatternName\nPatterns_Search"));
        // The names of the indexes cannot show that they were rebuilt, so their columns are
        // counted. The older Patterns_PatternName had one column and now has seven,
        // Components_Hash goes from two to six, and Patterns_Search from five to six.
        EXPECT_EQ(db.rows(QStringLiteral("select count(*) from pragma_index_info('Patterns_PatternName')")),
                  QStringLiteral("7"));
        EXPECT_EQ(db.rows(QStringLiteral("select count(*) from pragma_index_info('Patterns_Hash')")),
                  QStringLiteral("8"));
        EXPECT_EQ(db.rows(QStringLiteral("select count(*) from pragma_index_info('Components_Hash')")),
                  QStringLiteral("6"));
        EXPECT_EQ(db.rows(QStringLiteral("select count(*) from pragma_index_info('Patterns_Search')")),
                  QStringLiteral("6"));
        // A row an earlier version writes, or a name changed, gets its upper-case name
        // from the triggers.
        db.rowsAsGiven(QStringLiteral("insert into Patterns (UID, LibraryUID, PatternName) values (3, 1, 'late sot')"));
        db.rowsAsGiven(QStringLiteral("update Patterns set PatternName = 'renamed' where UID = 1"));
        EXPECT_EQ(db.rows(QStringLiteral("select UID, UpperPatternName from Patterns order by UID")),
                  QStringLiteral("1\tRENAMED\n2\tXSOT\n3\tLATE SOT"));
        // Opened again, nothing is left to do.
        const std::unique_ptr<Catalog> again = db.connectAgain();
        EXPECT_EQ(db.rows(QStringLiteral("select count(*) from Patterns")), QStringLiteral("3"));
    }
}

// The version before this one: the stored names there, the pattern search's index without
// the name as it is. Opened, the index holds it last, and a search finds the rows.
TEST(OlderSqliteCatalog, GainsTheNameInThePatternSearchIndexOnOpening)
{
    TestCatalog db{Engine::SQLite};
    // The search below joins the patterns to this table, so without a library of UID 1 it would
    // find nothing.
    db.rowsAsGiven(QStringLiteral("insert into PatternFileNames (UID, FileName) values (1, '/a.lib')"));
    db.rowsAsGiven(QStringLiteral("insert into Patterns (UID, LibraryUID, PatternName) values (1, 1, 'sot23')"));
    // Puts an index with five columns under the same name, so opening has to compare columns to
    // see that one is missing.
    db.rowsAsGiven(QStringLiteral("drop index Patterns_Search"));
    db.rowsAsGiven(QStringLiteral(
        "create index Patterns_Search on Patterns (LibraryUID, UpperPatternName, PatternType, PitchInches, Pads)"));
    const std::unique_ptr<Catalog> older = db.connectAgain();
    // The inner select puts the columns in the order of the index, because that order decides
    // which searches it can serve, and the outer one joins them into a single text.
    EXPECT_EQ(db.rows(QStringLiteral("select group_concat(name, ',') from (select name from "
                                     "pragma_index_info('Patterns_Search') order by seqno)")),
              QStringLiteral("LibraryUID,UpperPatternName,PatternType,PitchInches,Pads,PatternName"));
    const auto found = older->select(QStringLiteral("select p.UID from Patterns p, PatternFileNames pf where "
                                                    "p.LibraryUID = pf.UID and position('SOT' in upper(PatternName)) > 0"));
    ASSERT_TRUE(found->next());
    EXPECT_EQ(found->value(0).toInt(), 1);
}

// A catalog as the version before made it, from its schema file's text, with its pages
// of 1 KiB. Opened, it keeps its pages, its log is cut at the same size in bytes, and a
// search finds the rows it held and the rows written since.
TEST(EarlierSqliteCatalog, KeepsItsPagesAndIsSearchedOnOpening)
{
    QTemporaryDir dir;
    ConnectionSettings settings;
    settings.alias = QStringLiteral("Velmora");
    settings.database = dir.filePath(QStringLiteral("earlier.sqlite"));
    {
        // Made through a bare Qt connection, because a Catalog would upgrade the file as soon as
        // it opened it. The block ends the life of the connection object before removeDatabase is
        // called, which Qt asks for.
        QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("earlier"));
        raw.setDatabaseName(settings.database);
        ASSERT_TRUE(raw.open());
        // Has to be the first statement: SQLite takes over a new page size only while the database
        // has no content yet.
        QStringList statements{QStringLiteral("pragma page_size = 1024")};
        statements << splitSchema(QStringLiteral(VELMORA_TEST_DATA_DIR "/earlier-schema-sqlite.sql"));
        statements << QStringLiteral("insert into PatternFileNames (UID, FileName) values (1, '/a.lib')")
                   << QStringLiteral("insert into Patterns (UID, LibraryUID, PatternName) values (1, 1, 'sot23')")
                   << QStringLiteral("insert into Patterns (UID, LibraryUID, PatternName) values (2, 1, 'so8')");
        // One statement at a time, since the SQLite driver runs a single statement for each exec;
        // that is why the schema is split beforehand.
        for (const QString& statement : statements) {
            QSqlQuery q(raw);
            ASSERT_TRUE(q.exec(statement)) << statement.toStdString() << ": " << q.lastError().text().toStdString();
        }
        raw.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("earlier"));

    const auto pragma = [](Catalog& catalog, const char* name) {
        QSqlQuery q(catalog.database());
        EXPECT_TRUE(q.exec(QStringLiteral("pragma ") + QLatin1String(name)) && q.next());
        return q.value(0).toInt();
    };
    QStringList notices;
    // The notice is set for the whole class and refers to a local list. The guard is declared
    // after the list and so runs before the list is destroyed, which keeps a later upgrade from
    // writing into a list that is gone.
    Catalog::setUpgradeNotice([&](const QString& step) { notices << step; });
    const QScopeGuard quiet([] { Catalog::setUpgradeNotice(nullptr); });
    Catalog earlier(settings);
    // A single notice for the whole upgrade, however many steps it takes.
    EXPECT_EQ(notices.size(), 1);
    // The checkpoint is counted in pages, so it has to follow the page size: 10000 pages of 1024
    // bytes are 10240000 bytes, the same as the 2500 pages of 4096 bytes that a new catalog is
    // checked for at the end.
    EXPECT_EQ(pragma(earlier, "page_size"), 1024);
    EXPECT_EQ(pragma(earlier, "wal_autocheckpoint"), 10000);
    earlier.statement(sql::qNewPattern)
        .bind(QStringLiteral("Hash"), 3)
        .bind(QStringLiteral("LibraryUID"), 1)
        .bind(QStringLiteral("Pads"), 5)
        .bind(QStringLiteral("PatternName"), QStringLiteral("xSot"))
        .bind(QStringLiteral("PatternType"), QStringLiteral("S"))
        .bind(QStringLiteral("PitchInches"), 0.05)
        .bind(QStringLiteral("UID"), 3)
        .run();
    // Finds 1, which was there before the upgrade, and 3, stored after it. The name so8 of row 2
    // does not hold SOT.
    const auto found = earlier.select(QStringLiteral("select p.UID from Patterns p, PatternFileNames pf where "
                                                     "p.LibraryUID = pf.UID and position('SOT' in upper(PatternName)) > 0 "
                                                     "order by p.UID"));
    QStringList uids;
    while (found->next())
        uids << found->value(0).toString();
    EXPECT_EQ(uids.join(QLatin1Char(',')), QStringLiteral("1,3"));
    // It gained the name trigram indexes, which hold its earlier rows and the new one.
    QSqlQuery plan(earlier.database());
    // The plan shows whether the search really goes through the index; with three rows, the result
    // would be the same without it. The fourth column of each row holds the description of a step.
    ASSERT_TRUE(plan.exec(QStringLiteral("explain query plan ")
                          + earlier.dialect().translate(QStringLiteral(
                              "select p.UID from Patterns p where (position('SOT' in upper(PatternName)) > 0)"))));
    QString steps;
    while (plan.next())
        steps += plan.value(3).toString() + QLatin1Char('\n');
    EXPECT_TRUE(steps.contains(QLatin1String("Patterns_NameTrigrams"))) << steps.toStdString();
    for (const char* index : {"Patterns_NameTrigrams", "Components_NameTrigrams"}) {
        QSqlQuery check(earlier.database());
        EXPECT_TRUE(check.exec(QStringLiteral("insert into %1 (%1) values ('integrity-check')").arg(QLatin1String(index))))
            << check.lastError().text().toStdString();
    }
    notices.clear();
    // Opened a second time while the first is still open. A notice now would mean that the upgrade
    // does not recognise its own result and would be repeated at each start.
    Catalog again(settings);
    EXPECT_TRUE(notices.isEmpty());

    TestCatalog fresh{Engine::SQLite};
    EXPECT_EQ(pragma(fresh.catalog(), "page_size"), 4096);
    EXPECT_EQ(pragma(fresh.catalog(), "wal_autocheckpoint"), 2500);
}

// A PostgreSQL catalog as the version before made it, from its schema file's text: its
// stored component name and its pattern name index were the engine's upper(), which folds
// é to É. Opened by its owner, both are upper-cased a to z only, the searches read the
// index, and a typed é finds the rows that hold one.
TEST(EarlierPostgresCatalog, IsUpperCasedAToZOnlyOnOpening)
{
    const ConnectionSettings settings = velmora::test::PostgresServer::shared().newDatabase();
    // Declared before the catalogs, so it runs after they are closed. PostgreSQL refuses to drop a
    // database that still has connections.
    const QScopeGuard dropped([&] { velmora::test::PostgresServer::shared().dropDatabase(settings.dbname); });
    {
        // The database has no tables yet when this catalog opens it; the connection serves to lay
        // down the earlier schema. The block closes it, so that the next opening meets a finished
        // earlier catalog.
        Catalog empty(settings);
        QStringList statements = splitSchema(QStringLiteral(VELMORA_TEST_DATA_DIR "/earlier-schema-postgresql.sql"));
        statements << QStringLiteral("insert into PatternFileNames (UID, FileName) values (1, '/a.lib')")
                   << QStringLiteral("insert into ComponentFileNames (UID, FileName) values (1, '/a.eli')")
                   << QString::fromUtf8("insert into Patterns (UID, LibraryUID, PatternName) values "
                                        "(1, 1, '\u00e9clair'), (2, 1, 'sot23')")
                   << QString::fromUtf8("insert into Components (UID, LibraryUID, ComponentName, Hash) values "
                                        "(1, 1, '\u00e9clair', 1), (2, 1, '10\u00b5F', 2)");
        for (const QString& statement : statements) {
            QSqlQuery q(empty.database());
            ASSERT_TRUE(q.exec(statement)) << statement.toStdString() << ": " << q.lastError().text().toStdString();
        }
    }
    QStringList notices;
    Catalog::setUpgradeNotice([&](const QString& step) { notices << step; });
    const QScopeGuard quiet([] { Catalog::setUpgradeNotice(nullptr); });
    Catalog earlier(settings);
    EXPECT_EQ(notices.size(), 1);
    // Translates the text as the program's own searches are, runs it, and joins the first column
    // of the rows with commas. The explain below goes through it too, so its plan is that of the
    // translated search.
    const auto rows = [&](const QString& sql) {
        QSqlQuery q(earlier.database());
        EXPECT_TRUE(q.exec(earlier.dialect().translate(sql))) << q.lastError().text().toStdString();
        QStringList values;
        while (q.next())
            values << q.value(0).toString();
        return values.join(QLatin1Char(','));
    };
    // The first letter stays as it was while the rest is upper-cased, and the micro sign stays
    // too. Unicode would turn the latter into a Greek capital letter, and the rewritten search
    // would then miss the row.
    EXPECT_EQ(rows(QStringLiteral("select UpperComponentName from Components order by UID")),
              QString::fromUtf8("\u00e9CLAIR,10\u00b5F"));
    EXPECT_EQ(rows(QString::fromUtf8("select UID from Patterns where position('\u00e9CLAIR' in upper(PatternName)) > 0")),
              QStringLiteral("1"));
    EXPECT_EQ(rows(QString::fromUtf8("select UID from Components where position('10\u00b5' in upper(ComponentName)) > 0")),
              QStringLiteral("2"));
    // With two rows the planner would read the whole table and the plan would say nothing about
    // the index. The setting holds for this connection, the one on which the plan is asked for.
    QSqlQuery(earlier.database()).exec(QStringLiteral("set enable_seqscan = off"));
    const QString plan = rows(QStringLiteral("explain select UID from Patterns where position('SOT' in upper(PatternName)) > 0"));
    EXPECT_TRUE(plan.contains(QLatin1String("patterns_nametrigrams"), Qt::CaseInsensitive)) << plan.toStdString();

    // Opened again, nothing is left to do.
    notices.clear();
    Catalog again(settings);
    EXPECT_TRUE(notices.isEmpty());
}

// Gives four combinations, of which the test skips one.
INSTANTIATE_TEST_SUITE_P(Engines, OlderCatalog,
                         ::testing::Combine(::testing::Values(Engine::SQLite, Engine::PostgreSQL), ::testing::Bool()));

// The last argument names each run after its engine instead of a number.
INSTANTIATE_TEST_SUITE_P(Engines, CatalogOperations, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         velmora::test::engineName<::testing::TestParamInfo<Engine>>);

TEST(StatementParameters, AreTheColonNamesOutsideQuotesAndCasts)
{
    // A colon starts a parameter only where a name follows it directly and it stands outside
    // quotes. The double colon of a PostgreSQL cast is none, a doubled quote does not end a
    // literal, and a literal left open runs to the end of the text.
    const struct {
        const char* text;
        QStringList names;
    } cases[] = {
        {"select 1 from T where A = :A and B = :B_2", {"A", "B_2"}},
        {"select ':Quoted', 'it''s :Still quoted' from T where X = :X", {"X"}},
        {"select \"Odd:Name\" from T where Y = :Y", {"Y"}},
        {"select cast(:Width as int), Z::text from T", {"Width"}},
        {"select :A, :A from T", {"A"}},
        {"select 1 : 2, 'open", {}},
    };
    for (const auto& c : cases) {
        // A name used twice counts once. The names are sorted first, so that the comparison does
        // not depend on the order in which they are returned.
        QStringList names = parameterNames(QLatin1String(c.text)).values();
        names.sort();
        EXPECT_EQ(names, c.names) << c.text;
    }
}

TEST(PositionRewriter, RewritesNestedCallsAndLeavesLiteralsAlone)
{
    // The arguments change places: position names the piece first, instr the text that is
    // searched. With nested calls both are rewritten, so position(position('a' in b) in c) becomes
    // instr(c, instr(b, 'a')). The word in counts only by itself and outside literals, and a text
    // that does not end properly comes back unchanged.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"select 1", "select 1"},
        {"position('A' in upper(N)) > 0", "instr(upper(N), 'A') > 0"},
        {"POSITION ( 'A' IN x )", "instr(x, 'A')"},
        {"position('in' in 'position(a in b)')", "instr('position(a in b)', 'in')"},
        {"position('it''s (in' in upper(N))", "instr(upper(N), 'it''s (in')"},
        {"substring(upper(N), position('74' in upper(N))+2, 99)", "substring(upper(N), instr(upper(N), '74')+2, 99)"},
        {"position(position('a' in b) in c)", "instr(c, instr(b, 'a'))"},
        {"select position, inx from t", "select position, inx from t"},
        {"position('unterminated in x", "position('unterminated in x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rewritePositionToInstr(QLatin1String(c.in)), QLatin1String(c.out)) << c.in;
}

TEST(ContainmentRewriter, WritesPositionAsLikeWithItsWildcardsEscaped)
{
    // The exclamation mark is the escape character, so %, _ and ! themselves get one in front,
    // while a backslash stays an ordinary character. The trigram index pads a word with two blanks
    // in front and one behind: -4 shows where a word starts and gives a trigram, 4- shows only an
    // end after one character and gives none. The comparison has to be with exactly 0, which is
    // why 0.5 and 01 are left alone.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"(position('SOT' in upper(PatternName)) > 0)", "((upper(PatternName) like '%SOT%' escape '!'))"},
        {"position('SOT' in p.UpperPatternName)>0 and x", "(p.UpperPatternName like '%SOT%' escape '!') and x"},
        {"position('ABC%D_E\\F!' in N) > 0", "(N like '%ABC!%D!_E\\F!!%' escape '!')"},
        {"position('O''NEIL' in N) > 0", "(N like '%O''NEIL%' escape '!')"},
        // A word that starts or ends inside the text gives a trigram too.
        {"position('23-4' in N) > 0", "(N like '%23-4%' escape '!')"},
        {"position('-4' in N) > 0", "(N like '%-4%' escape '!')"},
        // Nothing that gives a trigram: left as it stands.
        {"position('74' in N) > 0", "position('74' in N) > 0"},
        {"position('4-' in N) > 0", "position('4-' in N) > 0"},
        {"position('%_%' in N) > 0", "position('%_%' in N) > 0"},
        // Another comparison, another searched expression, a text that is no literal.
        {"position('SOT' in N) > 0.5", "position('SOT' in N) > 0.5"},
        {"position('SOT' in N) > 01", "position('SOT' in N) > 01"},
        {"position('SOT' in N) = 0", "position('SOT' in N) = 0"},
        {"position('SOT' in substring(N, 2, 99)) > 0", "position('SOT' in substring(N, 2, 99)) > 0"},
        {"position(x in N) > 0", "position(x in N) > 0"},
        {"'position(''SOT'' in N) > 0'", "'position(''SOT'' in N) > 0'"},
        {"position('SOT' in N", "position('SOT' in N"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rewriteContainmentToLike(QLatin1String(c.in)), QLatin1String(c.out)) << c.in;
}

TEST(OrderedPiecesRewriter, WritesTwoOrderedPiecesAsOneGlobAndNothingElse)
{
    // Builds the condition for two pieces in order. The first piece and the searched column each
    // occur twice, and the parameters third and again allow the second occurrence to differ. The
    // six texts go in with one call, which does not look for place markers in what it has just
    // inserted.
    const auto pieces = [](const char* first, const char* searched, const char* second, const char* again,
                           const char* third, int skip) {
        return QStringLiteral("(position('%1' in %2) > 0) and (position('%3' in substring(%4, position('%5' in %6)+%7, "
                              "99)) > 0)")
            .arg(QString::fromUtf8(first), QLatin1String(searched), QString::fromUtf8(second), QLatin1String(again),
                 QString::fromUtf8(third), QLatin1String(searched))
            .arg(skip);
    };
    // The number added must be the length of the first piece, or the text is not the same as a
    // glob: 74 with 2 fits, 74 with 3 does not. A doubled quote counts as one character, so O''N
    // goes with 3. In the glob the characters *, ? and [ are put in brackets to stand for
    // themselves.
    const struct {
        QString in;
        const char* out;
    } cases[] = {
        {pieces("74", "N", "00", "N", "74", 2), "(N glob '*74*00*')"},
        {pieces("A*B", "c.UpperName", "[?]", "c.UpperName", "A*B", 3), "(c.UpperName glob '*A[*]B*[[][?]]*')"},
        {pieces("O''N", "upper(Name)", "%_", "upper(Name)", "O''N", 3), "(upper(Name) glob '*O''N*%_*')"},
        // Characters, as substring counts them: one outside the Basic Multilingual Plane.
        {pieces("\U0001D538", "N", "B", "N", "\U0001D538", 1), "(N glob '*\U0001D538*B*')"},
        // Another shape: left as it stands.
        {pieces("74", "N", "00", "N", "74", 3), nullptr},
        {pieces("74", "N", "00", "M", "74", 2), nullptr},
        {pieces("74", "N", "00", "N", "75", 2), nullptr},
        {pieces("\U0001D538", "N", "B", "N", "\U0001D538", 2), nullptr},
        {QStringLiteral("(position('74' in N) > 0) and (position('00' in substring(N, position('74' in N)+2, 9)) > 0)"), nullptr},
        {QStringLiteral("(position('74' in N) > 0.5) and (position('00' in substring(N, position('74' in N)+2, 99)) > 0)"), nullptr},
        {QStringLiteral("(position('74' in N) > 0) or (position('00' in substring(N, position('74' in N)+2, 99)) > 0)"), nullptr},
        {QStringLiteral("'(position(''74'' in N) > 0) and (position(''00'' in substring(N, position(''74'' in N)+2, 99)) > 0)'"), nullptr},
    };
    for (const auto& c : cases) {
        const QString out = c.out ? QString::fromUtf8(c.out) : c.in;
        EXPECT_EQ(rewriteOrderedPiecesToGlob(c.in), out) << c.in.toStdString();
        // The same inside a longer condition: what stands before and after must come through
        // untouched, and the pattern must be found in the middle of a text.
        EXPECT_EQ(rewriteOrderedPiecesToGlob(QStringLiteral("x and ") + c.in + QStringLiteral(" and y")),
                  QStringLiteral("x and ") + out + QStringLiteral(" and y"));
    }
}

TEST(ComparisonFirstRewriter, TestsThePitchBeforeTheMissingValuesAndNothingElse)
{
    // The order of terms joined by or does not change the result, so the number can be tested
    // first. The column is recognised whatever its case, so p and P are the same, and the output
    // takes the spelling of the null test. A name in the comparison other than that of the second
    // term means another condition.
    const struct {
        const char* in;
        const char* out;  // none: left as it stands
    } cases[] = {
        {"((c.PatternType is null) or (c.PitchInches is null) or (c.PitchInches >= 0.050))",
         "((c.PitchInches >= 0.050) or (c.PitchInches is null) or (c.PatternType is null))"},
        {"(   (T IS NULL) OR (P is null)  or  (p >= 1.5)  )", "((P >= 1.5) or (P is null) or (T is null))"},
        {"((T is null) or (P is null) or (P >= 2))", "((P >= 2) or (P is null) or (T is null))"},
        // Another shape: left as it stands.
        {"((T is null) or (P is null) or (Q >= 0.05))", nullptr},
        {"((T is null) or (P is null) or (P > 0.05))", nullptr},
        {"((T is null) and (P is null) or (P >= 0.05))", nullptr},
        {"((T is not null) or (P is null) or (P >= 0.05))", nullptr},
        {"((T is null) or (P is null) or (P >= 0.05.1))", nullptr},
        {"((T is null) or (P is null) or (P >= .05))", nullptr},
        {"((T is null) or (P is null) or (P >= 0.05) or (Q is null))", nullptr},
        {"((T is null) or (P is null) or (P >= x))", nullptr},
        {"'((T is null) or (P is null) or (P >= 0.05))'", nullptr},
    };
    for (const auto& c : cases) {
        const QString in = QLatin1String(c.in);
        const QString out = c.out ? QLatin1String(c.out) : in;
        EXPECT_EQ(rewriteComparisonFirst(in), out) << c.in;
        // Checked again in the middle of a text, where the words around the condition must stay as
        // they are.
        EXPECT_EQ(rewriteComparisonFirst(QStringLiteral("x and ") + in + QStringLiteral(" and y")),
                  QStringLiteral("x and ") + out + QStringLiteral(" and y"))
            << c.in;
    }
}

TEST(CalculatedColumnAdder, WritesTheKeptColumnWithTheInsertOfItsSource)
{
    // The calls below are for table T, source column N, function upper and kept column K. The
    // place of N in the column list leads to its value, and K is added at the end of both lists,
    // with blanks kept as written. Finding the end of the values means passing over nested
    // parentheses and literals such as ',)'.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"insert into T (A, N, B ) values(:A, :N, :B )", "insert into T (A, N, B , K) values(:A, :N, :B , upper(:N))"},
        {"INSERT INTO t(n) VALUES (:n)", "INSERT INTO t(n, K) VALUES (:n, upper(:n))"},
        // Already written, another table, no such column, a value that is no placeholder.
        {"insert into T (N, K) values (:N, :K)", "insert into T (N, K) values (:N, :K)"},
        {"insert into U (N) values (:N)", "insert into U (N) values (:N)"},
        {"insert into T (A) values (:A)", "insert into T (A) values (:A)"},
        {"insert into T (N) values ('x')", "insert into T (N) values ('x')"},
        {"insert into T (N) select N from U", "insert into T (N) select N from U"},
        // Values that are expressions; a list that ends before the statement does.
        {"insert into T (N, P) values (:N, (select P from U where U.X = :X and U.Y in (1, 2)))",
         "insert into T (N, P, K) values (:N, (select P from U where U.X = :X and U.Y in (1, 2)), upper(:N))"},
        {"insert into T (N, P) values (:N, ',)')", "insert into T (N, P, K) values (:N, ',)', upper(:N))"},
        {"insert into T (N) values (:N) returning (UID)", "insert into T (N) values (:N) returning (UID)"},
        {"insert into T (N, P) values (:N, (:P)", "insert into T (N, P) values (:N, (:P)"},
        {"update T set N = :N", "update T set N = :N"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(addCalculatedColumn(QLatin1String(c.in), QLatin1StringView("T"), QLatin1StringView("N"),
                                      QLatin1StringView("upper"), QLatin1StringView("K")),
                  QLatin1String(c.out))
            << c.in;
}

TEST(TrigramRewriter, AddsTheCandidatesOfEveryPieceOfThreeCharactersOnAnIndexedColumn)
{
    // One index, P_T, on the column UpperPatternName of the table Patterns. Conditions on other
    // columns must stay as they are.
    const std::vector<TrigramIndex> indexes{
        {QLatin1StringView("Patterns"), QLatin1StringView("UpperPatternName"), QLatin1StringView("P_T")}};
    QStringList asked;
    // Stands in for the decision whether the candidates of an index are worth using. It accepts
    // them all and keeps the queries it was shown.
    const auto always = [&](const TrigramIndex&, const QString& query) {
        asked << query;
        return true;
    };
    // A piece is cut into overlapping threes: A"B'C gives A"B, "B' and B'C, each in double quotes,
    // with a double quote doubled for the match and a single one for the SQL literal. Two
    // characters give none. In a glob a bracketed star is an ordinary character, so [*]CDE gives
    // *CD and CDE. The original test stays behind the candidates, which need not contain the
    // pieces in the right place.
    const struct {
        const char* sql;
        const char* expected;
    } cases[] = {
        {"select 1 from Patterns p, X pf where (position('SOT' in UpperPatternName) > 0)",
         "select 1 from Patterns p, X pf where (p.UID in (select rowid from P_T where P_T match '\"SOT\"') and "
         "position('SOT' in UpperPatternName) > 0)"},
        {"select 1 from X, Patterns where (position('A\"B''C' in q.UpperPatternName) > 0) and (position('AB' in UpperPatternName) > 0)",
         "select 1 from X, Patterns where (q.UID in (select rowid from P_T where P_T match '\"A\"\"B\" AND \"\"\"B''\" AND "
         "\"B''C\"') and position('A\"B''C' in q.UpperPatternName) > 0) and (position('AB' in UpperPatternName) > 0)"},
        {"select 1 from Patterns p where (p.UpperPatternName glob '*AB*[*]CDE*')",
         "select 1 from Patterns p where (p.UID in (select rowid from P_T where P_T match '\"*CD\" AND \"CDE\"') and "
         "p.UpperPatternName glob '*AB*[*]CDE*')"},
        {"select 1 from Patterns p where (position('SOT' in OtherName) > 0) or (position('SOT' in upper(UpperPatternName)) > 0)",
         "select 1 from Patterns p where (position('SOT' in OtherName) > 0) or (position('SOT' in upper(UpperPatternName)) > 0)"},
        {"select 1 from Patterns p, Patterns q where (position('SOT' in UpperPatternName) > 0)",
         "select 1 from Patterns p, Patterns q where (position('SOT' in UpperPatternName) > 0)"},
        {"select 1 from Patterns p where (position('SOT' in UpperPatternName) > 1)",
         "select 1 from Patterns p where (position('SOT' in UpperPatternName) > 1)"},
        // Reached from each library's row, the candidates would be looked up again for each.
        {"select 1 from X pf cross join Patterns p where (position('SOT' in UpperPatternName) > 0)",
         "select 1 from X pf cross join Patterns p where (position('SOT' in UpperPatternName) > 0)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rewriteNamePiecesToTrigrams(QString::fromUtf8(c.sql), indexes, always), QString::fromUtf8(c.expected))
            << c.sql;
    // Refused candidates leave the test as it stands.
    const QString text = QStringLiteral("select 1 from Patterns p where (position('SOT' in UpperPatternName) > 0)");
    EXPECT_EQ(rewriteNamePiecesToTrigrams(text, indexes, [](const TrigramIndex&, const QString&) { return false; }), text);
    // Shows that the decision was really asked, and with the finished query, not with the bare
    // piece.
    EXPECT_TRUE(asked.contains(QStringLiteral("\"SOT\"")));
}

TEST(AsciiUpperRewriter, WritesEveryUpperCallInTheCollationC)
{
    // In the collation C, PostgreSQL upper-cases a to z only. An argument that is more than a name
    // or a call is put in parentheses first, because collate binds more tightly than the ||
    // operator and would otherwise apply to its last part alone. A quoted function name is another
    // function and stays.
    const struct {
        const char* sql;
        QString expected;
    } cases[] = {
        {"select upper(p.PatternName) from Patterns p", "select upper(p.PatternName collate \"C\") from Patterns p"},
        {"where upper( upper(x) || 'upper(y)' ) like 'A%'",
         "where upper((upper(x collate \"C\") || 'upper(y)') collate \"C\") like 'A%'"},
        // Given once: a statement translated again is the same.
        {"select upper(x COLLATE \"C\")", "select upper(x COLLATE \"C\")"},
        {"select Upper from t where \"upper\"(a) = 1", "select Upper from t where \"upper\"(a) = 1"},
        {"select upperx(a), upper from t", "select upperx(a), upper from t"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rewriteUpperToAsciiUpper(QLatin1String(c.sql)), c.expected) << c.sql;
}

TEST(ColumnCallReplacer, ReplacesOnlyThatCallOnThatColumn)
{
    // The call is recognised without regard to case or blanks, and a qualifier moves on to the new
    // name, as in c.Stored. The argument has to be the column and nothing else: a longer name, an
    // expression, a missing parenthesis or a call inside quotes leaves the text as it was.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"upper(ComponentName)", "Stored"},
        {"UPPER ( componentname )", "Stored"},
        {"upper(c.ComponentName) > ''", "c.Stored > ''"},
        {"position('74' in upper(ComponentName))", "position('74' in Stored)"},
        {"'upper(ComponentName)'", "'upper(ComponentName)'"},
        {"\"upper(ComponentName)\"", "\"upper(ComponentName)\""},
        {"upper(ComponentNames)", "upper(ComponentNames)"},
        {"upper(PatternName)", "upper(PatternName)"},
        {"lower(ComponentName)", "lower(ComponentName)"},
        {"upper(ComponentName || 'x')", "upper(ComponentName || 'x')"},
        {"upper(ComponentName", "upper(ComponentName"},
        {"ComponentName", "ComponentName"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(replaceColumnCall(QLatin1String(c.in), QLatin1StringView("upper"), QLatin1StringView("ComponentName"),
                                    QLatin1StringView("Stored")),
                  QLatin1String(c.out))
            << c.in;
}

TEST(CatalogOpening, AConfiguredSqliteCatalogThatIsMissingIsAnError)
{
    QTemporaryDir dir;
    ConnectionSettings settings;
    settings.alias = QStringLiteral("Team");
    // The directory exists and the file does not, so SQLite could create it.
    settings.database = dir.filePath(QStringLiteral("missing.sqlite"));
    // Written with braces, because Catalog(settings) as a statement would declare a new variable
    // named settings.
    EXPECT_THROW(Catalog{settings}, CatalogError);
    // SQLite by itself makes an empty database when it opens a missing file. A mistyped path would
    // then look like an empty catalog, so the failed opening must not leave a file behind.
    EXPECT_FALSE(QFileInfo::exists(settings.database));
}

TEST(CatalogOpening, AFileThatIsNoDatabaseIsRefused)
{
    QTemporaryDir dir;
    QFile junk(dir.filePath(QStringLiteral("junk.sqlite")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // Filled with one letter, so the file does not begin with the header that marks an SQLite
    // database. SQLite looks at the content only when the first statement runs, so the constructor
    // has to run one to notice.
    junk.write(QByteArray(4096, 'j'));
    junk.close();
    ConnectionSettings settings;
    settings.database = junk.fileName();
    EXPECT_THROW(Catalog{settings}, CatalogError);
}

TEST(CatalogOpening, APostgresServerThatIsNotThereIsAnError)
{
    QTemporaryDir dir;
    ConnectionSettings settings;
    settings.engine = Engine::PostgreSQL;
    // A host that is an absolute path is taken by the PostgreSQL client library as the directory
    // of a local socket. This one is empty, so no server answers there, whatever else runs on the
    // machine, and the test does not have to wait for a network.
    settings.host = dir.path();
    settings.port = 1;
    settings.dbname = QStringLiteral("nothing");
    EXPECT_THROW(Catalog{settings}, CatalogError);
}

} // namespace
