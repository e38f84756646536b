/*
 * Renders one pattern's uses as a sentence in a label above a two-column list. Each show call
 * replaces both label and list, so nothing of the previous pattern stays behind, and activating a
 * row passes its component name on as a signal.
 */
#include "search/ui/PatternUsesView.h"

#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace velmora {

PatternUsesView::PatternUsesView(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("lbPatternUses"));
    // A pattern name goes into this text; left to detect the format itself, the label could render
    // a name that looks like markup.
    count_->setTextFormat(Qt::PlainText);
    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("tvPatternUses"));
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setHeaderLabels({QStringLiteral("component"), QStringLiteral("library")});
    list_->header()->setStretchLastSection(true);
    list_->setAccessibleName(QStringLiteral("components that use the pattern"));
    layout->addWidget(count_);
    layout->addWidget(list_, 1);
    connect(list_, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { Q_EMIT componentActivated(item->text(0)); });
    showNothing();
}

void PatternUsesView::showUses(const QString& patternName, const PatternUses& uses)
{
    const QLocale locale;
    QString text;
    // The capped case is tested before the partly listed one, which could also match it. Otherwise
    // a count of 40 with 25 rows listed says "40 components use X; the first 25 are listed".
    // Passing the strings to one arg() call keeps a "%3" inside a pattern name from being
    // replaced.
    if (uses.count == 0)
        text = QStringLiteral("No component uses %1").arg(patternName);
    else if (uses.count == 1)
        text = QStringLiteral("1 component uses %1").arg(patternName);
    else if (uses.moreThanCounted())
        text = QStringLiteral("More than %1 components use %2; the first %3 are listed")
                   .arg(locale.toString(patternUsesCounted), patternName, locale.toString(qint64(uses.listed.size())));
    else if (qsizetype(uses.listed.size()) < uses.count)
        text = QStringLiteral("%1 components use %2; the first %3 are listed")
                   .arg(locale.toString(uses.count), patternName, locale.toString(qint64(uses.listed.size())));
    else
        text = QStringLiteral("%1 components use %2").arg(locale.toString(uses.count), patternName);
    count_->setText(text);
    // Clearing deletes the old items, which the tree owns.
    list_->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(qsizetype(uses.listed.size()));
    for (const PatternUse& use : uses.listed) {
        auto* item = new QTreeWidgetItem({use.component, use.library});
        item->setToolTip(1, use.library);
        items << item;
    }
    // One call inserts the whole batch, and the tree takes ownership of the items.
    list_->addTopLevelItems(items);
    if (!items.isEmpty())
        list_->resizeColumnToContents(0);
}

void PatternUsesView::showWords(const QString& words)
{
    list_->clear();
    count_->setText(words);
}

void PatternUsesView::showNothing()
{
    count_->clear();
    list_->clear();
}

QString PatternUsesView::countText() const
{
    return count_->text();
}

} // namespace velmora
