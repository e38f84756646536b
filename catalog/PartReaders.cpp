#include "catalog/PartReaders.h"

#include "catalog/CatalogError.h"
#include "catalog/Dialect.h"

#include <QAtomicInt>
#include <QMutex>
#include <QMutexLocker>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QWaitCondition>
#include <algorithm>
#include <atomic>
#include <numeric>
#include <utility>
#include <vector>

namespace velmora {

namespace {

// SQLite's read transaction takes its snapshot at its first read, not at BEGIN.
constexpr char firstRead[] = "select count(*) from sqlite_schema";
// Differs between two readings on one connection when another connection committed in
// between (and only then).
constexpr char dataVersion[] = "pragma data_version";

// More parts than readers, so that a reader whose libraries hold few rows takes another.
constexpr int partsPerReader = 4;
// One per core up to this many: each reads its parts' index pages through a cache of its
// own, so more readers cost memory but no more reading.
constexpr int mostReaders = 16;

QString uniqueReaderName()
{
    static QAtomicInt counter;
    return QStringLiteral("velmora-reader-%1").arg(counter.fetchAndAddRelaxed(1));
}

// A connection that only reads, used (and closed) in the thread that opened it.
class ReaderConnection {
public:
    ReaderConnection(const Dialect& dialect, const ConnectionSettings& settings) : name_(uniqueReaderName())
    {
        db_ = QSqlDatabase::addDatabase(dialect.driverName(), name_);
        if (!db_.isValid())
            return;
        dialect.configureReader(db_, settings);
        try {
            open_ = db_.open();
            if (open_)
                dialect.prepareReader(db_);
        } catch (const CatalogError&) {
            // A reader that cannot be set up reads nothing; the caller's own statement tells
            // the engine's message, should it have one.
            open_ = false;
        }
    }

    ~ReaderConnection()
    {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }

    ReaderConnection(const ReaderConnection&) = delete;
    ReaderConnection& operator=(const ReaderConnection&) = delete;

    bool isOpen() const { return open_; }
    QSqlDatabase& database() { return db_; }

    bool run(const char* text)
    {
        QSqlQuery query(db_);
        const bool ran = query.exec(QString::fromLatin1(text)) && query.next();
        query.finish();
        return ran;
    }

    std::optional<qint64> version()
    {
        QSqlQuery query(db_);
        if (!query.exec(QString::fromLatin1(dataVersion)) || !query.next())
            return std::nullopt;
        const qint64 value = query.value(0).toLongLong();
        query.finish();
        return value;
    }

private:
    QString name_;
    QSqlDatabase db_;
    bool open_ = false;
};

struct Job {
    Job(QString engineText, std::vector<std::vector<QVariant>> bindings)
        : text(std::move(engineText)), parts(std::move(bindings)), taken(parts.size()), values(parts.size())
    {
    }
    // Whether the part was free; it is the caller's to read then.
    bool take(std::size_t part) { return !taken[part].exchange(true); }

    const QString text;  // with a place for each of a part's values
    const std::vector<std::vector<QVariant>> parts;
    std::vector<std::atomic<bool>> taken;
    // Each part's rows' values, row after row, written by the one reader that took the part.
    std::vector<std::vector<qint64>> values;
    std::atomic<bool> failed{false};
    std::atomic<bool> abandoned{false};
};

} // namespace

class PartReaders::Readers {
public:
    Readers(const Dialect& dialect, const ConnectionSettings& settings, int count)
        : dialect_(dialect), settings_(settings), witness_(dialect, settings)
    {
        for (int i = 0; i < count; ++i) {
            threads_.emplace_back(QThread::create([this, i] { serve(i); }));
            threads_.back()->start();
        }
    }

    ~Readers()
    {
        {
            QMutexLocker lock(&mutex_);
            stopping_ = true;
            wake_.wakeAll();
        }
        for (const auto& thread : threads_)
            thread->wait();
    }

    int size() const { return int(threads_.size()); }

    // Whether every part was read, all as of one moment.
    bool run(Job& job)
    {
        if (!witness_.isOpen())
            return false;
        const std::optional<qint64> before = witness_.version();
        if (!before)
            return false;
        QMutexLocker lock(&mutex_);
        job_ = &job;
        started_ = 0;
        finished_ = 0;
        ++generation_;
        wake_.wakeAll();
        while (started_ < size())
            progress_.wait(&mutex_);
        lock.unlock();
        // Every reader holds its snapshot now; they agree if nothing was committed since
        // `before` was read.
        const std::optional<qint64> after = witness_.version();
        if (!after || *after != *before)
            job.abandoned = true;
        lock.relock();
        while (finished_ < size())
            progress_.wait(&mutex_);
        job_ = nullptr;
        return !job.failed && !job.abandoned;
    }

private:
    void serve(int index)
    {
        ReaderConnection reader(dialect_, settings_);
        quint64 served = 0;
        for (;;) {
            Job* job = nullptr;
            {
                QMutexLocker lock(&mutex_);
                while (!stopping_ && generation_ == served)
                    wake_.wait(&mutex_);
                if (stopping_)
                    return;
                served = generation_;
                job = job_;
            }
            readParts(reader, index, *job);
        }
    }

