/*
 * Builds the component search tab and keeps its result grid in step with the filter boxes above
 * it. A changed filter goes through ComponentSearchChange(), which the shared SearchState can hold
 * back, to refreshComponentSearch(); that reads the boxes through controls(), builds the
 * statements and reopens the model. A click on a column title stores a new sort key in the same
 * state and refreshes directly. Whenever another row becomes current, the library group and the
 * manufacturer and datasheet lines are filled from it. A refresh closes the model with the
 * after-scroll and calculated-field handlers detached and attaches them again before opening it.
 */
#include "ui/ComponentSearchPage.h"

#include "catalog/Catalog.h"
#include "search/ComponentDetails.h"
#include "ui/DesignLayout.h"
#include "ui/DocumentOpener.h"
#include "ui/PageControls.h"
#include "ui/ResultModel.h"
#include "ui/SearchDisplay.h"
#include "ui/WaitCursor.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

using design::Bottom;
using design::Left;
using design::Right;
using design::Top;
using page::label;
using page::lime;
using page::make;
using page::moneyGreen;
using page::ownLabel;
using page::paintDataBound;
using page::purple;

const QString fLibraryUID = QStringLiteral("LibraryUID");
// One name serves three uses that must agree: the first grid column, the key field given to the
// model, and the value a refresh remembers to find its row again.
const QString fUID = QStringLiteral("UID");

} // namespace

// The build order matters: the grid's signals write to the boxes of the library group, so that
// group comes first, and the tab order can be chained only when all of its widgets exist. No query
// runs here; the model stays closed until the first refresh.
ComponentSearchPage::ComponentSearchPage(Catalog& catalog, SearchState& state, QWidget* parent)
    : QWidget(parent), catalog_(catalog), state_(state)
{
    setObjectName(QStringLiteral("tabSearchComponents"));
    buildFilterBand();
    buildLibraryGroup();
    buildGrid();
    buildDetails();
    setTabOrder();
}

ComponentSearchPage::~ComponentSearchPage() = default;

void ComponentSearchPage::buildFilterBand()
{
    rgComponentPatternType_ = make<QGroupBox>(this, "rgComponentPatternType");
    rgComponentPatternType_->setTitle(QStringLiteral("pattern type"));
    design::place(rgComponentPatternType_, QRect(14, 11, 185, 105), Left | Top);
    patternTypeItems_ = new QButtonGroup(rgComponentPatternType_);
    auto* column = new QVBoxLayout(rgComponentPatternType_);
    const QStringList items = componentPatternTypeItems();
    for (int i = 0; i < items.size(); ++i) {
        auto* item = new QRadioButton(items[i], rgComponentPatternType_);
        item->setObjectName(QStringLiteral("rgComponentPatternType_%1").arg(i));
        // The button id is the item's index in the list, so checkedId() in controls() yields that
        // index directly as patternTypeIndex. Reordering the list changes what an index means to
        // the statement builders.
        patternTypeItems_->addButton(item, i);
        column->addWidget(item);
    }
    // Needs a list of at least three items, since button() returns null for an unknown id.
    // idClicked reports clicks by the user only, so checking an item from code starts no search.
    patternTypeItems_->button(2)->setChecked(true);
    connect(patternTypeItems_, &QButtonGroup::idClicked, this, [this] { ComponentSearchChange(); });

    spinComponentMinimumPitch_ = make<QDoubleSpinBox>(this, "spinComponentMinimumPitch");
    spinComponentMinimumPitch_->setDecimals(3);
    spinComponentMinimumPitch_->setSingleStep(0.001);  // a page step is ten steps: 0.01
    spinComponentMinimumPitch_->setRange(0.0, 999.999);
    spinComponentMinimumPitch_->setValue(0.0);
    spinComponentMinimumPitch_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const QRect pitchPlace(390, 50, 82, 26);
    design::place(spinComponentMinimumPitch_, pitchPlace, Left | Top);
    // The label ends 8 design pixels before the box: with the box at 390 its right edge lies at
    // 382, and a longer caption grows to the left.
    ownLabel(spinComponentMinimumPitch_, QStringLiteral("minimum pitch (inches)"), pitchPlace, 8, true);
    // textChanged rather than valueChanged, because controls() works from the text: emptying the
    // box changes the filter to 0 although the box may still hold its former value.
    connect(spinComponentMinimumPitch_, &QDoubleSpinBox::textChanged, this, [this] { ComponentSearchChange(); });

    grpComponentNameSearch_ = make<QGroupBox>(this, "grpComponentNameSearch");
    grpComponentNameSearch_->setTitle(QStringLiteral("search name"));
    design::place(grpComponentNameSearch_, QRect(498, 7, 500, 121), Left | Top);

    lbedComponentNameSearch1_ = make<QLineEdit>(grpComponentNameSearch_, "lbedComponentNameSearch1");
    const QRect firstPlace(117, 30, 250, 24);
    design::place(lbedComponentNameSearch1_, firstPlace, Left | Top);
    ownLabel(lbedComponentNameSearch1_, QStringLiteral("1st substring"), firstPlace, 8, false);
    // Fires on each edit, so with searching enabled every typed character runs a complete refresh.
    connect(lbedComponentNameSearch1_, &QLineEdit::textChanged, this, [this] { ComponentSearchChange(); });

    btnComponentNameSearchClear_ = make<QPushButton>(grpComponentNameSearch_, "btnComponentNameSearchClear");
    btnComponentNameSearchClear_->setText(QStringLiteral("clear"));
    design::place(btnComponentNameSearchClear_, QRect(396, 45, 75, 25), Left | Top);
    connect(btnComponentNameSearchClear_, &QPushButton::clicked, this, [this] { btnComponentNameSearchClearClick(); });

    lbedComponentNameSearch2_ = make<QLineEdit>(grpComponentNameSearch_, "lbedComponentNameSearch2");
    const QRect secondPlace(117, 65, 250, 24);
    design::place(lbedComponentNameSearch2_, secondPlace, Left | Top);
    ownLabel(lbedComponentNameSearch2_, QStringLiteral("2nd substring"), secondPlace, 8, false);
    connect(lbedComponentNameSearch2_, &QLineEdit::textChanged, this, [this] { ComponentSearchChange(); });
}

