#include "app/CheckPage.h"

#include "catalog/Catalog.h"
#include "catalog/CatalogCheck.h"
#include "catalog/LibraryList.h"
#include "search/ui/WaitCursor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <map>

namespace velmora {

namespace {

// The window is repainted at most this often while the check runs.
constexpr qint64 paintIntervalMs = 50;

// Where a finding item keeps what a double-click needs.
constexpr int subjectRole = Qt::UserRole + 1;

const char* const kindOrder[] = {finding::incompleteImport, finding::failedImport,       finding::readerWarning,
                                 finding::missingLibraryFile, finding::missingExport,  finding::duplicatePattern,
                                 finding::conflictingPattern, finding::missingPattern, finding::missingDatasheet};

QStandardItem* cell(const QVariant& value)
{
    auto* item = new QStandardItem;
    item->setData(value, Qt::DisplayRole);
    item->setEditable(false);
    return item;
}

} // namespace

CheckPage::CheckPage(Catalog& catalog, QWidget* parent) : QWidget(parent), catalog_(catalog)
{
    setObjectName(QStringLiteral("tabCheckCatalog"));
    auto* layout = new QVBoxLayout(this);

    libraries_ = new QStandardItemModel(this);
    libraries_->setHorizontalHeaderLabels({QStringLiteral("kind"), QStringLiteral("UID"), QStringLiteral("library file"),
                                           QStringLiteral("name"), QStringLiteral("rows"), QStringLiteral("last import"),
                                           QStringLiteral("outcome"), QStringLiteral("changes")});
    grdLibraries_ = new QTableView(this);
    grdLibraries_->setObjectName(QStringLiteral("grdLibraries"));
    grdLibraries_->setModel(libraries_);
    grdLibraries_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdLibraries_->verticalHeader()->hide();
    grdLibraries_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(grdLibraries_, 1);

    auto* row = new QHBoxLayout;
    btnCheckCatalog_ = new QPushButton(QStringLiteral("check"), this);
    btnCheckCatalog_->setObjectName(QStringLiteral("btnCheckCatalog"));
    lbCheckProgress_ = new QLabel(this);
    lbCheckProgress_->setObjectName(QStringLiteral("lbCheckProgress"));
    row->addWidget(btnCheckCatalog_);
    row->addWidget(lbCheckProgress_, 1);
    layout->addLayout(row);

    tvFindings_ = new QTreeWidget(this);
    tvFindings_->setObjectName(QStringLiteral("tvFindings"));
    tvFindings_->setHeaderLabels({QStringLiteral("finding"), QStringLiteral("library file"), QStringLiteral("name"),
                                  QStringLiteral("detail")});
    // A double-click shows a finding on its search page rather than folding its group.
    tvFindings_->setExpandsOnDoubleClick(false);
    layout->addWidget(tvFindings_, 2);

    connect(btnCheckCatalog_, &QPushButton::clicked, this, &CheckPage::runCheck);
    connect(tvFindings_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { findingActivated(item); });
}

void CheckPage::showLibraries()
{
    libraries_->removeRows(0, libraries_->rowCount());
    for (const LibraryEntry& e : listLibraries(catalog_)) {
        const ImportRecord* r = e.lastImport ? &*e.lastImport : nullptr;
        libraries_->appendRow({cell(e.kind), cell(e.uid), cell(e.fileName), cell(e.name), cell(e.rowsHeld),
                               cell(r ? (r->endedAt.isEmpty() ? r->startedAt : r->endedAt) : QString()),
                               cell(r ? outcomeName(r->outcome) : QString()),
                               cell(r && r->hasChanges ? describeChanges(r->changes) : QString())});
    }
    grdLibraries_->resizeColumnsToContents();
}

void CheckPage::runCheck()
{
    if (checking_)
        return;
    const QScopedValueRollback checking(checking_, true);
    btnCheckCatalog_->setEnabled(false);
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
        if (sincePaint.elapsed() >= paintIntervalMs) {
            QCoreApplication::processEvents();
            sincePaint.restart();
        }
    });

    std::map<QString, std::vector<const Finding*>> byKind;
    for (const Finding& f : findings)
        byKind[f.kind].push_back(&f);
    for (const char* kind : kindOrder) {
        const auto found = byKind.find(QLatin1String(kind));
        if (found == byKind.end())
            continue;
        auto* group = new QTreeWidgetItem(tvFindings_, {QStringLiteral("%1 (%2)").arg(QLatin1String(kind)).arg(found->second.size())});
        for (const Finding* f : found->second) {
            auto* item = new QTreeWidgetItem(group, {QString(), f->library, f->name, f->detail});
            item->setData(0, subjectRole, int(f->subject));
        }
    }
    tvFindings_->expandAll();
    for (int column = 0; column < 3; ++column)
        tvFindings_->resizeColumnToContents(column);
    lbCheckProgress_->setText(findings.empty() ? QStringLiteral("nothing to repair")
                                               : QStringLiteral("%1 findings").arg(findings.size()));
}

void CheckPage::findingActivated(QTreeWidgetItem* item)
{
    if (!item || !item->parent())
        return;
    const auto subject = Finding::Subject(item->data(0, subjectRole).toInt());
    const QString name = item->text(2);
    if (subject == Finding::Subject::Pattern)
        emit patternWanted(name);
    else if (subject == Finding::Subject::Component)
        emit componentWanted(name);
}

} // namespace velmora
