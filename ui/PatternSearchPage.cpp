/*
 * Builds the pattern search tab and runs its query whenever a filter or the sort order changes.
 * Edits reach refreshPatternSearch() through PatternSearchChange(), which respects the shared
 * searchEnabled switch; the "don't care" box and the column titles call it directly. A refresh
 * remembers the current record, reopens the model with statements made from controls(), and then
 * looks for that record again. Row changes and model resets update the library boxes and the
 * navigator buttons, so both follow the grid without help from the refresh.
 */
#include "ui/PatternSearchPage.h"

#include "catalog/Catalog.h"
#include "ui/DesignLayout.h"
#include "ui/PageControls.h"
#include "ui/ResultModel.h"
#include "ui/SearchDisplay.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace velmora {

namespace {

using design::Bottom;
using design::Left;
using design::Right;
using design::Top;
using page::make;

// Names the first column, the model's key field and the value used to find a record again after a
// refresh; the three must stay the same.
const QString fUID = QStringLiteral("UID");

} // namespace

// buildLibraryGroup() precedes buildGrid() because the grid's handlers write to the library boxes,
// and setTabOrder() needs all widgets of its chain. The model stays closed until the first
// refresh.
PatternSearchPage::PatternSearchPage(Catalog& catalog, SearchState& state, QWidget* parent)
    : QWidget(parent), catalog_(catalog), state_(state)
{
    setObjectName(QStringLiteral("tabSearchPatterns"));
    buildFilterBand();
    buildLibraryGroup();
    buildGrid();
    setTabOrder();
}

PatternSearchPage::~PatternSearchPage() = default;

