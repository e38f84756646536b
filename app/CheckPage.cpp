/*
 * Shows the catalog's libraries above and the check's findings below, and starts work on the
 * libraries the user selects. Rows flow from the catalog into one source model, then through a
 * filtering and sorting proxy into the table, so a selection is mapped back to source rows before
 * use. The first cell of a row also carries the export path that decides whether the library can
 * be imported again. Importing and jumping to a search page leave as signals, while forgetting
 * acts on the catalog directly. The check reads through a second connection and lets events
 * through as it runs, so a flag and a disabled button keep it from starting twice.
 */
#include "app/CheckPage.h"

#include "catalog/Catalog.h"
#include "catalog/CatalogCheck.h"
#include "catalog/ForgetLibrary.h"
#include "catalog/LibraryList.h"
#include "search/ui/DesignLayout.h"
#include "search/ui/WaitCursor.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QMessageBox>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

namespace velmora {

namespace {

// The window is repainted at most this often while the check runs.
constexpr qint64 paintIntervalMs = 50;

// Where a finding item keeps what a double-click needs.
constexpr int subjectRole = Qt::UserRole + 1;
// Where a library row's first cell keeps the export its last import read.
constexpr int exportRole = Qt::UserRole + 2;

// The library list's columns.
enum LibraryColumn { KindColumn, UidColumn, FileColumn, NameColumn, RowsColumn, TimeColumn, OutcomeColumn, ChangesColumn };

// The outcome filter's first and last items; the others are the outcomes' names.
const QString everyOutcome = QStringLiteral("every outcome");
// The filter compares the combo box's text with these two constants and the outcome names, so an
// item's text is also its key. This one stands for an empty outcome cell.
const QString neverImported = QStringLiteral("no import recorded");

// A record's time stamp (UTC) as the user's clock shows it.
QString localTime(const QString& recorded)
{
    QDateTime time = QDateTime::fromString(recorded, Qt::ISODateWithMs);
    // Text that is no time stamp is shown as it was recorded rather than as a blank.
    if (!time.isValid())
        return recorded;
    // A stamp ending in T12:00:00.250Z shows as 14:00:00 on a clock two hours ahead of UTC. With
    // the year first and padded numbers, sorting the column as text also sorts it by time.
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Keeps the libraries whose kind, file or name holds the typed text (in any case) and whose
// last outcome is the one chosen.
class LibraryFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    void set(const QString& text, const QString& outcome)
    {
        text_ = text;
        outcome_ = outcome;
        // Makes the proxy test its rows again; without it the list would keep showing the result
        // of the old text and outcome.
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        const auto value = [&](int column) { return sourceModel()->index(row, column, parent).data().toString(); };
        // The condition reads as two cases. For "no import recorded" a row fails when its outcome
        // cell holds anything; otherwise it fails when a particular outcome is chosen and the cell
        // differs from it. A row must pass this before its text is looked at.
        if (outcome_ == neverImported ? !value(OutcomeColumn).isEmpty()
                                      : outcome_ != everyOutcome && value(OutcomeColumn) != outcome_)
            return false;
        if (text_.isEmpty())
            return true;
        for (const int column : {KindColumn, FileColumn, NameColumn})
            if (value(column).contains(text_, Qt::CaseInsensitive))
                return true;
        return false;
    }

private:
    QString text_;
    // Starts on the item that lets each outcome pass, so the list is whole before the user touches
    // a filter.
    QString outcome_ = everyOutcome;
};

// The order of the groups in the findings tree. Groups are made only for the kinds listed here, so
// a new kind needs an entry to be seen.
const char* const kindOrder[] = {finding::incompleteImport, finding::failedImport,       finding::readerWarning,
                                 finding::missingLibraryFile, finding::missingExport,  finding::duplicatePattern,
                                 finding::conflictingPattern, finding::missingPattern, finding::missingDatasheet,
                                 finding::webDatasheet};

// The value stays a QVariant instead of becoming text, so numbers sort as numbers: 9 comes before
// 10, where text would put 10 first.
QStandardItem* cell(const QVariant& value)
{
    auto* item = new QStandardItem;
    item->setData(value, Qt::DisplayRole);
    item->setEditable(false);
    return item;
}

} // namespace

// Builds both halves and then connects them. The page keeps a reference to the catalog, which must
// therefore outlive it.
CheckPage::CheckPage(Catalog& catalog, QWidget* parent) : QWidget(parent), catalog_(catalog)
{
    setObjectName(QStringLiteral("tabCheckCatalog"));
    auto* layout = new QVBoxLayout(this);
    // Hundreds of libraries above, the findings below: the user shares the height.
    splCheck_ = new QSplitter(Qt::Vertical, this);
    splCheck_->setObjectName(QStringLiteral("splCheck"));
    // Neither half can be dragged down to nothing, so the list and the findings both stay in
    // sight.
    splCheck_->setChildrenCollapsible(false);
    layout->addWidget(splCheck_);
    auto* upper = new QWidget(splCheck_);
    auto* upperLayout = new QVBoxLayout(upper);
    upperLayout->setContentsMargins(0, 0, 0, 0);
    auto* lower = new QWidget(splCheck_);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);

