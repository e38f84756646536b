#pragma once

#include "search/ComponentFilter.h"
#include "search/SearchState.h"

#include <QWidget>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velmora {

class Catalog;
class DocumentOpener;
class ResultGrid;
class ResultModel;
class FootprintView;
class ResultRow;
struct ComponentSearchPageDesign;

// The page "tabSearchComponents" of the main window.
class ComponentSearchPage : public QWidget {
    Q_OBJECT
public:
    ComponentSearchPage(Catalog& catalog, SearchState& state, QWidget* parent = nullptr);
    ~ComponentSearchPage() override;

    // Rebuilds and reopens the page's two statements from the state of its controls.
    void refreshComponentSearch();

    // The filter controls' state; the captured LibraryUID is the refresh's to set.
    ComponentSearchControls controls() const;

    // Sets the minimum pitch box (inches); its change handler follows the search-enabled flag.
    void setMinimumPitch(double inches);

Q_SIGNALS:
    // A refresh ran to its end.
    void refreshed();

public:

    void ComponentSearchChange();
    void btnComponentNameSearchClearClick();
    void dbgridComponentsTitleClick(int column);
    void dbtxDataSheetDblClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Refreshes when the catalog changed since the last refresh (by an import of this
    // window or of another program), so that the page never lists what is gone.
    void showEvent(QShowEvent* event) override;

private:
    void buildFilterBand(const ComponentSearchPageDesign& design);
    void buildLibraryGroup(const ComponentSearchPageDesign& design);
    void buildGrid(const ComponentSearchPageDesign& design);
    void buildDetails(const ComponentSearchPageDesign& design);
    void setTabOrder();

    void detachHandlers();
    void attachHandlers();
    void qComponentsAfterScroll();
    void qComponentsCalcFields(ResultRow& row);
    void showCurrentLibraryRow();
    void showNoComponent();
    void showCurrentFootprint();
    void ckbxOnlyThisComponentLibraryClick(bool checked);
    void openCurrentDataSheet();

    Catalog& catalog_;
    SearchState& state_;
    ResultModel* qComponents_ = nullptr;
    ResultGrid* results_ = nullptr;  // dbtxNComponents, navComponents, dbgridComponents
    FootprintView* footprint_ = nullptr;
    QMetaObject::Connection afterScroll_;

    QButtonGroup* patternTypeItems_ = nullptr;
    QDoubleSpinBox* spinComponentMinimumPitch_ = nullptr;
    QGroupBox* grpComponentNameSearch_ = nullptr;
    QLineEdit* lbedComponentNameSearch1_ = nullptr;
    QPushButton* btnComponentNameSearchClear_ = nullptr;
    QLineEdit* lbedComponentNameSearch2_ = nullptr;
    QGroupBox* grpComponentLibrary_ = nullptr;
    QCheckBox* ckbxOnlyThisComponentLibrary_ = nullptr;
    QLineEdit* dbedComponentHint_ = nullptr;
    QLineEdit* dbedComponentFileName_ = nullptr;
    QLabel* lbManufacturer_ = nullptr;
    QLabel* dbtxManufacturer_ = nullptr;
    QLabel* lbComponentDataSheet_ = nullptr;
    QLabel* dbtxDataSheet_ = nullptr;
    // The datasheet row read for the current component, which a double-click opens; a
    // relative one lies beside the component's library file.
    QString dataSheetFileName_;
    QString dataSheetFolder_;
    DocumentOpener* opener_ = nullptr;
    // The library "show only this library" was ticked on, kept until it is unticked, so
    // that an empty result in between does not lose it.
    int capturedLibraryUID_ = 0;
    QString capturedLibraryName_;
    // The catalog's change stamp as the last refresh began, none where it could not be
    // read; refreshedOnce_ false before the first refresh.
    std::optional<QString> refreshedStamp_;
    bool refreshedOnce_ = false;
};

} // namespace velmora
