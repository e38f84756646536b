#pragma once

#include "catalog/PatternUses.h"

#include <QWidget>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace velmora {

// Where the current pattern is used: how many components name it and the list of them
// (component, library). It is given what to show; it reads no catalog.
class PatternUsesView : public QWidget {
    Q_OBJECT
public:
    explicit PatternUsesView(QWidget* parent = nullptr);

    void showUses(const QString& patternName, const PatternUses& uses);
    // Words in place of the count, the list empty: why the uses cannot be shown.
    void showWords(const QString& words);
    void showNothing();

    QString countText() const;
    QTreeWidget* list() const { return list_; }

Q_SIGNALS:
    // A double-click or Enter on a component's row.
    void componentActivated(const QString& componentName);

private:
    QLabel* count_ = nullptr;
    QTreeWidget* list_ = nullptr;
};

} // namespace velmora