    auto* filters = new QHBoxLayout;
    edLibraryFilter_ = new QLineEdit(upper);
    edLibraryFilter_->setObjectName(QStringLiteral("edLibraryFilter"));
    edLibraryFilter_->setPlaceholderText(QStringLiteral("libraries whose kind, file or name holds ..."));
    edLibraryFilter_->setClearButtonEnabled(true);
    cbOutcomeFilter_ = new QComboBox(upper);
    cbOutcomeFilter_->setObjectName(QStringLiteral("cbOutcomeFilter"));
    cbOutcomeFilter_->addItem(everyOutcome);
    for (const ImportOutcome outcome :
         {ImportOutcome::Complete, ImportOutcome::Failed, ImportOutcome::Running, ImportOutcome::Incomplete})
        cbOutcomeFilter_->addItem(outcomeName(outcome));
    cbOutcomeFilter_->addItem(neverImported);
    btnImportAgain_ = new QPushButton(QStringLiteral("import again"), upper);
    btnImportAgain_->setObjectName(QStringLiteral("btnImportAgain"));
    btnForgetLibrary_ = new QPushButton(QStringLiteral("forget"), upper);
    btnForgetLibrary_->setObjectName(QStringLiteral("btnForgetLibrary"));
    filters->addWidget(edLibraryFilter_, 1);
    filters->addWidget(cbOutcomeFilter_);
    filters->addWidget(btnImportAgain_);
    filters->addWidget(btnForgetLibrary_);
    upperLayout->addLayout(filters);

    libraries_ = new QStandardItemModel(this);
    libraries_->setHorizontalHeaderLabels({QStringLiteral("kind"), QStringLiteral("UID"), QStringLiteral("library file"),
                                           QStringLiteral("name"), QStringLiteral("rows"), QStringLiteral("last import"),
                                           QStringLiteral("outcome"), QStringLiteral("changes")});
    // The view sees only the proxy. Sorting and filtering leave the source model in the order in
    // which it was filled.
    shownLibraries_ = new LibraryFilter(this);
    shownLibraries_->setSourceModel(libraries_);
    grdLibraries_ = new QTableView(upper);
    grdLibraries_->setObjectName(QStringLiteral("grdLibraries"));
    grdLibraries_->setModel(shownLibraries_);
    grdLibraries_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdLibraries_->verticalHeader()->hide();
    // The search grids' row height: the style's default of nearly two lines showed a dozen
    // of hundreds of libraries at a time.
    grdLibraries_->verticalHeader()->setDefaultSectionSize(design::px(20));
    grdLibraries_->horizontalHeader()->setStretchLastSection(true);
    // In the catalog's order until a title is clicked.
    grdLibraries_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Switching sorting on sorts at once by the header's indicator, so the indicator has to be
    // cleared before this line.
    grdLibraries_->setSortingEnabled(true);
    upperLayout->addWidget(grdLibraries_, 1);

    auto* row = new QHBoxLayout;
    btnCheckCatalog_ = new QPushButton(QStringLiteral("check"), lower);
    btnCheckCatalog_->setObjectName(QStringLiteral("btnCheckCatalog"));
    lbCheckProgress_ = new QLabel(lower);
    lbCheckProgress_->setObjectName(QStringLiteral("lbCheckProgress"));
    row->addWidget(btnCheckCatalog_);
    row->addWidget(lbCheckProgress_, 1);
    lowerLayout->addLayout(row);

    tvFindings_ = new QTreeWidget(lower);
    tvFindings_->setObjectName(QStringLiteral("tvFindings"));
    tvFindings_->setHeaderLabels({QStringLiteral("finding"), QStringLiteral("library file"), QStringLiteral("name"),
                                  QStringLiteral("detail")});
    // A double-click shows a finding on its search page rather than folding its group.
    tvFindings_->setExpandsOnDoubleClick(false);
    lowerLayout->addWidget(tvFindings_, 1);
    splCheck_->setStretchFactor(0, 3);
    splCheck_->setStretchFactor(1, 2);

