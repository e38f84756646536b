/*
 * Builds the component search page and keeps its list, details and footprint in step with the
 * filter controls. A changed control, while searching is enabled, or a clicked column title leads
 * to refreshComponentSearch(), which turns the controls and the sort choice in SearchState into a
 * ResultQuery and reopens the grid with it. The grid's signals then fill the library boxes,
 * captions, detail labels and footprint from the current row. A refresh takes the after-scroll and
 * calculated-field handlers off while it swaps queries. The stamp it keeps tells showEvent()
 * whether the catalog has changed since.
 */
#include "search/ui/ComponentSearchPage.h"

#include "catalog/Catalog.h"
#include "catalog/ChangeStamp.h"
#include "catalog/CatalogError.h"
#include "search/ComponentDetails.h"
#include "search/ui/DesignLayout.h"
#include "search/ui/FootprintView.h"
#include "search/ui/PatternPreview.h"
#include "search/ui/DocumentOpener.h"
#include "search/ui/PageControls.h"
#include "search/ui/PitchBox.h"
#include "search/ui/ResultGrid.h"
#include "search/ui/ResultModel.h"
#include "search/ui/SearchDisplay.h"
#include "search/ui/SearchPageDesign.h"
#include "search/ui/SpareWidth.h"
#include "search/ui/WaitCursor.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QKeyEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

