#include "app/ImportRunner.h"

#include <QCoreApplication>
#include <QScopeGuard>

namespace velmora {

bool ImportRunner::run(const std::function<void(ImportObserver&)>& import)
{
    if (running_)
        return false;
    running_ = true;
    const auto done = qScopeGuard([this] {
        cursor_.reset();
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

void ImportRunner::letEventsThrough()
{
    QCoreApplication::processEvents();
}

} // namespace velmora