void ComponentSearchPage::buildLibraryGroup()
{
    grpComponentLibrary_ = make<QGroupBox>(this, "grpComponentLibrary");
    // Placeholder until a row first becomes current; qComponentsAfterScroll() then writes "library
    // " and the library's name here.
    grpComponentLibrary_->setTitle(QStringLiteral("(name here)"));
    design::place(grpComponentLibrary_, QRect(4, 138, 1690, 103), Left | Top | Right);

    ckbxOnlyThisComponentLibrary_ = make<QCheckBox>(grpComponentLibrary_, "ckbxOnlyThisComponentLibrary");
    ckbxOnlyThisComponentLibrary_->setText(QStringLiteral("show only this library"));
    design::place(ckbxOnlyThisComponentLibrary_, QRect(43, 29, 179, 17), Left | Top);
    // The library meant is the one of the row that is current when the box is toggled;
    // refreshComponentSearch() picks it up before it closes the old result.
    connect(ckbxOnlyThisComponentLibrary_, &QCheckBox::toggled, this, [this] { ComponentSearchChange(); });

    // The right edge stays at 91 + 25 = 116, 8 before the hint box at 124. If the caption needs 30
    // instead of 25, the label starts at 86 and still ends at 116.
    label(grpComponentLibrary_, "lbComponentHint", QStringLiteral("hint"), QRect(91, 57, 25, 16), Left | Top,
          page::Keep::RightEdge);
    dbedComponentHint_ = make<QLineEdit>(grpComponentLibrary_, "dbedComponentHint");
    dbedComponentHint_->setReadOnly(true);
    paintDataBound(dbedComponentHint_);
    design::place(dbedComponentHint_, QRect(124, 53, 385, 24), Left | Top);

    label(grpComponentLibrary_, "lbComponentFileName", QStringLiteral("file name"), QRect(547, 57, 64, 16),
          Left | Top, page::Keep::RightEdge);
    dbedComponentFileName_ = make<QLineEdit>(grpComponentLibrary_, "dbedComponentFileName");
    dbedComponentFileName_->setReadOnly(true);
    paintDataBound(dbedComponentFileName_);
    design::place(dbedComponentFileName_, QRect(622, 53, 1046, 24), Left | Top | Right);
}