namespace velmora {

namespace {

using page::label;
using page::lime;
using page::make;
using page::moneyGreen;
using page::purple;

const QString fLibraryUID = QStringLiteral("LibraryUID");
const QString fUID = QStringLiteral("UID");

} // namespace

ComponentSearchPage::ComponentSearchPage(Catalog& catalog, SearchState& state, QWidget* parent)
    : QWidget(parent), catalog_(catalog), state_(state)
{
    const ComponentSearchPageDesign& design = componentSearchPageDesign();
    setObjectName(QLatin1String(design.name));
    buildFilterBand(design);
    buildLibraryGroup(design);
    buildGrid(design);
    buildDetails(design);
    setTabOrder();
}

ComponentSearchPage::~ComponentSearchPage() = default;

void ComponentSearchPage::buildFilterBand(const ComponentSearchPageDesign& design)
{
    // "don't care" at first.
    patternTypeItems_ = page::radioGroup(this, design.typeGroup, componentPatternTypeItems(), 2);
    connect(patternTypeItems_, &QButtonGroup::idClicked, this, [this] { ComponentSearchChange(); });

    spinComponentMinimumPitch_ = page::pitchBox(this, design.minimumPitch);
    page::onEveryTextChange(spinComponentMinimumPitch_, this, [this] { ComponentSearchChange(); });

    grpComponentNameSearch_ = make<QGroupBox>(this, design.nameGroup);
    grpComponentNameSearch_->setTitle(design.nameGroup.captionText());

    lbedComponentNameSearch1_ = page::labelledBox<QLineEdit>(grpComponentNameSearch_, design.nameSearch1);
    connect(lbedComponentNameSearch1_, &QLineEdit::textChanged, this, [this] { ComponentSearchChange(); });

    btnComponentNameSearchClear_ = make<QPushButton>(grpComponentNameSearch_, design.nameClear);
    btnComponentNameSearchClear_->setText(design.nameClear.captionText());
    connect(btnComponentNameSearchClear_, &QPushButton::clicked, this, [this] { btnComponentNameSearchClearClick(); });

    lbedComponentNameSearch2_ = page::labelledBox<QLineEdit>(grpComponentNameSearch_, design.nameSearch2);
    connect(lbedComponentNameSearch2_, &QLineEdit::textChanged, this, [this] { ComponentSearchChange(); });
}

void ComponentSearchPage::buildLibraryGroup(const ComponentSearchPageDesign& design)
{
    grpComponentLibrary_ = make<QGroupBox>(this, design.libraryGroup);
    grpComponentLibrary_->setTitle(design.libraryGroup.captionText());

    ckbxOnlyThisComponentLibrary_ = make<QCheckBox>(grpComponentLibrary_, design.onlyThisLibrary);
    ckbxOnlyThisComponentLibrary_->setText(design.onlyThisLibrary.captionText());
    connect(ckbxOnlyThisComponentLibrary_, &QCheckBox::toggled, this,
            [this](bool checked) { ckbxOnlyThisComponentLibraryClick(checked); });

    // Alt and the label's letter go to its box, where the text can be selected and copied.
    dbedComponentHint_ = page::dataBoundBox(grpComponentLibrary_, design.hint);
    label(grpComponentLibrary_, design.hintLabel)->setBuddy(dbedComponentHint_);

    dbedComponentFileName_ = page::dataBoundBox(grpComponentLibrary_, design.fileName);
    label(grpComponentLibrary_, design.fileNameLabel)->setBuddy(dbedComponentFileName_);
}

void ComponentSearchPage::buildGrid(const ComponentSearchPageDesign& design)
{
    // The two X fields are calculated: ResultRow keeps them after the statement's columns, null
    // until qComponentsCalcFields() has run on the row. A name set there must be known to the row,
    // or setValue() throws.
    qComponents_ = new ResultModel(catalog_, componentResultFields(),
                                   {QStringLiteral("XPatternType"), QStringLiteral("XPatternName")}, fUID, this);
    qComponents_->setObjectName(QStringLiteral("qComponents"));
    const Qt::Alignment centred = Qt::AlignCenter;
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    const auto pitch = [](const QVariant& inches) { return pitchText(inches, QStringLiteral("  ")); };
    // The titles also steer the sorting: dbgridComponentsTitleClick() and refreshComponentSearch()
    // hand them to componentSortKeyForTitle(), so a title renamed here must be known there too.
    qComponents_->setColumns({
        {fUID, QStringLiteral("UID"), centred, {}, lime},
        {QStringLiteral("ComponentName"), QStringLiteral("component"), left, {}, lime},
        {QStringLiteral("XPatternName"), QStringLiteral("pattern"), centred, {}, {}},
        {QStringLiteral("XPatternType"), QStringLiteral("type"), centred, {}, {}},
        {QStringLiteral("PitchInches"), QStringLiteral("pitch (in)"), centred, pitch, {}},
        {QStringLiteral("Hash"), QStringLiteral("hash code"), centred, {}, lime},
    });
    qComponents_->setCellStyle(moneyGreen, purple, design::font(13, true));
    // Every fetched row runs its own pattern-name statement: pages of two screens or so
    // keep a refresh from paying for rows nobody looks at.
    qComponents_->setPageSize(64);

    results_ = new ResultGrid(this, qComponents_, design.results);
    // The component's name and its pattern's.
    giveGrowthTo(results_->view(), design::rect(design.results.grid.place).width(), {1, 2});
    connect(results_, &ResultGrid::titleClicked, this, [this](int column) { dbgridComponentsTitleClick(column); });
    // The library boxes are bound to the current row; unlike the after-scroll handler they
    // are never detached, and show nothing while there is no row.
    footprint_ = page::make<FootprintView>(this, design.footprint);
    // Connected once, before attachHandlers() adds its own slot to the same signal. Qt calls slots
    // in the order they were connected, so the library boxes and the footprint change before the
    // captions and detail labels do.
    connect(results_, &ResultGrid::currentRowChanged, this, [this] {
        showCurrentLibraryRow();
        showCurrentFootprint();
    });
    connect(results_, &ResultGrid::reset, this, [this] {
        showCurrentLibraryRow();
        showCurrentFootprint();
    });
    // qComponentsAfterScroll() returns early without a row, so after an empty result the details
    // of the last row are cleared here.
    connect(results_, &ResultGrid::reopened, this, [this] {
        if (!results_->current())
            showNoComponent();
        showCurrentFootprint();
    });
    // A double-click on a row, or Enter on it, opens the row's datasheet as a double-click
    // on the datasheet itself does. Not QAbstractItemView::activated: a desktop that
    // activates on one click would open a document on every click.
    connect(results_->view(), &QAbstractItemView::doubleClicked, this, [this] { openCurrentDataSheet(); });
    results_->view()->installEventFilter(this);
}

void ComponentSearchPage::openCurrentDataSheet()
{
    // dataSheetFileName_ is that of the last row shown, so both are asked: a row must be current
    // and a file name must be known. If one is lacking, a double-click or Enter on the list opens
    // nothing.
    if (results_->current() && !dataSheetFileName_.isEmpty())
        dbtxDataSheetDblClick();
}

void ComponentSearchPage::buildDetails(const ComponentSearchPageDesign& design)
{
    lbManufacturer_ = label(this, design.manufacturerLabel);
    dbtxManufacturer_ = label(this, design.manufacturer);
    // Names from an export, shown as they are: "<TI>" or "A&amp;B" is no markup.
    dbtxManufacturer_->setTextFormat(Qt::PlainText);
    lbComponentDataSheet_ = label(this, design.dataSheetLabel);
    dbtxDataSheet_ = label(this, design.dataSheet);
    QFont f = dbtxDataSheet_->font();
    f.setBold(true);
    f.setUnderline(true);
    dbtxDataSheet_->setFont(f);
    dbtxDataSheet_->setForegroundRole(QPalette::WindowText);
    dbtxDataSheet_->setTextFormat(Qt::PlainText);
    dbtxDataSheet_->setToolTip(QStringLiteral("double-click to open"));
    dbtxDataSheet_->installEventFilter(this);

    opener_ = new DocumentOpener(this);
    // The opener tells of its failure from the event loop; raised there, it reaches the
    // user as every other error does.
    connect(
        opener_, &DocumentOpener::failed, this,
        [](const QString& message, const QString& details) { throw Error(message, details); },
        Qt::QueuedConnection);
}

void ComponentSearchPage::setTabOrder()
{
    QList<QWidget*> chain{results_->view(), results_->first(), results_->last()};
    for (QAbstractButton* item : patternTypeItems_->buttons())
        chain << item;
    chain << spinComponentMinimumPitch_ << lbedComponentNameSearch1_ << btnComponentNameSearchClear_
          << lbedComponentNameSearch2_ << ckbxOnlyThisComponentLibrary_ << dbedComponentHint_ << dbedComponentFileName_;
    // Links neighbours from front to back: 0 to 1, then 1 to 2. The call is qualified because the
    // member of the same name hides QWidget's static function.
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

bool ComponentSearchPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == dbtxDataSheet_ && event->type() == QEvent::MouseButtonDblClick) {
        dbtxDataSheetDblClick();
        return true;
    }
    // Return is the main key and Enter the keypad's. The event is consumed even when the row has
    // nothing to open, so the view gets neither key.
    if (watched == results_->view() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            openCurrentDataSheet();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Brings the result up to date when the page comes back into view. Before the first refresh there
// is nothing to renew, so a page not yet searched stays as it is.
void ComponentSearchPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!refreshedOnce_)
        return;
    const std::optional<QString> now = catalogChangeStamp(catalog_);
    // A missing stamp on either side can't prove the catalog unchanged, so it counts as a change:
    // only two equal stamps spare the search.
    if (!now || !refreshedStamp_ || *now != *refreshedStamp_)
        refreshComponentSearch();
}