    void readParts(ReaderConnection& reader, int index, Job& job)
    {
        const bool began = reader.isOpen() && reader.database().transaction();
        const bool pinned = began && reader.run(firstRead);
        if (!pinned)
            job.failed = true;
        report(started_);
        if (pinned) {
            QSqlQuery query(reader.database());
            if (!query.prepare(job.text))
                job.failed = true;
            // A reader takes the same parts at every search first, whose pages its cache
            // still holds from the last one, and then helps with those still free.
            const std::size_t own = std::size_t(index);
            const std::size_t step = std::size_t(size());
            std::vector<std::size_t> order;
            for (std::size_t part = own; part < job.parts.size(); part += step)
                order.push_back(part);
            for (std::size_t part = 0; part < job.parts.size(); ++part)
                if (part % step != own)
                    order.push_back(part);
            for (const std::size_t part : order) {
                if (job.failed || job.abandoned)
                    break;
                if (!job.take(part))
                    continue;
                for (std::size_t place = 0; place < job.parts[part].size(); ++place)
                    query.bindValue(int(place), job.parts[part][place]);
                if (!query.exec()) {
                    job.failed = true;
                    break;
                }
                const int columns = query.record().count();
                while (query.next())
                    for (int column = 0; column < columns; ++column)
                        job.values[part].push_back(query.value(column).toLongLong());
                // A step that failed partway ended the rows too: the part was not read.
                if (query.lastError().isValid()) {
                    job.failed = true;
                    break;
                }
                query.finish();
            }
            query.finish();
        }
        // Ending a read changes nothing; should it fail, the reader's next begin fails and
        // it reads nothing then.
        if (began)
            reader.database().rollback();
        report(finished_);
    }

    void report(int& counter)
    {
        QMutexLocker lock(&mutex_);
        ++counter;
        progress_.wakeAll();
    }

    const Dialect& dialect_;
    const ConnectionSettings settings_;
    ReaderConnection witness_;
    QMutex mutex_;
    QWaitCondition wake_;      // a job, or the end, for the readers
    QWaitCondition progress_;  // readers started or finished, for the caller
    Job* job_ = nullptr;
    quint64 generation_ = 0;
    int started_ = 0;
    int finished_ = 0;
    bool stopping_ = false;
    std::vector<std::unique_ptr<QThread>> threads_;
};

namespace {

// `statement` with its own join "A a, B b" written as a cross join, `tablesReordered` telling
// whether B comes first. The first use is the statement's own: any text a user typed comes
// after it.
QString withJoinAsCrossJoin(const QString& statement, const QString& join, bool tablesReordered)
{
    const qsizetype comma = join.indexOf(QLatin1String(", "));
    const QString written = QStringLiteral(" from %1 where ").arg(join);
    const qsizetype at = statement.indexOf(written);
    if (comma < 0 || at < 0)
        return statement;
    const QString first = join.left(comma);
    const QString second = join.mid(comma + 2);
    const QString reordered = QStringLiteral(" from %1 cross join %2 where ")
                                  .arg(tablesReordered ? second : first, tablesReordered ? first : second);
    return QString(statement).replace(at, written.size(), reordered);
}

} // namespace

QString LibraryParts::librariesFirst(const QString& statement) const
{
    return withJoinAsCrossJoin(statement, join, true);
}

QString LibraryParts::rowsFirst(const QString& statement) const
{
    return withJoinAsCrossJoin(statement, join, false);
}

PartReaders::PartReaders(const Dialect& dialect, const ConnectionSettings& settings)
    : readers_(std::make_unique<Readers>(dialect, settings, std::min(mostReaders, QThread::idealThreadCount())))
{
}

PartReaders::~PartReaders() = default;

int PartReaders::readers() const
{
    return readers_->size();
}

std::optional<std::vector<qint64>> PartReaders::values(const QString& engineText, qint64 firstUID, qint64 lastUID,
                                                       const std::vector<QVariant>& bound)
{
    if (readers() < 2 || lastUID < firstUID)
        return std::nullopt;
    const qint64 span = lastUID - firstUID + 1;
    const qint64 parts = std::min<qint64>(span, qint64(readers()) * partsPerReader);
    std::vector<std::vector<QVariant>> ranges;
    for (qint64 i = 0; i < parts; ++i) {
        ranges.push_back(bound);
        ranges.back().insert(ranges.back().end(), {firstUID + span * i / parts, firstUID + span * (i + 1) / parts});
    }
    return valuesOf(engineText, std::move(ranges));
}

std::optional<std::vector<qint64>> PartReaders::valuesOf(const QString& engineText,
                                                         std::vector<std::vector<QVariant>> parts)
{
    if (readers() < 2 || parts.empty())
        return std::nullopt;
    Job job(engineText, std::move(parts));
    if (!readers_->run(job))
        return std::nullopt;
    std::vector<qint64> all;
    for (const std::vector<qint64>& part : job.values)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::optional<qint64> PartReaders::count(const QString& engineText, qint64 firstUID, qint64 lastUID)
{
    const std::optional<std::vector<qint64>> figures = values(engineText, firstUID, lastUID);
    if (!figures)
        return std::nullopt;
    return std::accumulate(figures->begin(), figures->end(), qint64(0));
}

} // namespace velmora
