#pragma once

#include "search/ui/WaitCursor.h"
#include "import/ImportObserver.h"

#include <functional>
#include <optional>

namespace velmora {

// Runs the window's imports one at a time and is their observer: the hourglass while an
// export is scanned, pending window events let through where an import allows it.
// Because events are let through in the middle of an import, a click there could start a
// second import on top of the first; run() refuses it instead.
class ImportRunner final : public ImportObserver {
public:
    ImportRunner() = default;
    ImportRunner(const ImportRunner&) = delete;
    ImportRunner& operator=(const ImportRunner&) = delete;

    // Runs `import` with this runner as its observer and returns true, or, while another
    // import is running, does nothing and returns false. Errors pass on to the caller.
    // `rowsStored` hears of every stored row of this import.
    bool run(const std::function<void(ImportObserver&)>& import, std::function<void(int)> rowsStored = {});
    bool running() const { return running_; }

    void scanStarted() override;
    void scanEnded() override;
    void letEventsThrough() override;
    void rowStored(int count) override;

private:
    std::optional<WaitCursor> cursor_;
    bool running_ = false;
    std::function<void(int)> rowsStored_;
};

} // namespace velmora
