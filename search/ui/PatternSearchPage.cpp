/*
 * Runs the pattern search page: the filter controls and the sort choice become one query, the grid
 * shows its rows, and the current row fills the library boxes, the footprint and the list of uses.
 * Filter changes, title clicks and a changed catalog stamp lead to refreshPatternSearch, which
 * closes the result and reopens it with the former row's UID and place. The side panes are not
 * filled there but by the handlers of the grid's signals. The sort choice lives in the
 * SearchState, not in the controls.
 */
#include "search/ui/PatternSearchPage.h"

#include "catalog/Catalog.h"
#include "catalog/ChangeStamp.h"
#include "catalog/CatalogError.h"
#include "catalog/PatternUses.h"
#include "search/ui/DesignLayout.h"
#include "search/ui/FootprintView.h"
#include "search/ui/PatternPreview.h"
#include "search/ui/PatternUsesView.h"
#include "search/ui/PageControls.h"
#include "search/ui/PitchBox.h"
#include "search/ui/ResultGrid.h"
#include "search/ui/ResultModel.h"
#include "search/ui/SearchDisplay.h"
#include "search/ui/SearchPageDesign.h"
#include "search/ui/SpareWidth.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>

namespace velmora {

namespace {

using page::make;

// One spelling for the model's key, the first column and the lookups in the current row.
const QString fUID = QStringLiteral("UID");

} // namespace

PatternSearchPage::PatternSearchPage(Catalog& catalog, SearchState& state, QWidget* parent)
    : QWidget(parent), catalog_(catalog), state_(state)
{
    const PatternSearchPageDesign& design = patternSearchPageDesign();
    setObjectName(QLatin1String(design.name));
    // The build steps create the controls that setTabOrder dereferences and reflow finds by name,
    // so those two come last. The constructor starts no search itself.
    buildFilterBand(design);
    buildLibraryGroup(design);
    buildGrid(design);
    setTabOrder();
    page::reflow(this, design.narrow);
}

PatternSearchPage::~PatternSearchPage() = default;

void PatternSearchPage::buildFilterBand(const PatternSearchPageDesign& design)
{
    grpPatternPadsRequired_ = make<QGroupBox>(this, design.padsGroup);
    grpPatternPadsRequired_->setTitle(design.padsGroup.captionText());

    ckbxPadsNotRequired_ = make<QCheckBox>(grpPatternPadsRequired_, design.padsNotRequired);
    ckbxPadsNotRequired_->setText(design.padsNotRequired.captionText());
    // Set before the handler is connected: the handler uses the pads box and the grid, and neither
    // exists yet. The other controls of the band likewise get their starting values before their
    // handlers.
    ckbxPadsNotRequired_->setChecked(true);
    connect(ckbxPadsNotRequired_, &QCheckBox::toggled, this, [this] { ckbxPadsNotRequiredClick(); });

    spinRequiredPads_ = make<QSpinBox>(grpPatternPadsRequired_, design.requiredPads);
    spinRequiredPads_->setRange(0, 99999);
    spinRequiredPads_->setSingleStep(1);
    spinRequiredPads_->setValue(3);
    // Matches the checked box above; controls() takes this enabled state, not the check mark, as
    // the sign that a pad count is required.
    spinRequiredPads_->setEnabled(false);
    // Silver while "don't care" keeps the box out of the filter.
    QPalette padsPalette = spinRequiredPads_->palette();
    // Only the disabled colours are replaced, so the box has its usual look once it is enabled.
    padsPalette.setColor(QPalette::Disabled, QPalette::Base, page::silver);
    padsPalette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));  // readable on silver
    spinRequiredPads_->setPalette(padsPalette);
    page::onEveryTextChange(spinRequiredPads_, this, [this] { PatternSearchChange(); });

    // "don't care" at first.
    patternTypeItems_ = page::radioGroup(this, design.typeGroup, patternTypeItems(), 2);
    // idClicked follows the user's choice by mouse or keyboard; an item selected from code starts
    // no search.
    connect(patternTypeItems_, &QButtonGroup::idClicked, this, [this] { PatternSearchChange(); });

    spinMinimumPitch_ = page::pitchBox(this, design.minimumPitch);
    page::onEveryTextChange(spinMinimumPitch_, this, [this] { PatternSearchChange(); });

    for (const page::LabelDesign& line : design.pitchWarning)
        page::label(this, line);

    grpPatternNameSearch_ = make<QGroupBox>(this, design.nameGroup);
    grpPatternNameSearch_->setTitle(design.nameGroup.captionText());

    edPatternNameSearch_ = make<QLineEdit>(grpPatternNameSearch_, design.nameSearch);
    connect(edPatternNameSearch_, &QLineEdit::textChanged, this, [this] { PatternSearchChange(); });

    btnPatternNameSearchClear_ = make<QPushButton>(grpPatternNameSearch_, design.nameClear);
    btnPatternNameSearchClear_->setText(design.nameClear.captionText());
    connect(btnPatternNameSearchClear_, &QPushButton::clicked, this, [this] { btnPatternNameSearchClearClick(); });
}

