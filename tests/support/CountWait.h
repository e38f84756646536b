#pragma once

#include "search/ui/ResultGrid.h"

#include <QObject>
#include <QTest>

namespace velmora::test {

// Waits until every result grid under `page` shows its count, which runs off the GUI thread
// where the first page does not tell it; false when one still counts after `timeoutMs`.
inline bool waitForCounts(const QObject* page, int timeoutMs = 20000)
{
    return QTest::qWaitFor(
        [page] {
            for (const ResultGrid* grid : page->findChildren<ResultGrid*>())
                if (grid->counting())
                    return false;
            return true;
        },
        timeoutMs);
}

} // namespace velmora::test