// Reads the widgets afresh at each call, and the sort choice from state_. The captured library's
// UID is not set here; refreshComponentSearch() adds it before it builds the statements.
ComponentSearchControls ComponentSearchPage::controls() const
{
    ComponentSearchControls c;
    c.patternTypeIndex = patternTypeItems_->checkedId();
    // The box's own value: what its text says, 0 when the text is not a number.
    c.minimumPitch = pitchOfText(spinComponentMinimumPitch_->cleanText()).value_or(0.0);
    c.nameSearch1 = lbedComponentNameSearch1_->text();
    c.nameSearch2 = lbedComponentNameSearch2_->text();
    c.onlyThisLibrary = ckbxOnlyThisComponentLibrary_->isChecked();
    c.sortKey = state_.componentSortKey;
    c.nameWidth = catalog_.declaredWidth(QStringLiteral("Components"), QStringLiteral("ComponentName"));
    c.sortDirection = state_.componentSortDirection;
    return c;
}

// A change made while searchEnabled is off isn't lost: the controls are read at each refresh, so
// the next one takes it in.
void ComponentSearchPage::ComponentSearchChange()
{
    if (state_.searchEnabled)
        refreshComponentSearch();
}

// Keeps the list to the library of the row that is current when the box is checked. UID and name
// are captured then, so later moves through the list don't change the filter. Clearing the box
// resets them to 0 and an empty name.
void ComponentSearchPage::ckbxOnlyThisComponentLibraryClick(bool checked)
{
    capturedLibraryUID_ = 0;
    capturedLibraryName_.clear();
    if (checked) {
        const ResultRow* row = results_->current();
        if (!row) {
            // No row names a library to keep to: the box stays clear and says why.
            const QSignalBlocker quiet(ckbxOnlyThisComponentLibrary_);
            // toggled also fires when code changes the box. With signals blocked, this handler
            // doesn't run a second time, and the return leaves the list without a new search.
            ckbxOnlyThisComponentLibrary_->setChecked(false);
            ckbxOnlyThisComponentLibrary_->setToolTip(
                QStringLiteral("No component is listed: choose a component of the library first."));
            return;
        }
        capturedLibraryUID_ = row->value(fLibraryUID).toInt();
        // The name is kept as well because a filter that matches nothing leaves no row to read it
        // from; showNoComponent() then puts it in the caption.
        capturedLibraryName_ = row->value(QStringLiteral("LibraryName")).toString();
    }
    ckbxOnlyThisComponentLibrary_->setToolTip(QString());
    ComponentSearchChange();
}