void PatternSearchPage::buildLibraryGroup(const PatternSearchPageDesign& design)
{
    grpPatternLibrary_ = make<QGroupBox>(this, design.libraryGroup);
    grpPatternLibrary_->setTitle(design.libraryGroup.captionText());

    // Alt and the label's letter go to its box, where the text can be selected and copied.
    dbedPatternLibraryHint_ = page::dataBoundBox(grpPatternLibrary_, design.hint);
    page::label(grpPatternLibrary_, design.hintLabel)->setBuddy(dbedPatternLibraryHint_);

    dbedPatternLibraryFileName_ = page::dataBoundBox(grpPatternLibrary_, design.fileName);
    page::label(grpPatternLibrary_, design.fileNameLabel)->setBuddy(dbedPatternLibraryFileName_);
}

void PatternSearchPage::buildGrid(const PatternSearchPageDesign& design)
{
    qPatterns_ = new ResultModel(catalog_, patternResultFields(), {QStringLiteral("XPatternType")}, fUID, this);
    qPatterns_->setObjectName(QStringLiteral("qPatterns"));
    qPatterns_->setCalcFields(PrettyprintPatternType);
    const Qt::Alignment centred = Qt::AlignCenter;
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    const auto pitch = [](const QVariant& inches) { return pitchText(inches, QStringLiteral(" ")); };
    // The titles are more than captions: patternSortKeyForTitle finds the sort key by them, so a
    // renamed title has to be known there as well, or its column loses sorting and the sort
    // indicator.
    qPatterns_->setColumns({
        {fUID, QStringLiteral("UID"), centred, {}, page::lime},
        {QStringLiteral("PatternName"), QStringLiteral("pattern"), left, {}, page::lime},
        {QStringLiteral("Hash"), QStringLiteral("hash code"), centred, {}, page::lime},
        {QStringLiteral("XPatternType"), QStringLiteral("type"), centred, {}, page::lime},
        {QStringLiteral("Pads"), QStringLiteral("pads"), centred, {}, page::lime},
        {QStringLiteral("PitchInches"), QStringLiteral("pitch (in)"), right, pitch, page::lime},
    });
    qPatterns_->setCellStyle(page::moneyGreen, page::purple, design::font(13, true));

    results_ = new ResultGrid(this, qPatterns_, design.results);
    // The 1 is the position in the column list above and has to follow if the columns are
    // rearranged.
    giveGrowthTo(results_->view(), design::rect(design.results.grid.place).width(), {1});  // the pattern's name
    connect(results_, &ResultGrid::titleClicked, this, [this](int column) { dbgridPatternsTitleClick(column); });
    footprint_ = make<FootprintView>(this, design.footprint);
    uses_ = make<PatternUsesView>(this, design.uses);
    connect(uses_, &PatternUsesView::componentActivated, this, &PatternSearchPage::componentWanted);
    // Connected after footprint_ and uses_ are made, because the handler dereferences both.
    connect(results_, &ResultGrid::currentRowChanged, this, [this] {
        qPatternsAfterScroll();
        showCurrentLibraryRow();
        showCurrentPattern();
    });
    // A reset leaves no row current: the bound boxes empty, the caption as it was.
    connect(results_, &ResultGrid::reset, this, [this] {
        showCurrentLibraryRow();
        showCurrentPattern();
    });
    // No current row after a reopening means an empty result, and only then does the caption go
    // back to the design's. With a row, the panes are left to the currentRowChanged handler.
    connect(results_, &ResultGrid::reopened, this, [this] {
        if (!results_->current()) {
            showNoLibrary();
            showNoPattern();
        }
    });
}

