/*
 * Hands itself to one import at a time as observer, turning its callbacks into a wait cursor, a
 * row callback and event processing.
 */
#include "app/ImportRunner.h"

#include <QCoreApplication>
#include <QScopeGuard>

namespace velmora {

bool ImportRunner::run(const std::function<void(ImportObserver&)>& import, std::function<void(int)> rowsStored)
{
    if (running_)
        return false;
    running_ = true;
    rowsStored_ = std::move(rowsStored);
    // Runs on a throw too, so a failed import leaves neither hourglass nor running flag behind.
    const auto done = qScopeGuard([this] {
        cursor_.reset();
        rowsStored_ = nullptr;
        running_ = false;
    });
    import(*this);
    return true;
}

void ImportRunner::scanStarted()
{
    cursor_.emplace();
}

void ImportRunner::scanEnded()
{
    cursor_.reset();
}

void ImportRunner::rowStored(int count)
{
    if (rowsStored_)
        rowsStored_(count);
}

void ImportRunner::letEventsThrough()
{
    QCoreApplication::processEvents();
}

} // namespace velmora
