#include "catalog/Catalog.h"
#include "search/BackgroundCount.h"
#include "tests/support/TestCatalog.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <chrono>
#include <memory>
#include <random>

using namespace velmora;
using velmora::test::TestCatalog;

namespace {

using namespace std::chrono_literals;

// Runs for minutes on either engine unless it is stopped.
QString slowCount(Engine engine)
{
    return engine == Engine::SQLite
               ? QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 4000000000) "
                                "select count(*) from n")
               : QStringLiteral("select count(*) from generate_series(1, 4000000000)");
}

class BackgroundCountTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        Catalog& c = catalog.catalog();
        c.select(QStringLiteral("insert into PatternFileNames (UID, FileName) values (1, 'a.lib'), (2, 'b.lib')"))->close();
        c.select(QStringLiteral("insert into Patterns (UID, LibraryUID, PatternName) values "
                                "(1, 1, 'SOT23'), (2, 1, 'SOT89'), (3, 2, 'DIP8')"))
            ->close();
    }

    // Waits for the one answer a count gives, if any, within the time.
    static bool answered(QSignalSpy& counted, QSignalSpy& failed, std::chrono::milliseconds within)
    {
        return QTest::qWaitFor([&] { return !counted.isEmpty() || !failed.isEmpty(); }, int(within.count()));
    }

    TestCatalog catalog{GetParam()};
};

TEST_P(BackgroundCountTest, GivesTheFiguresOfTheStatementsRowOrItsError)
{
    BackgroundCount count(catalog.catalog());
    QSignalSpy counted(&count, &BackgroundCount::counted);
    QSignalSpy failed(&count, &BackgroundCount::failed);
    struct Case {
        const char* text;
        QList<qint64> figures;
    };
    const Case cases[] = {
        {"select count(*) from Patterns", {3}},
        {"select count(*), count(*) filter (where PatternName like 'SOT%') from Patterns", {3, 2}},
        {"select count(*) from Patterns p, PatternFileNames pf where pf.UID = p.LibraryUID and pf.FileName = 'b.lib'", {1}},
    };
    for (const Case& c : cases) {
        counted.clear();
        const quint64 number = count.start(QString::fromLatin1(c.text));
        EXPECT_TRUE(count.running());
        ASSERT_TRUE(answered(counted, failed, 10s)) << c.text;
        ASSERT_TRUE(failed.isEmpty()) << failed.front().at(1).toString().toStdString();
        EXPECT_EQ(counted.front().at(0).toULongLong(), number);
        EXPECT_EQ(counted.front().at(1).value<QList<qint64>>(), c.figures) << c.text;
        EXPECT_FALSE(count.running());
    }

    // The engine's message, naming the catalog as every other statement's does.
    counted.clear();
    count.start(QStringLiteral("select count(*) from NoSuchTable"));
    ASSERT_TRUE(answered(counted, failed, 10s));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(counted.isEmpty());
    EXPECT_TRUE(failed.front().at(1).toString().contains(QLatin1String("NoSuchTable"), Qt::CaseInsensitive))
        << failed.front().at(1).toString().toStdString();
    EXPECT_FALSE(count.running());
    // The connection stands after the failure.
    failed.clear();
    count.start(QStringLiteral("select count(*) from Patterns"));
    ASSERT_TRUE(answered(counted, failed, 10s));
    ASSERT_EQ(counted.size(), 1);
    EXPECT_EQ(counted.front().at(1).value<QList<qint64>>(), QList<qint64>{3});
}

// A count started while another one runs for minutes is answered at once: the engine
// stopped the first, whose answer never arrives. Only the newest count is answered, even
// when the one before it ended already.
TEST_P(BackgroundCountTest, ANewerCountStopsTheRunningOneAndOnlyItIsAnswered)
{
    BackgroundCount count(catalog.catalog());
    QSignalSpy counted(&count, &BackgroundCount::counted);
    QSignalSpy failed(&count, &BackgroundCount::failed);

    count.start(slowCount(GetParam()));
    QTest::qWait(300);  // its statement runs
    QElapsedTimer sinceNewer;
    sinceNewer.start();
    const quint64 newer = count.start(QStringLiteral("select count(*) from Patterns"));
    ASSERT_TRUE(answered(counted, failed, 20s)) << "the slow count was not stopped";
    EXPECT_LT(sinceNewer.elapsed(), 10000);
    ASSERT_TRUE(failed.isEmpty()) << failed.front().at(1).toString().toStdString();
    ASSERT_EQ(counted.size(), 1);
    EXPECT_EQ(counted.front().at(0).toULongLong(), newer);
    EXPECT_EQ(counted.front().at(1).value<QList<qint64>>(), QList<qint64>{3});

    // Two quick counts in a row: the first one's answer is stale by the time the event
    // loop could take it.
    counted.clear();
    count.start(QStringLiteral("select count(*) from PatternFileNames"));
    QThread::msleep(200);  // it has ended in its thread, its answer waits in the queue
    const quint64 last = count.start(QStringLiteral("select count(*) from Patterns"));
    ASSERT_TRUE(answered(counted, failed, 10s));
    QTest::qWait(200);
    ASSERT_EQ(counted.size(), 1);
    EXPECT_EQ(counted.front().at(0).toULongLong(), last);
    EXPECT_EQ(counted.front().at(1).value<QList<qint64>>(), QList<qint64>{3});
}