void PatternSearchPage::buildFilterBand()
{
    grpPatternPadsRequired_ = make<QGroupBox>(this, "grpPatternPadsRequired");
    grpPatternPadsRequired_->setTitle(QStringLiteral("required number of pads/pins"));
    design::place(grpPatternPadsRequired_, QRect(252, 24, 286, 65), Left | Top);

    ckbxPadsNotRequired_ = make<QCheckBox>(grpPatternPadsRequired_, "ckbxPadsNotRequired");
    ckbxPadsNotRequired_->setText(QStringLiteral("don't care"));
    // Set before the connection is made: the handler refreshes without asking searchEnabled, and
    // at this point neither the pads box nor the model exists.
    ckbxPadsNotRequired_->setChecked(true);
    design::place(ckbxPadsNotRequired_, QRect(20, 32, 97, 17), Left | Top);
    connect(ckbxPadsNotRequired_, &QCheckBox::toggled, this, [this] { ckbxPadsNotRequiredClick(); });

    spinRequiredPads_ = make<QSpinBox>(grpPatternPadsRequired_, "spinRequiredPads");
    spinRequiredPads_->setRange(0, 99999);
    spinRequiredPads_->setSingleStep(1);
    spinRequiredPads_->setValue(3);
    // Has to match the ticked "don't care" box, because controls() takes the enabled state itself
    // as the sign that a pad count is required. The starting value 3 has no part in the filter
    // until the box is unticked.
    spinRequiredPads_->setEnabled(false);
    // Silver while "don't care" keeps the box out of the filter.
    QPalette padsPalette = spinRequiredPads_->palette();
    // Only the disabled colour group is changed, so the box regains its normal look as soon as it
    // is enabled.
    padsPalette.setColor(QPalette::Disabled, QPalette::Base, page::silver);
    padsPalette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));  // readable on silver
    spinRequiredPads_->setPalette(padsPalette);
    design::place(spinRequiredPads_, QRect(146, 22, 88, 26), Left | Top);
    // Comes after setValue(), so that the starting text "3" counts as already seen.
    onTextChange(spinRequiredPads_);

    rgPatternType_ = make<QGroupBox>(this, "rgPatternType");
    rgPatternType_->setTitle(QStringLiteral("pattern type"));
    design::place(rgPatternType_, QRect(564, 9, 185, 101), Left | Top);
    patternTypeItems_ = new QButtonGroup(rgPatternType_);
    // The items share the group's height evenly, as the design's radio group spreads them.
    auto* column = new QVBoxLayout(rgPatternType_);
    column->setContentsMargins(design::px(8), 0, design::px(8), 0);
    column->setSpacing(0);
    const QStringList items = patternTypeItems();
    for (int i = 0; i < items.size(); ++i) {
        auto* item = new QRadioButton(items[i], rgPatternType_);
        item->setObjectName(QStringLiteral("rgPatternType_%1").arg(i));
        // The id equals the index in the list, which controls() passes on as patternTypeIndex.
        patternTypeItems_->addButton(item, i);
        column->addWidget(item);
    }
    // Requires at least three items. Checking from code does not emit idClicked, so no search
    // starts.
    patternTypeItems_->button(2)->setChecked(true);
    connect(patternTypeItems_, &QButtonGroup::idClicked, this, [this] { PatternSearchChange(); });

    spinMinimumPitch_ = make<QDoubleSpinBox>(this, "spinMinimumPitch");
    spinMinimumPitch_->setDecimals(3);
    spinMinimumPitch_->setSingleStep(0.001);  // a page step is ten steps: 0.01
    spinMinimumPitch_->setRange(0.0, 999.999);
    spinMinimumPitch_->setValue(0.0);
    spinMinimumPitch_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const QRect pitchPlace(951, 25, 82, 26);
    design::place(spinMinimumPitch_, pitchPlace, Left | Top);
    page::ownLabel(spinMinimumPitch_, QStringLiteral("minimum pitch (inches)"), pitchPlace, 8, true);
    onTextChange(spinMinimumPitch_);

    page::label(this, "lbTHPitchWarning", QStringLiteral("Warning:  many through-hole patterns"),
                QRect(783, 55, 257, 16), Left | Top);
    page::label(this, "lbTHPitchWarning2", QStringLiteral("appear in Velmora's libraries with small"),
                QRect(770, 73, 280, 16), Left | Top);
    page::label(this, "lbTHPitchWarning3", QStringLiteral("or even zero pitch."), QRect(770, 92, 128, 16), Left | Top);

    grpPatternNameSearch_ = make<QGroupBox>(this, "grpPatternNameSearch");
    grpPatternNameSearch_->setTitle(QStringLiteral("name search"));
    design::place(grpPatternNameSearch_, QRect(1069, 27, 487, 60), Left | Top);

    edPatternNameSearch_ = make<QLineEdit>(grpPatternNameSearch_, "edPatternNameSearch");
    design::place(edPatternNameSearch_, QRect(16, 23, 250, 24), Left | Top);
    connect(edPatternNameSearch_, &QLineEdit::textChanged, this, [this] { PatternSearchChange(); });

    btnPatternNameSearchClear_ = make<QPushButton>(grpPatternNameSearch_, "btnPatternNameSearchClear");
    btnPatternNameSearchClear_->setText(QStringLiteral("clear"));
    design::place(btnPatternNameSearchClear_, QRect(325, 23, 75, 25), Left | Top);
    connect(btnPatternNameSearchClear_, &QPushButton::clicked, this, [this] { btnPatternNameSearchClearClick(); });
}

void PatternSearchPage::onTextChange(QAbstractSpinBox* box)
{
    // Every change of a spin box's text counts, an empty text too: the box itself tells of
    // its value, not of a text that is no number, and its editor stays silent when the
    // value is set from outside. Both report to one handler that passes each text once.
    auto seen = std::make_shared<QString>(box->text());
    // The lambda is copied into both connections, so the last text is held through a shared
    // pointer; a plain string would be separate in each copy and every edit would search twice.
    // When "1" becomes "12", the first signal stores "12" and searches, and the second finds it
    // stored and returns. The text is stored even while searching is off.
    const auto changed = [this, box, seen] {
        if (box->text() == *seen)
            return;
        *seen = box->text();
        PatternSearchChange();
    };
    // The editor is a child widget of the spin box and is found by its type.
    connect(box->findChild<QLineEdit*>(), &QLineEdit::textChanged, this, changed);
    // QAbstractSpinBox has no textChanged signal of its own, so each concrete type is connected
    // separately. Another kind of spin box would be followed through its editor alone.
    if (auto* whole = qobject_cast<QSpinBox*>(box))
        connect(whole, &QSpinBox::textChanged, this, changed);
    else if (auto* decimal = qobject_cast<QDoubleSpinBox*>(box))
        connect(decimal, &QDoubleSpinBox::textChanged, this, changed);
}