void PatternSearchPage::setTabOrder()
{
    QList<QWidget*> chain{results_->first(), results_->last(), results_->view()};
    chain << spinRequiredPads_ << ckbxPadsNotRequired_;
    // All the items are chained although Tab stops only at the selected one, so the group keeps
    // its place in the order whichever item is selected.
    for (QAbstractButton* item : patternTypeItems_->buttons())
        chain << item;
    chain << spinMinimumPitch_ << edPatternNameSearch_ << btnPatternNameSearchClear_ << dbedPatternLibraryHint_
          << dbedPatternLibraryFileName_ << uses_->list();
    // Each call puts one widget right after its predecessor, so the pairs are linked from front to
    // back.
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

PatternSearchControls PatternSearchPage::controls() const
{
    PatternSearchControls c;
    c.padsRequired = spinRequiredPads_->isEnabled();
    // The boxes' own values: what their texts say, 0 when a text is not a number.
    bool ok = false;
    // Read from the text because value() can still hold the last valid number during editing: with
    // the 3 deleted, the text is empty, toInt fails and the count is 0.
    const int pads = spinRequiredPads_->locale().toInt(spinRequiredPads_->cleanText(), &ok);
    c.requiredPads = ok ? pads : 0;
    c.patternTypeIndex = patternTypeItems_->checkedId();
    // The same rule for the pitch: a text that gives no pitch counts as 0.0.
    c.minimumPitch = pitchOfText(spinMinimumPitch_->cleanText()).value_or(0.0);
    c.nameSearch = edPatternNameSearch_->text();
    c.sortKey = state_.patternSortKey;
    c.nameWidth = catalog_.declaredWidth(QStringLiteral("Patterns"), QStringLiteral("PatternName"));
    c.sortDirection = state_.patternSortDirection;
    return c;
}

// While searchEnabled is false, edits change the controls but start no search. Nothing is queued;
// the next refresh reads the controls as they stand then.
void PatternSearchPage::PatternSearchChange()
{
    if (state_.searchEnabled)
        refreshPatternSearch();
}

void PatternSearchPage::ckbxPadsNotRequiredClick()
{
    // Has to come before the refresh, since controls() reads the enabled state. This handler does
    // not ask searchEnabled.
    spinRequiredPads_->setEnabled(!ckbxPadsNotRequired_->isChecked());
    refreshPatternSearch();
}

void PatternSearchPage::btnPatternNameSearchClearClick()
{
    // No refresh is needed here: clearing a non-empty box sends textChanged, which leads to
    // PatternSearchChange. An already empty box sends nothing, so no search runs.
    edPatternNameSearch_->clear();
}

void PatternSearchPage::dbgridPatternsTitleClick(int column)
{
    const QString title = qPatterns_->headerData(column, Qt::Horizontal).toString();
    // The new choice depends on the present key and direction as well as on the clicked title; -1
    // is handed in for a title without a sort key.
    const SortChoice sort = afterTitleClick({state_.patternSortKey, state_.patternSortDirection},
                                            patternSortKeyForTitle(title, -1));
    // Stored before the refresh, because controls() takes the sort from state_.
    state_.patternSortKey = sort.key;
    state_.patternSortDirection = sort.direction;
    refreshPatternSearch();
}

void PatternSearchPage::refreshPatternSearch()
{
    // One snapshot feeds both the select and the count statement, so the two describe the same
    // filter even if a control changes later.
    const PatternSearchControls c = controls();
    const ResultQuery query{patternSelect(c), patternOrderList(c.sortKey), patternCountStatement(c), patternLibraryParts(),
                            c.sortDirection};
    // The sort column is found by its title. If no title matches the key, the indicator is left as
    // it is.
    for (int column = 0; column < qPatterns_->columnCount(); ++column)
        if (patternSortKeyForTitle(qPatterns_->columns().at(column).title, -1) == c.sortKey)
            results_->showSortIndicator(column, c.sortDirection);

    // Copied out before close(), which ends the result that the current row belongs to. Without a
    // current row, 0 and 0.0 are passed on.
    int previousUID = 0;
    double previousPlace = 0.0;
    if (const ResultRow* row = results_->current()) {
        previousUID = row->value(fUID).toInt();
        previousPlace = results_->currentPlace();
    }

    qPatterns_->close();
    // Taken before the statements run: a change made while they run is caught next time.
    refreshedStamp_ = catalogChangeStamp(catalog_);
    // From now on showEvent compares stamps; before the first search there is no result that could
    // be out of date.
    refreshedOnce_ = true;
    results_->reopen(query, previousUID, previousPlace);
    // Sent once reopen has returned, so listeners are told after the new query was handed to the
    // grid.
    Q_EMIT refreshed();
}

void PatternSearchPage::showEvent(QShowEvent* event)
{
    // A page that was hidden while the catalog changed catches up here, when it is shown again.
    QWidget::showEvent(event);
    if (!refreshedOnce_)
        return;
    const std::optional<QString> now = catalogChangeStamp(catalog_);
    // A stamp missing on either side counts as a change: an extra query is preferred to rows that
    // may be out of date. Two equal stamps keep the result, and with it the current row.
    if (!now || !refreshedStamp_ || *now != *refreshedStamp_)
        refreshPatternSearch();
}

void PatternSearchPage::qPatternsAfterScroll()
{
    // Without a current row the caption stays as it is; showNoLibrary resets it for an empty
    // result. A library named "R&D" is set as "library R&&D" and reads "library R&D".
    if (const ResultRow* row = results_->current())
        grpPatternLibrary_->setTitle(QStringLiteral("library ") +
                                     page::literalCaption(row->value(QStringLiteral("VelmoraName")).toString()));
}

void PatternSearchPage::showNoLibrary()
{
    // An empty result names no library: the caption the page has before any row.
    grpPatternLibrary_->setTitle(patternSearchPageDesign().libraryGroup.captionText());
}

void PatternSearchPage::showCurrentPattern()
{
    const ResultRow* row = results_->current();
    if (!row) {
        showNoPattern();
        return;
    }
    const int uid = row->value(fUID).toInt();
    // The drawing first: its one row read is what the eye follows.
    showPatternPreview(*footprint_, catalog_, uid);
    try {
        // The catalog read is an argument of this call, so if it throws, showUses is not entered
        // and the handler replaces the previous pattern's list with the message.
        uses_->showUses(row->value(QStringLiteral("PatternName")).toString(), patternUses(catalog_, uid));
    } catch (const CatalogError& e) {
        // In the list's place, as the drawing's failure is: a box at every row change would
        // stop the scrolling.
        uses_->showWords(e.message());
    }
}

void PatternSearchPage::showNoPattern()
{
    footprint_->showNothing();
    uses_->showNothing();
}

void PatternSearchPage::showCurrentLibraryRow()
{
    const ResultRow* row = results_->current();
    // Without a row both boxes are emptied, so they do not keep the previous row's library.
    dbedPatternLibraryHint_->setText(row ? row->value(QStringLiteral("VelmoraHint")).toString() : QString());
    dbedPatternLibraryFileName_->setText(row ? row->value(QStringLiteral("FileName")).toString() : QString());
    // setText leaves the cursor at the end, which would scroll a long text to its tail; position 0
    // shows its beginning.
    dbedPatternLibraryHint_->setCursorPosition(0);
    dbedPatternLibraryFileName_->setCursorPosition(0);
}

} // namespace velmora
