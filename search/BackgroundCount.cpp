#include "search/BackgroundCount.h"

#include "catalog/Catalog.h"
#include "catalog/CatalogError.h"
#include "catalog/ChangeStamp.h"
#include "catalog/Statement.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSqlRecord>
#include <QThread>
#include <QWaitCondition>
#include <optional>

namespace velmora {

// The thread and its connection. Only the newest count waits to run: one started while
// another runs replaces any that waits.
class BackgroundCount::Worker : public QThread {
public:
    Worker(BackgroundCount& owner, ConnectionSettings settings) : owner_(owner), settings_(std::move(settings))
    {
        settings_.createIfMissing = false;
    }

    ~Worker() override
    {
        {
            const QMutexLocker lock(&mutex_);
            stopping_ = true;
            wanted_ = 0;
            stopLocked();
            wake_.wakeAll();
        }
        wait();
    }

    void want(quint64 count, const QString& text)
    {
        const QMutexLocker lock(&mutex_);
        stopLocked();
        wanted_ = count;
        waiting_ = Job{count, text};
        wake_.wakeAll();
        if (!isRunning())
            start();
    }

    void stop()
    {
        const QMutexLocker lock(&mutex_);
        wanted_ = 0;
        waiting_.reset();
        stopLocked();
    }

protected:
    void run() override
    {
        std::unique_ptr<Catalog> connection;
        std::unique_ptr<StatementCancel> cancel;
        // The cancels sent up to the start of the statement before: a cancel the engine
        // takes late may stop the next statement instead, which then runs once more.
        quint64 cancelsBefore = 0;
        for (;;) {
            Job job;
            {
                QMutexLocker lock(&mutex_);
                while (!waiting_ && !stopping_)
                    wake_.wait(&mutex_);
                if (stopping_)
                    break;
                job = std::move(*waiting_);
                waiting_.reset();
            }
            try {
                if (!connection) {
                    connection = std::make_unique<Catalog>(settings_);
                    // As a part reader's: a memory map of its own would count the catalog's
                    // pages in the program's memory once more (10^6 + 10^6 rows: 438 MB
                    // at its peak rather than 241), for a count no faster (45 ms either way).
                    connection->dialect().prepareReader(connection->database());
                    cancel = connection->statementCancel();
                }
                std::optional<Answer> figures;
                for (int attempt = 0; !figures; ++attempt) {
                    quint64 cancelsAtStart = 0;
                    {
                        const QMutexLocker lock(&mutex_);
                        if (stopping_ || job.count != wanted_)
                            break;
                        running_ = job.count;
                        cancel_ = cancel.get();
                        cancelsAtStart = cancelsSent_;
                    }
                    try {
                        figures = countOn(*connection, job.text);
                        finish(cancelsBefore, cancelsAtStart);
                    } catch (const Error&) {
                        const bool maybeLateCancel = cancelsBefore != cancelsAtStart;
                        const bool stillWanted = finish(cancelsBefore, cancelsAtStart);
                        if (!stillWanted || attempt > 0 || !maybeLateCancel)
                            throw;
                    }
                }
                if (figures)
                    owner_.deliver(job.count, [owner = &owner_, count = job.count, answer = *figures] {
                        Q_EMIT owner->counted(count, answer.figures, answer.stamp);
                    });
            } catch (const Error& e) {
                owner_.deliver(job.count, [owner = &owner_, count = job.count, message = e.message(),
                                           details = e.details()] { Q_EMIT owner->failed(count, message, details); });
            }
        }
        {
            const QMutexLocker lock(&mutex_);
            cancel_ = nullptr;
        }
        cancel.reset();
        connection.reset();
    }

private:
    struct Job {
        quint64 count = 0;
        QString text;
    };

    struct Answer {
        QList<qint64> figures;
        QString stamp;
    };

    static Answer countOn(Catalog& connection, const QString& text)
    {
        // The stamp of the count's own moment: one that changes while the statement runs
        // is of rows the count did not see.
        CatalogTransaction moment(connection, CatalogTransaction::Reading);
        Answer answer;
        const auto rows = connection.select(text);
        if (rows->next())
            for (int column = 0; column < rows->query().record().count(); ++column)
                answer.figures << rows->value(column).toLongLong();
        rows->close();
        answer.stamp = catalogChangeStamp(connection).value_or(QString());
        moment.commit();
        return answer;
    }

    // The statement ended; whether its count is still the one wanted.
    bool finish(quint64& cancelsBefore, quint64 cancelsAtStart)
    {
        const QMutexLocker lock(&mutex_);
        const bool stillWanted = running_ == wanted_;
        running_ = 0;
        cancelsBefore = cancelsAtStart;
        return stillWanted;
    }

    // With the mutex held: the statement of a count that runs is stopped. Held while the
    // cancel is sent, so that it never meets the statement of a later count's start.
    void stopLocked()
    {
        if (running_ != 0 && cancel_) {
            cancel_->cancel();
            ++cancelsSent_;
        }
    }

    BackgroundCount& owner_;
    ConnectionSettings settings_;
    QMutex mutex_;
    QWaitCondition wake_;
    std::optional<Job> waiting_;
    quint64 wanted_ = 0;   // the count whose answer is wanted
    quint64 running_ = 0;  // the count whose statement runs now
    StatementCancel* cancel_ = nullptr;
    quint64 cancelsSent_ = 0;
    bool stopping_ = false;
};

BackgroundCount::BackgroundCount(const Catalog& catalog, QObject* parent)
    : QObject(parent), worker_(std::make_unique<Worker>(*this, catalog.settings()))
{
}

BackgroundCount::~BackgroundCount()
{
    // Stops the count and joins the thread before the answers' receiver goes; answers on
    // their way are dropped with this object's events.
    worker_.reset();
}

quint64 BackgroundCount::start(const QString& text)
{
    wanted_ = ++last_;
    worker_->want(wanted_, text);
    return wanted_;
}

void BackgroundCount::cancel()
{
    wanted_ = 0;
    worker_->stop();
}

void BackgroundCount::deliver(quint64 count, const std::function<void()>& emitIt)
{
    // Called in the worker's thread; the answer is taken in this object's, and only when it
    // is the one awaited there.
    QMetaObject::invokeMethod(
        this,
        [this, count, emitIt] {
            if (count != wanted_)
                return;
            wanted_ = 0;
            emitIt();
        },
        Qt::QueuedConnection);
}

} // namespace velmora