    connect(btnCheckCatalog_, &QPushButton::clicked, this, &CheckPage::runCheck);
    connect(edLibraryFilter_, &QLineEdit::textChanged, this, &CheckPage::filterLibraries);
    connect(cbOutcomeFilter_, &QComboBox::currentIndexChanged, this, &CheckPage::filterLibraries);
    // Setting a model gives the view a new selection model, so this connection must come after
    // setModel().
    connect(grdLibraries_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &CheckPage::updateActions);
    connect(btnImportAgain_, &QPushButton::clicked, this, &CheckPage::importSelectedAgain);
    connect(btnForgetLibrary_, &QPushButton::clicked, this, &CheckPage::forgetSelected);
    // Nothing is selected yet, so this starts both library buttons disabled.
    updateActions();
    connect(tvFindings_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { findingActivated(item); });
}

void CheckPage::showLibraries()
{
    // Removes the rows only; clear() would take the column titles with them.
    libraries_->removeRows(0, libraries_->rowCount());
    for (const LibraryEntry& e : listLibraries(catalog_)) {
        // Points into the entry of this turn of the loop, or is null for a library without a
        // recorded import. Null leaves the last three cells empty, and the empty outcome is what
        // the "no import recorded" filter looks for.
        const ImportRecord* r = e.lastImport ? &*e.lastImport : nullptr;
        QStandardItem* kind = cell(e.kind);
        // An empty path here is what later disables "import again" for the row.
        kind->setData(r ? r->exportPath : QString(), exportRole);
        libraries_->appendRow({kind, cell(e.uid), cell(e.fileName), cell(e.name), cell(e.rowsHeld),
                               cell(r ? localTime(r->endedAt.isEmpty() ? r->startedAt : r->endedAt) : QString()),
                               cell(r ? outcomeName(r->outcome) : QString()),
                               cell(r && r->hasChanges ? describeChanges(r->changes) : QString())});
    }
    grdLibraries_->resizeColumnsToContents();
    // The selection went with the old rows, so the buttons have to follow.
    updateActions();
}

void CheckPage::filterLibraries()
{
    // The cast holds because the constructor puts a LibraryFilter into this member and nothing
    // replaces it. The header knows only the base class, as the filter is local to this file.
    static_cast<LibraryFilter*>(shownLibraries_)->set(edLibraryFilter_->text(), cbOutcomeFilter_->currentText());
    // Rows that the filter hides drop out of the selection, which can change what the buttons may
    // do.
    updateActions();
}

QList<int> CheckPage::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& index : grdLibraries_->selectionModel()->selectedRows())
        rows << shownLibraries_->mapToSource(index).row();
    // Puts the work in the catalog's order, whatever order the user clicked or sorted the rows in.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CheckPage::updateActions()
{
    const QList<int> rows = selectedRows();
    // Starts false for an empty selection, and a single row without an export path turns it false.
    // With three libraries selected and one never imported, "import again" is off while "forget"
    // stays on.
    bool everyExportKnown = !rows.isEmpty();
    for (const int row : rows)
        everyExportKnown = everyExportKnown && !libraries_->item(row, KindColumn)->data(exportRole).toString().isEmpty();
    btnImportAgain_->setEnabled(everyExportKnown);
    btnImportAgain_->setToolTip(rows.isEmpty() || everyExportKnown
                                    ? QStringLiteral("import the selected libraries again from the exports their last imports read")
                                    : QStringLiteral("a selected library has no recorded import, so no export to read"));
    btnForgetLibrary_->setEnabled(!rows.isEmpty());
    btnForgetLibrary_->setToolTip(QStringLiteral("remove the selected libraries and their rows from the catalog"));
}

void CheckPage::importSelectedAgain()
{
    // Taken first: each import changes the list, which is then filled afresh.
    std::vector<std::tuple<QString, QString, QString>> wanted;
    for (const int row : selectedRows())
        wanted.emplace_back(libraries_->item(row, KindColumn)->text(),
                            libraries_->item(row, KindColumn)->data(exportRole).toString(),
                            libraries_->item(row, FileColumn)->text());
    try {
        // The receiver has to run inside the emit, as it does with a direct connection, for its
        // exception to arrive in the catch below. A failure leaves the remaining libraries
        // untouched.
        for (const auto& [kind, exportPath, libraryPath] : wanted)
            emit importWanted(kind, exportPath, libraryPath);
    } catch (...) {
        // What the imports before the failure changed, and then the failure.
        showLibraries();
        throw;
    }
    showLibraries();
}

