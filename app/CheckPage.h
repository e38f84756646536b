#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;

namespace velmora {

class Catalog;

// The page "check catalog": the libraries of both kinds with the rows each holds and
// its last import, and the check's findings grouped by kind. A double-click on a finding
// of a pattern or component asks for it on its search page.
class CheckPage : public QWidget {
    Q_OBJECT
public:
    CheckPage(Catalog& catalog, QWidget* parent = nullptr);

    // Fills the library list afresh.
    void showLibraries();
    // The check button: runs the check, showing each step and keeping the window painted.
    void runCheck();

signals:
    void patternWanted(const QString& name);
    void componentWanted(const QString& name);

private:
    void findingActivated(QTreeWidgetItem* item);

    Catalog& catalog_;
    QTableView* grdLibraries_ = nullptr;
    QStandardItemModel* libraries_ = nullptr;
    QPushButton* btnCheckCatalog_ = nullptr;
    QLabel* lbCheckProgress_ = nullptr;
    QTreeWidget* tvFindings_ = nullptr;
    bool checking_ = false;
};

} // namespace velmora
