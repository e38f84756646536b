#pragma once

#include "catalog/CatalogError.h"
#include "import/ElementReader.h"
#include "import/ImportObserver.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QString>
#include <QThread>
#include <QWaitCondition>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace velmora {

// Scans an export on a thread of its own while the calling thread stores what the scan
// found: scanning is a tenth of an import's time, and the catalog's connection belongs
// to the calling thread. The items reach the calling thread in the order they were
// found, and the observer's scanStarted() and scanEnded() in their place among them, so
// that an import behaves as if it scanned and stored in turn: a failure of either ends
// it, with what was stored before it kept.
template <class Item>
class ScanAhead {
public:
    // `contentHash`, when given, receives the bytes the scan reads (see ElementReader).
    ScanAhead(const QString& exportPath, LineEnd lineEnd, ExportContentHash* contentHash = nullptr)
        : exportPath_(exportPath), lineEnd_(lineEnd), contentHash_(contentHash)
    {
    }
    ScanAhead(const ScanAhead&) = delete;
    ScanAhead& operator=(const ScanAhead&) = delete;

    // For `actions`, on the scanning thread: one item found.
    void add(Item item) { append(Entry{Entry::Found, std::move(item)}); }

    // Scans with `actions`, which the scanning thread alone uses until this returns, and
    // hands every item to `store` on this thread. Raises the first failure of either.
    // `beforeWaiting` runs on this thread whenever it is about to wait for the scan longer
    // than catchUpMs.
    template <class Store>
    void run(ReaderActions& actions, ImportObserver* observer, Store&& store,
             const std::function<void()>& beforeWaiting = {})
    {
        std::unique_ptr<QThread> scanner(QThread::create([this, &actions] { scan(actions); }));
        scanner->start();
        // Without its thread the wait below would never end.
        if (!scanner->isRunning() && !scanner->isFinished())
            throw FileError(QStringLiteral("Cannot read the export \"%1\": the system started no thread to scan it")
                            .arg(exportPath_));
        const auto join = qScopeGuard([&] {
            stopScanning();
            scanner->wait();
        });
        ScanNotices notices(observer);
        std::vector<Entry> batch;
        while (take(batch, beforeWaiting)) {
            for (Entry& entry : batch) {
                switch (entry.kind) {
                case Entry::Found:
                    store(std::move(entry.item));
                    break;
                case Entry::ScanStarted:
                    notices.started();
                    break;
                case Entry::ScanEnded:
                    notices.ended();
                    break;
                case Entry::LinesDropped:
                    if (observer)
                        observer->linesDropped(*entry.dropped);
                    break;
                }
            }
            batch.clear();
        }
        if (failure_)
            std::rethrow_exception(failure_);
    }

private:
    struct Entry {
        enum Kind { Found, ScanStarted, ScanEnded, LinesDropped } kind;
        Item item;
        std::shared_ptr<const DroppedLines> dropped = {};
    };
    // Unwinds the scan once the storing side has given up.
    struct Stopped {};

    // The scan's notices as the scanning thread meets them.
    class Relay final : public ImportObserver {
    public:
        explicit Relay(ScanAhead& owner) : owner_(owner) {}
        void scanStarted() override { owner_.append(Entry{Entry::ScanStarted, Item{}}); }
        void linesDropped(const DroppedLines& dropped) override
        {
            owner_.append(Entry{Entry::LinesDropped, Item{}, std::make_shared<const DroppedLines>(dropped)});
        }
        // Runs while the scan unwinds, so it must not raise.
        void scanEnded() override { owner_.append(Entry{Entry::ScanEnded, Item{}}, false); }

    private:
        ScanAhead& owner_;
    };

    // The observer's side: a scan that started ends on every way out.
    class ScanNotices {
    public:
        explicit ScanNotices(ImportObserver* observer) : observer_(observer) {}
        ~ScanNotices() { ended(); }
        ScanNotices(const ScanNotices&) = delete;
        ScanNotices& operator=(const ScanNotices&) = delete;
        void started()
        {
            if (observer_)
                observer_->scanStarted();
            started_ = true;
        }
        void ended()
        {
            if (started_ && observer_)
                observer_->scanEnded();
            started_ = false;
        }

    private:
        ImportObserver* observer_;
        bool started_ = false;
    };

    // Items cross in batches, so that the threads meet once per batch rather than per
    // item; a few batches ahead keep the scan from filling the memory with a whole export.
    static constexpr std::size_t batchSize = 256;
    static constexpr std::size_t batchesAhead = 8;
    // How long the storing side waits for a scan that is behind before it runs
    // `beforeWaiting`. A batch takes the scan 2 to 4 ms; a commit at every such wait ended
    // each PostgreSQL group's COPY within a tenth of a second and left the server idle
    // while it drained (10^5 patterns, tool pinned to two cores with its server: 2.12 s,
    // with the wait 1.93 s).
    static constexpr int catchUpMs = 20;

    void scan(ReaderActions& actions)
    {
        Relay relay(*this);
        std::exception_ptr failure;
        try {
            ElementReader reader(actions, lineEnd_);
            reader.readFile(exportPath_, &relay, contentHash_);
        } catch (const Stopped&) {
        } catch (...) {
            failure = std::current_exception();
        }
        QMutexLocker lock(&mutex_);
        if (!stopped_ && !filling_.empty())
            ready_.push_back(std::move(filling_));
        failure_ = failure;
        finished_ = true;
        itemsReady_.wakeOne();
    }

    void append(Entry&& entry, bool raiseWhenStopped = true)
    {
        filling_.push_back(std::move(entry));
        if (filling_.size() < batchSize)
            return;
        QMutexLocker lock(&mutex_);
        while (ready_.size() >= batchesAhead && !stopped_)
            roomFreed_.wait(&mutex_);
        if (stopped_) {
            filling_.clear();
            if (raiseWhenStopped)
                throw Stopped{};
            return;
        }
        ready_.push_back(std::move(filling_));
        filling_ = {};
        filling_.reserve(batchSize);
        itemsReady_.wakeOne();
    }

    bool take(std::vector<Entry>& batch, const std::function<void()>& beforeWaiting)
    {
        QMutexLocker lock(&mutex_);
        // A scan only a little behind catches up within a batch: waiting for it first
        // keeps `beforeWaiting` (a group's commit) for a scan that is really slow.
        if (ready_.empty() && !finished_ && beforeWaiting)
            itemsReady_.wait(&mutex_, QDeadlineTimer(catchUpMs));
        if (ready_.empty() && !finished_ && beforeWaiting) {
            lock.unlock();
            beforeWaiting();
            lock.relock();
        }
        while (ready_.empty() && !finished_)
            itemsReady_.wait(&mutex_);
        if (ready_.empty())
            return false;
        batch = std::move(ready_.front());
        ready_.pop_front();
        roomFreed_.wakeOne();
        return true;
    }

    void stopScanning()
    {
        QMutexLocker lock(&mutex_);
        stopped_ = true;
        roomFreed_.wakeAll();
    }

    const QString exportPath_;
    const LineEnd lineEnd_;
    ExportContentHash* const contentHash_;
    // The scanning thread's batch being filled.
    std::vector<Entry> filling_;

    QMutex mutex_;
    QWaitCondition itemsReady_;
    QWaitCondition roomFreed_;
    std::deque<std::vector<Entry>> ready_;
    bool stopped_ = false;
    bool finished_ = false;
    std::exception_ptr failure_;
};

} // namespace velmora
