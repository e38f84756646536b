#pragma once

#include "search/PatternFilter.h"
#include "search/SearchState.h"

#include <QWidget>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace velmora {

class Catalog;
class ResultGrid;
class ResultModel;
class FootprintView;
class PatternUsesView;
struct PatternSearchPageDesign;

// The page "tabSearchPatterns" of the main window: the pattern filters, the library of the
// current pattern, the count and the grid of matching patterns.
class PatternSearchPage : public QWidget {
    Q_OBJECT
public:
    PatternSearchPage(Catalog& catalog, SearchState& state, QWidget* parent = nullptr);
    ~PatternSearchPage() override;

    // Rebuilds and reopens the page's two statements from the state of its controls and
    // moves back to the pattern that was current.
    void refreshPatternSearch();

    // The filter controls' state, as the filter reads it.
    PatternSearchControls controls() const;

    // The controls' event handlers.
    void PatternSearchChange();
    void ckbxPadsNotRequiredClick();
    void btnPatternNameSearchClearClick();
    void dbgridPatternsTitleClick(int column);

Q_SIGNALS:
    // After each refresh that reached its end.
    void refreshed();
    // A double-click on a component that uses the current pattern.
    void componentWanted(const QString& name);

protected:
    // Refreshes when the catalog changed since the last refresh (by an import of this
    // window or of another program), so that the page never lists what is gone.
    void showEvent(QShowEvent* event) override;

private:
    void buildFilterBand(const PatternSearchPageDesign& design);
    void buildLibraryGroup(const PatternSearchPageDesign& design);
    void buildGrid(const PatternSearchPageDesign& design);
    void setTabOrder();

    void qPatternsAfterScroll();
    void showCurrentLibraryRow();
    void showNoLibrary();
    void showCurrentPattern();
    void showNoPattern();

    Catalog& catalog_;
    SearchState& state_;

    QGroupBox* grpPatternPadsRequired_ = nullptr;
    QCheckBox* ckbxPadsNotRequired_ = nullptr;
    QSpinBox* spinRequiredPads_ = nullptr;
    QButtonGroup* patternTypeItems_ = nullptr;
    QDoubleSpinBox* spinMinimumPitch_ = nullptr;
    QGroupBox* grpPatternNameSearch_ = nullptr;
    QLineEdit* edPatternNameSearch_ = nullptr;
    QPushButton* btnPatternNameSearchClear_ = nullptr;
    QGroupBox* grpPatternLibrary_ = nullptr;
    QLineEdit* dbedPatternLibraryHint_ = nullptr;
    QLineEdit* dbedPatternLibraryFileName_ = nullptr;
    ResultModel* qPatterns_ = nullptr;
    ResultGrid* results_ = nullptr;  // dbtxNPatterns, navPatterns, dbgridPatterns
    FootprintView* footprint_ = nullptr;
    PatternUsesView* uses_ = nullptr;
    // The catalog's change stamp as the last refresh began, none where it could not be
    // read; refreshedOnce_ false before the first refresh.
    std::optional<QString> refreshedStamp_;
    bool refreshedOnce_ = false;
};

} // namespace velmora