// Needs no refresh call: a clear() that changes a text emits textChanged, which goes through
// ComponentSearchChange(). With both boxes already empty, nothing is searched.
void ComponentSearchPage::btnComponentNameSearchClearClick()
{
    lbedComponentNameSearch1_->clear();
    lbedComponentNameSearch2_->clear();
}

// Stores the new sort in state_, where controls() picks it up, then refreshes directly: unlike a
// filter change, a title click doesn't ask searchEnabled.
void ComponentSearchPage::dbgridComponentsTitleClick(int column)
{
    const QString title = qComponents_->headerData(column, Qt::Horizontal).toString();
    const SortChoice sort = afterTitleClick({state_.componentSortKey, state_.componentSortDirection},
                                            componentSortKeyForTitle(title, -1));
    state_.componentSortKey = sort.key;
    state_.componentSortDirection = sort.direction;
    refreshComponentSearch();
}

void ComponentSearchPage::dbtxDataSheetDblClick()
{
    opener_->open(dataSheetFileName_, dataSheetFolder_);
}

void ComponentSearchPage::detachHandlers()
{
    // At the first refresh afterScroll_ holds no connection yet, and disconnect() then just
    // returns false.
    disconnect(afterScroll_);
    qComponents_->setCalcFields(nullptr);
}

// Must run before reopen(): rows fetched without the calculation would keep null in the calculated
// fields, and a row made current without the after-scroll slot would leave the captions and
// details as they were.
void ComponentSearchPage::attachHandlers()
{
    afterScroll_ = connect(results_, &ResultGrid::currentRowChanged, this, [this] { qComponentsAfterScroll(); });
    qComponents_->setCalcFields([this](ResultRow& row) { qComponentsCalcFields(row); });
}

void ComponentSearchPage::refreshComponentSearch()
{
    WaitCursor hourglass;
    // Until they are attached again, a failure leaves them detached.
    detachHandlers();

    int previousUID = 0;
    double previousPlace = 0.0;
    if (const ResultRow* row = results_->current()) {
        previousUID = row->value(fUID).toInt();
        previousPlace = results_->currentPlace();
    }

    qComponents_->close();

    ComponentSearchControls c = controls();
    c.capturedLibraryUID = capturedLibraryUID_;
    // The select carries no order. The order list is made from the key alone and stays ascending;
    // a descending search passes the same list and differs only in the direction field.
    const ResultQuery query{componentSelect(c), componentOrderList(c.sortKey), componentCountStatement(c),
                            componentLibraryParts(), c.sortDirection};
    for (int column = 0; column < qComponents_->columnCount(); ++column)
        if (componentSortKeyForTitle(qComponents_->columns().at(column).title, -1) == c.sortKey)
            results_->showSortIndicator(column, c.sortDirection);

    attachHandlers();
    // Taken before the statements run: a change made while they run is caught next time.
    refreshedStamp_ = catalogChangeStamp(catalog_);
    refreshedOnce_ = true;
    results_->reopen(query, previousUID, previousPlace);
    Q_EMIT refreshed();
}