void PatternSearchPage::buildLibraryGroup()
{
    grpPatternLibrary_ = make<QGroupBox>(this, "grpPatternLibrary");
    // Stays until a row first becomes current and qPatternsAfterScroll() writes the library's
    // name.
    grpPatternLibrary_->setTitle(QStringLiteral("(name here)"));
    design::place(grpPatternLibrary_, QRect(6, 115, 1652, 62), Left | Top | Right);

    // Right edge fixed at 71 + 25 = 96, so a wider caption grows away from the box at 106.
    page::label(grpPatternLibrary_, "lbPatternLibraryHint", QStringLiteral("hint"), QRect(71, 30, 25, 16), Left | Top,
                page::Keep::RightEdge);
    dbedPatternLibraryHint_ = make<QLineEdit>(grpPatternLibrary_, "dbedPatternLibraryHint");
    dbedPatternLibraryHint_->setReadOnly(true);
    page::paintDataBound(dbedPatternLibraryHint_);
    design::place(dbedPatternLibraryHint_, QRect(106, 26, 483, 24), Left | Top);

    page::label(grpPatternLibrary_, "lbPatternLibraryFileName", QStringLiteral("file name"), QRect(648, 30, 64, 16),
                Left | Top, page::Keep::RightEdge);
    dbedPatternLibraryFileName_ = make<QLineEdit>(grpPatternLibrary_, "dbedPatternLibraryFileName");
    dbedPatternLibraryFileName_->setReadOnly(true);
    page::paintDataBound(dbedPatternLibraryFileName_);
    design::place(dbedPatternLibraryFileName_, QRect(712, 26, 924, 24), Left | Top | Right);
}

void PatternSearchPage::buildGrid()
{
    dbtxNPatterns_ = page::label(this, "dbtxNPatterns", QString(), QRect(26, 197, 85, 17), Left | Top);

    navPatterns_ = make<QWidget>(this, "navPatterns");
    design::place(navPatterns_, QRect(193, 193, 222, 25), Left | Top);
    auto* buttons = new QHBoxLayout(navPatterns_);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    navFirst_ = make<QToolButton>(navPatterns_, "navPatternsFirst");
    navFirst_->setText(QStringLiteral("|\u25c0"));
    navFirst_->setToolTip(QStringLiteral("first"));
    navLast_ = make<QToolButton>(navPatterns_, "navPatternsLast");
    navLast_->setText(QStringLiteral("\u25b6|"));
    navLast_->setToolTip(QStringLiteral("last"));
    for (QToolButton* b : {navFirst_, navLast_}) {
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // Nothing to move to yet; updateNavigator() enables the buttons once there are rows.
        b->setEnabled(false);
        buttons->addWidget(b);
    }

    qPatterns_ = new ResultModel(catalog_, patternResultFields(), {QStringLiteral("XPatternType")}, fUID, this);
    qPatterns_->setObjectName(QStringLiteral("qPatterns"));
    // Set once and left in place during refreshes: this is a free function working on the row
    // alone, so it needs neither the page nor a catalog lookup.
    qPatterns_->setCalcFields(PrettyprintPatternType);
    const Qt::Alignment centred = Qt::AlignCenter;
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    const auto pitch = [](const QVariant& inches) { return pitchText(inches, QStringLiteral(" ")); };
    // Section numbers below follow this order, and the captions are what a title click passes to
    // patternSortKeyForTitle(), so neither can be changed in isolation.
    qPatterns_->setColumns({
        {fUID, QStringLiteral("UID"), centred, {}, page::lime},
        {QStringLiteral("PatternName"), QStringLiteral("pattern"), left, {}, page::lime},
        {QStringLiteral("Hash"), QStringLiteral("hash code"), centred, {}, page::lime},
        {QStringLiteral("XPatternType"), QStringLiteral("type"), centred, {}, page::lime},
        {QStringLiteral("Pads"), QStringLiteral("pads"), centred, {}, page::lime},
        {QStringLiteral("PitchInches"), QStringLiteral("pitch (in)"), right, pitch, page::lime},
    });
    qPatterns_->setCellStyle(page::moneyGreen, page::purple, design::font(13, true));

    dbgridPatterns_ = make<QTableView>(this, "dbgridPatterns");
    design::place(dbgridPatterns_, QRect(6, 232, 1683, 684), Left | Top | Right | Bottom);
    // Has to precede the connections below: it creates the selection model they use, and it lets
    // the view clear its current index before the page's own reset handler runs.
    dbgridPatterns_->setModel(qPatterns_);
    dbgridPatterns_->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgridPatterns_->setSelectionMode(QAbstractItemView::SingleSelection);
    dbgridPatterns_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgridPatterns_->verticalHeader()->hide();
    // The hidden header still determines the height of the rows.
    dbgridPatterns_->verticalHeader()->setDefaultSectionSize(design::px(20));
    QHeaderView* titles = dbgridPatterns_->horizontalHeader();
    titles->setSectionsClickable(true);
    titles->setHighlightSections(false);
    // Sections 1 and 2 are the name and the hash code; they exist only because the model is
    // already set.
    titles->resizeSection(1, design::px(184));
    titles->resizeSection(2, design::px(98));
    connect(titles, &QHeaderView::sectionClicked, this, [this](int column) { dbgridPatternsTitleClick(column); });

    connect(dbgridPatterns_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        qPatternsAfterScroll();
        showCurrentLibraryRow();
        updateNavigator();
    });
    // A reset leaves no row current: the bound boxes empty, the caption as it was.
    connect(qPatterns_, &QAbstractItemModel::modelReset, this, [this] {
        // Called explicitly, since a reset selection model emits no currentRowChanged.
        showCurrentLibraryRow();
        updateNavigator();
    });
    connect(navFirst_, &QToolButton::clicked, this, [this] { moveTo(0); });
    // An empty result gives -1, which moveTo() turns down.
    connect(navLast_, &QToolButton::clicked, this, [this] { moveTo(qPatterns_->rowCount() - 1); });
}

