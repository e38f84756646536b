/*
 * Gives the pattern page its object name and keeps references to the catalog and state, which must
 * outlive it.
 */
#include "search/PatternSearchPage.h"

namespace velmora {

PatternSearchPage::PatternSearchPage(Catalog& catalog, SearchState& state, QWidget* parent)
    : QWidget(parent), catalog_(catalog), state_(state)
{
    setObjectName(QStringLiteral("tabSearchPatterns"));
}

void PatternSearchPage::refreshPatternSearch()
{
}

} // namespace velmora