void ComponentSearchPage::setMinimumPitch(double inches)
{
    spinComponentMinimumPitch_->setValue(inches);
}

void ComponentSearchPage::qComponentsCalcFields(ResultRow& row)
{
    PrettyprintPatternType(row);
    row.setValue(QStringLiteral("XPatternName"), patternNameOf(catalog_, row.value(QStringLiteral("PatternUID")).toInt()));
}

// Shows the current row's library and details. A null UID reads as 0, and 0 or less hides both the
// label and its value: a row with DataSheetUID 0 and ManufacturerUID 7 shows the manufacturer pair
// alone.
void ComponentSearchPage::qComponentsAfterScroll()
{
    const ResultRow* row = results_->current();
    if (!row)
        return;
    const int dataSheetUID = row->value(QStringLiteral("DataSheetUID")).toInt();
    const int manufacturerUID = row->value(QStringLiteral("ManufacturerUID")).toInt();
    const QString libraryName = row->value(QStringLiteral("LibraryName")).toString();

    grpComponentLibrary_->setTitle(QStringLiteral("library ") + page::literalCaption(libraryName));
    lbComponentDataSheet_->setVisible(dataSheetUID > 0);
    dataSheetFileName_ = dataSheetFileNameOf(catalog_, dataSheetUID);
    // path() drops the last part: "lib/smd/caps.lib" gives "lib/smd", and a bare "caps.lib" gives
    // ".". The opener gets this folder along with the file name.
    dataSheetFolder_ = QFileInfo(row->value(QStringLiteral("FileName")).toString()).path();
    dbtxDataSheet_->setText(dataSheetFileName_);
    // isHidden() tells only what was set on the label itself. isVisible() would be false for as
    // long as the page isn't shown, and the text would stay hidden when the page came up.
    dbtxDataSheet_->setVisible(!lbComponentDataSheet_->isHidden());
    lbManufacturer_->setVisible(manufacturerUID > 0);
    dbtxManufacturer_->setText(manufacturerNameOf(catalog_, manufacturerUID));
    dbtxManufacturer_->setVisible(!lbManufacturer_->isHidden());
}

void ComponentSearchPage::showNoComponent()
{
    // An empty result names no library and has no details: the caption the page has
    // before any row, and nothing that a double-click would open.
    // While the list keeps to one library, the caption names it all the same.
    grpComponentLibrary_->setTitle(ckbxOnlyThisComponentLibrary_->isChecked()
                                       ? QStringLiteral("library ") + page::literalCaption(capturedLibraryName_)
                                       : componentSearchPageDesign().libraryGroup.captionText());
    dataSheetFileName_.clear();
    dataSheetFolder_.clear();
    dbtxDataSheet_->clear();
    dbtxManufacturer_->clear();
    for (QLabel* detail : {lbComponentDataSheet_, dbtxDataSheet_, lbManufacturer_, dbtxManufacturer_})
        detail->setVisible(false);
}

void ComponentSearchPage::showCurrentFootprint()
{
    // A placeholder pattern, or none, draws nothing.
    if (const ResultRow* row = results_->current())
        showPatternPreview(*footprint_, catalog_, row->value(QStringLiteral("PatternUID")).toInt());
    else
        footprint_->showNothing();
}

// Also called on reset, when there may be no row: both boxes are then emptied, so no text of the
// former library stays.
void ComponentSearchPage::showCurrentLibraryRow()
{
    const ResultRow* row = results_->current();
    dbedComponentHint_->setText(row ? row->value(QStringLiteral("Hint")).toString() : QString());
    dbedComponentFileName_->setText(row ? row->value(QStringLiteral("FileName")).toString() : QString());
}

} // namespace velmora
