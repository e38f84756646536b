#pragma once

#include "catalog/AliasSettings.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace velmora {

class Catalog;

// Runs a result's count statement on a connection of its own, in a thread of its own, so
// that a search shows its first screen before the count is known. A newer count stops
// one still running (a cancel of the engine's), and the answer of a count that is not
// the newest never arrives. The answers arrive in the owner's thread, by its event loop.
// Each answer carries the catalog's change stamp (catalogChangeStamp) as of the moment
// the statement counted, read in one reading transaction with it: compared with a stamp
// read before the rows the count goes with, it tells whether another program changed the
// catalog in between.
//
// The connection is opened on the first count and kept; the thread ends, and the
// connection closes, when this object goes, which first stops a count still running.
class BackgroundCount : public QObject {
    Q_OBJECT
public:
    // Counts on another connection to the catalog `catalog` names.
    explicit BackgroundCount(const Catalog& catalog, QObject* parent = nullptr);
    ~BackgroundCount() override;
    BackgroundCount(const BackgroundCount&) = delete;
    BackgroundCount& operator=(const BackgroundCount&) = delete;

    // Starts counting: `text` (as the program writes it) gives one row of integers. A count
    // still running is stopped. Returns the number its answer carries.
    quint64 start(const QString& text);
    // Stops the count that runs, if any: no answer arrives for it.
    void cancel();
    // Whether a count started and its answer has not arrived yet.
    bool running() const { return wanted_ != 0; }

Q_SIGNALS:
    // The values of the count statement's one row (none when it gave no row), and the
    // change stamp as of its moment (empty when it could not be read).
    void counted(quint64 count, const QList<qint64>& figures, const QString& stamp);
    // The count failed: the engine's message, as the catalog words it.
    void failed(quint64 count, const QString& message, const QString& details);

private:
    class Worker;
    void deliver(quint64 count, const std::function<void()>& emitIt);

    quint64 wanted_ = 0;  // the count whose answer is awaited; 0: none
    quint64 last_ = 0;    // the last count started
    std::unique_ptr<Worker> worker_;
};

} // namespace velmora
