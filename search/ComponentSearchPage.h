#pragma once

#include "search/SearchState.h"

#include <QWidget>

namespace velmora {

class Catalog;

// The page "tabSearchComponents" of the main window.
class ComponentSearchPage : public QWidget {
    Q_OBJECT
public:
    ComponentSearchPage(Catalog& catalog, SearchState& state, QWidget* parent = nullptr);

    // Rebuilds and reopens the page's two statements from the state of its controls.
    void refreshComponentSearch();

private:
    Catalog& catalog_;
    SearchState& state_;
};

} // namespace velmora