void ComponentSearchPage::buildGrid()
{
    // Has no caption yet, so label() keeps the designed width; refreshComponentSearch() writes the
    // count into it.
    dbtxNComponents_ = label(this, "dbtxNComponents", QString(), QRect(37, 261, 92, 17), Left | Top);

    navComponents_ = make<QWidget>(this, "navComponents");
    design::place(navComponents_, QRect(158, 258, 222, 25), Left | Top);
    auto* buttons = new QHBoxLayout(navComponents_);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    navFirst_ = make<QToolButton>(navComponents_, "navComponentsFirst");
    navFirst_->setArrowType(Qt::NoArrow);
    navFirst_->setText(QStringLiteral("|\u25c0"));
    navFirst_->setToolTip(QStringLiteral("first"));
    navLast_ = make<QToolButton>(navComponents_, "navComponentsLast");
    navLast_->setText(QStringLiteral("\u25b6|"));
    navLast_->setToolTip(QStringLiteral("last"));
    for (QToolButton* b : {navFirst_, navLast_}) {
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        buttons->addWidget(b);
    }

    // The names in braces are the calculated fields, filled row by row in qComponentsCalcFields()
    // and not read from the select. The page is the model's parent and so deletes it.
    qComponents_ = new ResultModel(catalog_, componentResultFields(),
                                   {QStringLiteral("XPatternType"), QStringLiteral("XPatternName")}, fUID, this);
    qComponents_->setObjectName(QStringLiteral("qComponents"));
    const Qt::Alignment centred = Qt::AlignCenter;
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    const auto pitch = [](const QVariant& inches) { return pitchText(inches, QStringLiteral("  ")); };
    // The position in this list is the section number used by resizeSection() below, and the
    // caption is what dbgridComponentsTitleClick() hands to componentSortKeyForTitle(). Moving a
    // column or rewording a caption therefore affects code outside this table.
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

    dbgridComponents_ = make<QTableView>(this, "dbgridComponents");
    design::place(dbgridComponents_, QRect(1, 296, 1688, 563), Left | Top | Right | Bottom);
    // Must come before the connections below. setModel() gives the view a new selection model, and
    // it makes the view listen to modelReset first, so the current index is already cleared when
    // showCurrentLibraryRow() runs after a reset.
    dbgridComponents_->setModel(qComponents_);
    dbgridComponents_->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgridComponents_->setSelectionMode(QAbstractItemView::SingleSelection);
    dbgridComponents_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgridComponents_->verticalHeader()->setDefaultSectionSize(design::px(20));
    dbgridComponents_->horizontalHeader()->setSectionsClickable(true);
    // Section 2 is the pattern column; it exists only once the model with its columns is set.
    dbgridComponents_->horizontalHeader()->resizeSection(2, design::px(232));
    connect(dbgridComponents_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { dbgridComponentsTitleClick(column); });
    // The library boxes are bound to the current row; unlike the after-scroll handler they
    // are never detached, and show nothing while there is no row.
    connect(dbgridComponents_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { showCurrentLibraryRow(); });
    // Needed beside currentRowChanged, because a selection model that is reset drops its current
    // index without emitting any signal.
    connect(qComponents_, &QAbstractItemModel::modelReset, this, [this] { showCurrentLibraryRow(); });

    connect(navFirst_, &QToolButton::clicked, this, [this] { moveTo(0); });
    // With no rows this asks for row -1, which moveTo() ignores.
    connect(navLast_, &QToolButton::clicked, this, [this] { moveTo(qComponents_->rowCount() - 1); });
}

void ComponentSearchPage::buildDetails()
{
    lbManufacturer_ = label(this, "lbManufacturer", QStringLiteral("manufacturer"), QRect(92, 870, 90, 16), Left | Bottom,
                            page::Keep::RightEdge);
    dbtxManufacturer_ = label(this, "dbtxManufacturer", QString(), QRect(188, 871, 359, 17), Left | Bottom);
    // Names from an export, shown as they are: "<TI>" or "A&amp;B" is no markup.
    dbtxManufacturer_->setTextFormat(Qt::PlainText);
    lbComponentDataSheet_ =
        label(this, "lbComponentDataSheet", QStringLiteral("datasheet"), QRect(107, 892, 70, 16), Left | Bottom,
              page::Keep::RightEdge);
    dbtxDataSheet_ = label(this, "dbtxDataSheet", QString(), QRect(188, 892, 1497, 17), Left | Right | Bottom);
    QFont f = dbtxDataSheet_->font();
    f.setBold(true);
    f.setUnderline(true);
    dbtxDataSheet_->setFont(f);
    dbtxDataSheet_->setForegroundRole(QPalette::WindowText);
    dbtxDataSheet_->setTextFormat(Qt::PlainText);
    dbtxDataSheet_->setToolTip(QStringLiteral("double-click to open"));
    // QLabel has no double-click signal, so the page watches the label's events in eventFilter().
    dbtxDataSheet_->installEventFilter(this);
}

