#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QSplitter;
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

    // The selected libraries' "import again" and "forget".
    void importSelectedAgain();
    void forgetSelected();

signals:
    void patternWanted(const QString& name);
    void componentWanted(const QString& name);
    // A library to import again from the export its last import read, as its page does.
    void importWanted(const QString& kind, const QString& exportPath, const QString& libraryPath);

private:
    void findingActivated(QTreeWidgetItem* item);
    void filterLibraries();
    void updateActions();
    // The source rows of the selected libraries.
    QList<int> selectedRows() const;

    Catalog& catalog_;
    QTableView* grdLibraries_ = nullptr;
    QStandardItemModel* libraries_ = nullptr;
    QSortFilterProxyModel* shownLibraries_ = nullptr;
    QLineEdit* edLibraryFilter_ = nullptr;
    QComboBox* cbOutcomeFilter_ = nullptr;
    QPushButton* btnImportAgain_ = nullptr;
    QPushButton* btnForgetLibrary_ = nullptr;
    QSplitter* splCheck_ = nullptr;
    QPushButton* btnCheckCatalog_ = nullptr;
    QLabel* lbCheckProgress_ = nullptr;
    QTreeWidget* tvFindings_ = nullptr;
    bool checking_ = false;
};

} // namespace velmora
