#pragma once

#include "search/SearchState.h"

#include <QWidget>

namespace velmora {

class Catalog;

// The page "tabSearchPatterns" of the main window.
class PatternSearchPage : public QWidget {
    Q_OBJECT
public:
    PatternSearchPage(Catalog& catalog, SearchState& state, QWidget* parent = nullptr);

    // Rebuilds and reopens the page's two statements from the state of its controls.
    void refreshPatternSearch();

private:
    Catalog& catalog_;
    SearchState& state_;
};

} // namespace velmora