void ComponentSearchPage::setTabOrder()
{
    // Each call below places one widget directly behind its predecessor, so the pairs must run
    // from front to back through the list for the whole chain to hold.
    QList<QWidget*> chain{dbgridComponents_, navFirst_, navLast_};
    for (QAbstractButton* item : patternTypeItems_->buttons())
        chain << item;
    chain << spinComponentMinimumPitch_ << lbedComponentNameSearch1_ << btnComponentNameSearchClear_
          << lbedComponentNameSearch2_ << ckbxOnlyThisComponentLibrary_ << dbedComponentHint_ << dbedComponentFileName_;
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

bool ComponentSearchPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == dbtxDataSheet_ && event->type() == QEvent::MouseButtonDblClick) {
        dbtxDataSheetDblClick();
        // Returning true ends the handling of the double click here; all other events go on to the
        // base class.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Takes a snapshot of the filters without touching the model. The captured library is not known
// here and has to be added by the caller, as refreshComponentSearch() does.
ComponentSearchControls ComponentSearchPage::controls() const
{
    ComponentSearchControls c;
    c.patternTypeIndex = patternTypeItems_->checkedId();
    // The box's own value: what its text says, 0 when the text is not a number.
    bool ok = false;
    // cleanText() leaves out prefix, suffix and outer blanks, and the box's own locale decides on
    // the decimal sign: "0,05" gives 0.05 under a locale with a decimal comma, and an empty text
    // gives 0.
    const double pitch = spinComponentMinimumPitch_->locale().toDouble(spinComponentMinimumPitch_->cleanText(), &ok);
    c.minimumPitch = ok ? pitch : 0.0;
    c.nameSearch1 = lbedComponentNameSearch1_->text();
    c.nameSearch2 = lbedComponentNameSearch2_->text();
    c.onlyThisLibrary = ckbxOnlyThisComponentLibrary_->isChecked();
    c.sortKey = state_.componentSortKey;
    return c;
}

// Common target of the filter signals. While searchEnabled is off a change is not queued; it stays
// in the boxes and counts at the next refresh, since controls() reads them afresh.
void ComponentSearchPage::ComponentSearchChange()
{
    if (state_.searchEnabled)
        refreshComponentSearch();
}

// Each box that held text reports its own change, so with searching enabled two filled boxes cause
// two refreshes and two empty ones cause none.
void ComponentSearchPage::btnComponentNameSearchClearClick()
{
    lbedComponentNameSearch1_->clear();
    lbedComponentNameSearch2_->clear();
}

// Derives the new key from the clicked caption and the present key, and stores it where controls()
// finds it. The refresh here does not depend on searchEnabled.
void ComponentSearchPage::dbgridComponentsTitleClick(int column)
{
    const QString title = qComponents_->headerData(column, Qt::Horizontal).toString();
    state_.componentSortKey = componentSortKeyForTitle(title, state_.componentSortKey);
    refreshComponentSearch();
}

// Uses the name kept by the last qComponentsAfterScroll(); openDocument() does nothing when it is
// empty.
void ComponentSearchPage::dbtxDataSheetDblClick()
{
    openDocument(dataSheetFileName_);
}

// Gives -1 while no row is current, for instance after a model reset; callers test the row pointer
// they get for it.
int ComponentSearchPage::currentRow() const
{
    return dbgridComponents_->currentIndex().row();
}

void ComponentSearchPage::moveTo(int row)
{
    if (row < 0 || row >= qComponents_->rowCount())
        return;
    // Keeps the column the user was in. Without a current index the column is -1, which becomes 0
    // so that the new index is valid.
    const int column = std::max(0, dbgridComponents_->currentIndex().column());
    dbgridComponents_->setCurrentIndex(qComponents_->index(row, column));
    dbgridComponents_->scrollTo(dbgridComponents_->currentIndex());
}

void ComponentSearchPage::detachHandlers()
{
    // The handler is a lambda, so it can be taken off only through the stored connection. On the
    // first refresh that connection is still empty and this call has no effect.
    disconnect(afterScroll_);
    qComponents_->setCalcFields(nullptr);
}

// Call only after detachHandlers(): a second connection would overwrite the stored one, leaving
// the first impossible to remove and running the after-scroll work twice per row change.
void ComponentSearchPage::attachHandlers()
{
    afterScroll_ = connect(dbgridComponents_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                           [this] { qComponentsAfterScroll(); });
    qComponents_->setCalcFields([this](ResultRow& row) { qComponentsCalcFields(row); });
}

void ComponentSearchPage::refreshComponentSearch()
{
    WaitCursor hourglass;
    detachHandlers();

    // Both values are copied out before close() gives up the old rows. They remain 0 when the
    // model is closed or no row is current.
    int capturedLibraryUID = 0;
    int previousUID = 0;
    if (qComponents_->isOpen())
        if (const ResultRow* row = qComponents_->row(currentRow())) {
            capturedLibraryUID = row->value(fLibraryUID).toInt();
            previousUID = row->value(fUID).toInt();
        }

    qComponents_->close();

    ComponentSearchControls c = controls();
    c.capturedLibraryUID = capturedLibraryUID;
    // All three parts come from the same snapshot, so the count statement and the select describe
    // the same filter.
    const ResultQuery query{componentSelect(c), componentOrderList(c.sortKey), componentCountStatement(c)};

    // Attached before opening so that no row is fetched without its calculated fields, and so that
    // the move to row 0 below already fills the details.
    attachHandlers();
    // The model runs the count statement as it opens, since it sizes the grid; the count
    // display shows that figure once the current row is settled.
    qComponents_->open(query);
    moveTo(0);
    const int previous = qComponents_->locate(previousUID);
    // Row 0 is current by now, so only a later row needs a move: a record found again at row 12
    // becomes current, while one found at 0 or not found leaves the first row current.
    if (previous > 0)
        moveTo(previous);
    dbtxNComponents_->setText(countText(qComponents_->count()));
    // Sent last, so receivers find the current row and the count display already settled.
    Q_EMIT refreshed();
}

void ComponentSearchPage::setMinimumPitch(double inches)
{
    // The box limits the value to 0..999.999 and rounds it to three decimals, so 0.0254 becomes
    // 0.025. If its text changes, the usual signal starts the search; no refresh is called for
    // here.
    spinComponentMinimumPitch_->setValue(inches);
}

// Run by the model for the rows it fetches. The pattern name costs a catalog lookup per row, which
// is why the page size above is kept small.
void ComponentSearchPage::qComponentsCalcFields(ResultRow& row)
{
    PrettyprintPatternType(row);
    row.setValue(QStringLiteral("XPatternName"), patternNameOf(catalog_, row.value(QStringLiteral("PatternUID")).toInt()));
}

// Fills whatever depends on the current row and needs catalog lookups or a caption. With no row it
// returns early, so the title and detail lines keep their contents.
void ComponentSearchPage::qComponentsAfterScroll()
{
    const ResultRow* row = qComponents_->row(currentRow());
    if (!row)
        return;
    const int dataSheetUID = row->value(QStringLiteral("DataSheetUID")).toInt();
    const int manufacturerUID = row->value(QStringLiteral("ManufacturerUID")).toInt();
    const QString libraryName = row->value(QStringLiteral("LibraryName")).toString();

    grpComponentLibrary_->setTitle(QStringLiteral("library ") + libraryName);
    // A missing reference converts to 0, and only a UID above 0 shows the line.
    lbComponentDataSheet_->setVisible(dataSheetUID > 0);
    dataSheetFileName_ = dataSheetFileNameOf(catalog_, dataSheetUID);
    dbtxDataSheet_->setText(dataSheetFileName_);
    // isHidden() and not isVisible(): the latter is also false while the page itself is not on
    // screen, so a refresh behind another tab would hide a value whose caption is to be shown.
    dbtxDataSheet_->setVisible(!lbComponentDataSheet_->isHidden());
    lbManufacturer_->setVisible(manufacturerUID > 0);
    dbtxManufacturer_->setText(manufacturerNameOf(catalog_, manufacturerUID));
    dbtxManufacturer_->setVisible(!lbManufacturer_->isHidden());
}

// Reached from both row changes and resets, so it must cope with a closed model and with no
// current row; either one empties both boxes.
void ComponentSearchPage::showCurrentLibraryRow()
{
    const ResultRow* row = qComponents_->isOpen() ? qComponents_->row(currentRow()) : nullptr;
    dbedComponentHint_->setText(row ? row->value(QStringLiteral("Hint")).toString() : QString());
    dbedComponentFileName_->setText(row ? row->value(QStringLiteral("FileName")).toString() : QString());
}

} // namespace velmora
