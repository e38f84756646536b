#include "app/StartupSequence.h"

#include "app/ImportPage.h"
#include "app/ImportPageController.h"
#include "app/PathBox.h"
#include "catalog/Catalog.h"
#include "catalog/Statements.h"
#include "search/ui/ComponentSearchPage.h"
#include "search/ui/PatternSearchPage.h"
#include "search/SearchState.h"

#include <QLineEdit>

namespace velmora {

namespace {

constexpr double componentStartPitch = 0.05;

} // namespace

void StartupSequence::run()
{
    Parts& p = parts_;
    p.catalog.ensureOpen();
    p.state.searchEnabled = false;

    // The export boxes stay without a limit: an export's path is never stored, so no
    // catalog column bounds it.
    limitTyping(p.patternImport.libraryBox(),
                p.catalog.columnWidth(QLatin1String(tables::PatternFileNames), QStringLiteral("FileName")));
    p.patternCommands.validateFiles();
    p.state.patternSortKey = 5;
    p.patternSearch.refreshPatternSearch();

    limitTyping(p.componentImport.libraryBox(),
                p.catalog.columnWidth(QLatin1String(tables::ComponentFileNames), QStringLiteral("FileName")));
    p.componentCommands.validateFiles();
    // Set while the flag is clear, so the box's change handler does not refresh.
    p.componentSearch.setMinimumPitch(componentStartPitch);
    p.state.componentSortKey = 2;
    p.componentSearch.refreshComponentSearch();

    p.state.searchEnabled = true;
}

} // namespace velmora