void CheckPage::forgetSelected()
{
    // Kind and UID are copied before the question is asked, because its event loop may let the
    // list change under the row numbers.
    std::vector<std::pair<QString, int>> libraries;
    QStringList files;
    for (const int row : selectedRows()) {
        libraries.emplace_back(libraries_->item(row, KindColumn)->text(), libraries_->item(row, UidColumn)->data(Qt::DisplayRole).toInt());
        files << libraries_->item(row, FileColumn)->text();
    }
    if (libraries.empty())
        return;
    QMessageBox ask(QMessageBox::Question, QStringLiteral("Velmora"),
                    QStringLiteral("Forget %1 libraries with all their rows?").arg(libraries.size()), QMessageBox::NoButton,
                    window());
    ask.setObjectName(QStringLiteral("forgetLibraries"));
    ask.setInformativeText(files.join(QLatin1Char('\n')));
    QPushButton* forget = ask.addButton(QStringLiteral("&Forget"), QMessageBox::DestructiveRole);
    ask.addButton(QMessageBox::Cancel);
    // Cancel is the default, so pressing Enter by habit forgets nothing.
    ask.setDefaultButton(QMessageBox::Cancel);
    ask.exec();
    // The button itself is compared, since exec() gives no standard button value for one added
    // with its own text. Closing the box or pressing Escape also ends here.
    if (ask.clickedButton() != forget)
        return;
    // The list shows what is left however far the forgetting got; a refusal (another
    // program imports the library) reaches the user as every error does.
    try {
        for (const auto& [kind, uid] : libraries)
            velmora::forgetLibrary(catalog_, kind, QString::number(uid));
    } catch (...) {
        showLibraries();
        throw;
    }
    showLibraries();
}

void CheckPage::runCheck()
{
    // Events let through during a check can lead back into this method, and it can also be called
    // without the button.
    if (checking_)
        return;
    const QScopedValueRollback checking(checking_, true);
    btnCheckCatalog_->setEnabled(false);
    // The destructor enables the button again on each way out, including an exception from the
    // check.
    struct Enable {
        QPushButton* button;
        ~Enable() { button->setEnabled(true); }
    } enableAgain{btnCheckCatalog_};
    WaitCursor cursor;
    tvFindings_->clear();
    showLibraries();

    // Its own connection: the window's other pages may run their statements on theirs
    // while events are let through, which would cut a result this check is reading.
    const std::unique_ptr<Catalog> reading = catalog_.openAnother();
    QElapsedTimer sincePaint;
    sincePaint.start();
    const std::vector<Finding> findings = checkCatalog(*reading, [&](const QString& step) {
        lbCheckProgress_->setText(QStringLiteral("checking %1").arg(step));
        // Steps reported 20, 60, 90 and 115 ms after the start let events through at 60 and 115
        // only, so many quick steps don't slow the check.
        if (sincePaint.elapsed() >= paintIntervalMs) {
            QCoreApplication::processEvents();
            sincePaint.restart();
        }
    });

    // Holds pointers into `findings`, which must stay alive and unchanged until the tree is
    // filled.
    std::map<QString, std::vector<const Finding*>> byKind;
    for (const Finding& f : findings)
        byKind[f.kind].push_back(&f);
    for (const char* kind : kindOrder) {
        // A kind without findings gets no group, so the tree has no empty headings.
        const auto found = byKind.find(QLatin1String(kind));
        if (found == byKind.end())
            continue;
        auto* group = new QTreeWidgetItem(tvFindings_, {QStringLiteral("%1 (%2)").arg(QLatin1String(kind)).arg(found->second.size())});
        for (const Finding* f : found->second) {
            auto* item = new QTreeWidgetItem(group, {QString(), f->library, f->name, f->detail});
            // The subject is kept as a plain int in the first column, and findingActivated() turns
            // it back. The column's text stays empty because the group above names the kind.
            item->setData(0, subjectRole, int(f->subject));
        }
    }
    // Must come before the columns are sized, because only rows that are unfolded count towards a
    // column's width.
    tvFindings_->expandAll();
    // The fourth column, the detail, is left out: as the last section it takes the remaining
    // width.
    for (int column = 0; column < 3; ++column)
        tvFindings_->resizeColumnToContents(column);
    lbCheckProgress_->setText(findings.empty() ? QStringLiteral("nothing to repair")
                                               : QStringLiteral("%1 findings").arg(findings.size()));
}

void CheckPage::findingActivated(QTreeWidgetItem* item)
{
    // A group heading has no parent and stands for no single finding, so a double-click on it does
    // nothing.
    if (!item || !item->parent())
        return;
    const auto subject = Finding::Subject(item->data(0, subjectRole).toInt());
    const QString name = item->text(2);
    // A finding about neither a pattern nor a component has no search page to go to and sends no
    // signal.
    if (subject == Finding::Subject::Pattern)
        emit patternWanted(name);
    else if (subject == Finding::Subject::Component)
        emit componentWanted(name);
}

} // namespace velmora
