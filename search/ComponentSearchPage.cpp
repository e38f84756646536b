/*
 * Gives the component page its object name and keeps references to the catalog and state, which
 * must outlive it.
 */
#include "search/ComponentSearchPage.h"

namespace velmora {

ComponentSearchPage::ComponentSearchPage(Catalog& catalog, SearchState& state, QWidget* parent)
    : QWidget(parent), catalog_(catalog), state_(state)
{
    setObjectName(QStringLiteral("tabSearchComponents"));
}

void ComponentSearchPage::refreshComponentSearch()
{
}

} // namespace velmora