// Counts started faster than they run, each stopping the one before at a moment of its
// own: a cancel that the engine takes late never stops the newest count, whose figure is
// the one answer that arrives.
TEST_P(BackgroundCountTest, AStormOfCountsAnswersOnlyTheLastOneRight)
{
    BackgroundCount count(catalog.catalog());
    QSignalSpy counted(&count, &BackgroundCount::counted);
    QSignalSpy failed(&count, &BackgroundCount::failed);
    // A few milliseconds of work each, so that some are stopped while they run.
    const auto shortCount = [&](int rows) {
        return GetParam() == Engine::SQLite
                   ? QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                                    "select count(*) from n")
                         .arg(rows)
                   : QStringLiteral("select count(*) from generate_series(1, %1)").arg(rows);
    };
    std::mt19937 random(34);
    for (int round = 0; round < 8; ++round) {
        quint64 last = 0;
        int lastRows = 0;
        for (int i = 0; i < 25; ++i) {
            lastRows = 1000 + int(random() % 100000);
            last = count.start(shortCount(lastRows));
            QThread::usleep(random() % 4000);
        }
        ASSERT_TRUE(answered(counted, failed, 20s));
        QTest::qWait(50);
        ASSERT_TRUE(failed.isEmpty()) << "round " << round << ": " << failed.front().at(1).toString().toStdString();
        ASSERT_EQ(counted.size(), 1) << "round " << round;
        EXPECT_EQ(counted.front().at(0).toULongLong(), last);
        EXPECT_EQ(counted.front().at(1).value<QList<qint64>>(), QList<qint64>{lastRows}) << "round " << round;
        counted.clear();
    }
}

// A cancel stops the count: no answer arrives, and the next count runs at once.
TEST_P(BackgroundCountTest, ACancelledCountGivesNoAnswer)
{
    BackgroundCount count(catalog.catalog());
    QSignalSpy counted(&count, &BackgroundCount::counted);
    QSignalSpy failed(&count, &BackgroundCount::failed);
    count.start(slowCount(GetParam()));
    QTest::qWait(300);
    count.cancel();
    EXPECT_FALSE(count.running());
    QTest::qWait(300);
    EXPECT_TRUE(counted.isEmpty());
    EXPECT_TRUE(failed.isEmpty()) << "the stopped statement's failure is not the user's";

    count.start(QStringLiteral("select count(*) from Patterns"));
    ASSERT_TRUE(answered(counted, failed, 10s)) << "the slow count was not stopped";
    ASSERT_EQ(counted.size(), 1);
    EXPECT_EQ(counted.front().at(1).value<QList<qint64>>(), QList<qint64>{3});
}

// Going while a count runs stops it and closes its connection, without waiting for the
// count's end.
TEST_P(BackgroundCountTest, GoingWhileCountingStopsTheCount)
{
    auto count = std::make_unique<BackgroundCount>(catalog.catalog());
    count->start(slowCount(GetParam()));
    QTest::qWait(300);
    QElapsedTimer going;
    going.start();
    count.reset();
    EXPECT_LT(going.elapsed(), 10000);
    // Gone before its first count opened the connection, too.
    count = std::make_unique<BackgroundCount>(catalog.catalog());
    count->start(slowCount(GetParam()));
    count.reset();
    // The catalog's own connection is as it was.
    const auto rows = catalog.catalog().select(QStringLiteral("select count(*) from Patterns"));
    ASSERT_TRUE(rows->next());
    EXPECT_EQ(rows->value(0).toInt(), 3);
}

INSTANTIATE_TEST_SUITE_P(Engines, BackgroundCountTest, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         velmora::test::engineName<::testing::TestParamInfo<Engine>>);

} // namespace