void PatternSearchPage::setTabOrder()
{
    // The chain is linked in pairs from front to back; a widget left out keeps whatever place it
    // has from its creation.
    QList<QWidget*> chain{navFirst_, navLast_, dbgridPatterns_, spinRequiredPads_, ckbxPadsNotRequired_};
    for (QAbstractButton* item : patternTypeItems_->buttons())
        chain << item;
    chain << spinMinimumPitch_ << edPatternNameSearch_ << btnPatternNameSearchClear_ << dbedPatternLibraryHint_
          << dbedPatternLibraryFileName_;
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

PatternSearchControls PatternSearchPage::controls() const
{
    PatternSearchControls c;
    // isEnabled() is also false when a parent is disabled, so disabling the surrounding group
    // would drop the pad filter as well.
    c.padsRequired = spinRequiredPads_->isEnabled();
    // The boxes' own values: what their texts say, 0 when a text is not a number.
    bool ok = false;
    // Read from the text, not from value(), so an emptied box gives 0 at once. With "don't care"
    // unticked that means a required count of 0, not the absence of a requirement.
    const int pads = spinRequiredPads_->locale().toInt(spinRequiredPads_->cleanText(), &ok);
    c.requiredPads = ok ? pads : 0;
    c.patternTypeIndex = patternTypeItems_->checkedId();
    const double pitch = spinMinimumPitch_->locale().toDouble(spinMinimumPitch_->cleanText(), &ok);
    c.minimumPitch = ok ? pitch : 0.0;
    c.nameSearch = edPatternNameSearch_->text();
    c.sortKey = state_.patternSortKey;
    return c;
}

// Changes made while searchEnabled is off start nothing later by themselves; the next refresh
// picks them up because controls() reads the boxes again.
void PatternSearchPage::PatternSearchChange()
{
    if (state_.searchEnabled)
        refreshPatternSearch();
}

void PatternSearchPage::ckbxPadsNotRequiredClick()
{
    // Must happen before the refresh, which learns from the enabled state whether the pad count is
    // part of the filter.
    spinRequiredPads_->setEnabled(!ckbxPadsNotRequired_->isChecked());
    refreshPatternSearch();
}

void PatternSearchPage::btnPatternNameSearchClearClick()
{
    // Clearing a filled box emits textChanged, and that starts the search; an empty box emits
    // nothing, so no refresh follows.
    edPatternNameSearch_->clear();
}

// The new key depends on the clicked caption and on the present key. It is stored first, because
// the refresh reads it back through controls().
void PatternSearchPage::dbgridPatternsTitleClick(int column)
{
    const QString title = qPatterns_->headerData(column, Qt::Horizontal).toString();
    state_.patternSortKey = patternSortKeyForTitle(title, state_.patternSortKey);
    refreshPatternSearch();
}

// Returns -1 when no row is current.
int PatternSearchPage::currentRow() const
{
    return dbgridPatterns_->currentIndex().row();
}

void PatternSearchPage::moveTo(int row)
{
    // Turns down the -1 of an empty result as well as any row past the end, so callers need no
    // check of their own.
    if (row < 0 || row >= qPatterns_->rowCount())
        return;
    // After a reset the column is -1 and becomes 0; otherwise the user's column is kept.
    const int column = std::max(0, dbgridPatterns_->currentIndex().column());
    dbgridPatterns_->setCurrentIndex(qPatterns_->index(row, column));
    dbgridPatterns_->scrollTo(dbgridPatterns_->currentIndex());
}

// Unlike the filters, the remembered record comes from the old result, so it has to be read before
// close().
void PatternSearchPage::refreshPatternSearch()
{
    const PatternSearchControls c = controls();
    const ResultQuery query{patternSelect(c), patternOrderList(c.sortKey), patternCountStatement(c)};

    int previousUID = 0;
    double previousPlace = 0.0;
    // The test for a count above 0 also protects the division below.
    if (qPatterns_->isOpen() && qPatterns_->count() > 0)
        if (const ResultRow* row = qPatterns_->row(currentRow())) {
            previousUID = row->value(fUID).toInt();
            // Relative position in the old result: row 50 of 200 gives 0.25. It goes to locate()
            // along with the UID.
            previousPlace = double(currentRow()) / double(qPatterns_->count());
        }

    qPatterns_->close();
    // The model runs the count statement as it opens, since the count sizes the grid; a
    // failure there leaves both the grid and the count display empty.
    dbtxNPatterns_->clear();
    qPatterns_->open(query);
    dbtxNPatterns_->setText(countText(qPatterns_->count()));

    const int previous = qPatterns_->locate(previousUID, previousPlace);
    // One move serves both cases, so the row handlers run once per refresh. A record that is gone
    // leads to row 0, and an empty result makes moveTo() return without a change.
    moveTo(previous >= 0 ? previous : 0);
    // Emitted after the count and the current row are in place.
    Q_EMIT refreshed();
}

// Changes the title only when there is a row, so an empty result leaves the last library's name
// standing.
void PatternSearchPage::qPatternsAfterScroll()
{
    if (const ResultRow* row = qPatterns_->row(currentRow()))
        grpPatternLibrary_->setTitle(QStringLiteral("library ") + row->value(QStringLiteral("VelmoraName")).toString());
}

void PatternSearchPage::showCurrentLibraryRow()
{
    const ResultRow* row = qPatterns_->isOpen() ? qPatterns_->row(currentRow()) : nullptr;
    dbedPatternLibraryHint_->setText(row ? row->value(QStringLiteral("VelmoraHint")).toString() : QString());
    dbedPatternLibraryFileName_->setText(row ? row->value(QStringLiteral("FileName")).toString() : QString());
    // setText() leaves the cursor at the end, which would scroll a long text to its tail; position
    // 0 shows the beginning.
    dbedPatternLibraryHint_->setCursorPosition(0);
    dbedPatternLibraryFileName_->setCursorPosition(0);
}

// Each button is off when its move would lead nowhere. With three rows, row 0 disables "first",
// row 2 disables "last" and row 1 leaves both on; a single row or an empty result disables both.
// Directly after a reset the row is -1, so any rows present enable both until moveTo() selects
// one.
void PatternSearchPage::updateNavigator()
{
    const int row = currentRow();
    const int rows = qPatterns_->rowCount();
    navFirst_->setEnabled(rows > 0 && row != 0);
    navLast_->setEnabled(rows > 0 && row != rows - 1);
}

} // namespace velmora
