#pragma once

#include "app/ImportRunner.h"
#include "app/WindowMemory.h"
#include "search/SearchState.h"

#include <QWidget>
#include <memory>

class QTabWidget;

namespace velmora {

class Catalog;
class CheckPage;
class ComponentSearchPage;
class ImportPage;
class ImportPageController;
class PatternSearchPage;

// The main window: a page control with the two import pages, the two search pages and
// the catalog check.
// It owns the catalog connection and the state the search pages share.
class tfmVelmora : public QWidget {
    Q_OBJECT
public:
    // Opens the catalog alias "Velmora"; a catalog that cannot be opened throws, and no
    // window comes into being.
    // The window of the program remembers its place and paths in the user's settings file;
    // one made with a catalog alone remembers nothing unless it is given a memory.
    tfmVelmora();
    explicit tfmVelmora(std::unique_ptr<Catalog> catalog, std::unique_ptr<WindowMemory> memory = nullptr);
    ~tfmVelmora() override;

public slots:
    void FormShow();
    void btnReadASCIIPatternsClick();
    void btnReadASCIIComponentsClick();
    void btnBrowsePatternLibraryFileNameClick();
    void btnBrowseASCIIPatternFileNameClick();
    void btnBrowseComponentLibraryFileNameClick();
    void btnBrowseASCIIComponentFileNameClick();
    void MustValidatePatternFiles();
    void MustValidateComponentFiles();
    void btnAllPatternsFromDirectoryClick();
    void btnAllComponentsFromDirectoryClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void connectHandlers();
    void connectCheckPage();
    // The component page, searching for the component of that name (from the check page
    // or a pattern's uses).
    void showComponentNamed(const QString& name);
    void connectShortcuts();
    void restoreMemory();
    void saveMemory();
    // The box Ctrl+F goes to on the page shown.
    QWidget* nameBoxOfCurrentPage() const;

    std::unique_ptr<Catalog> catalog_;
    std::unique_ptr<WindowMemory> memory_;
    bool placeRestored_ = false;
    SearchState searchState_;
    ImportRunner imports_;

    QTabWidget* pgctlVelmora_ = nullptr;
    ImportPage* tabReadAsciiPatterns_ = nullptr;
    PatternSearchPage* tabSearchPatterns_ = nullptr;
    ImportPage* tabReadAsciiComponents_ = nullptr;
    ComponentSearchPage* tabSearchComponents_ = nullptr;
    CheckPage* tabCheckCatalog_ = nullptr;
    ImportPageController* patternCommands_ = nullptr;
    ImportPageController* componentCommands_ = nullptr;
    bool shown_ = false;
};

} // namespace velmora
