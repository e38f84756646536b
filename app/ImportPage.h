#pragma once

#include "app/ImportPageDesign.h"

#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velmora {

// An import page of the main window, built from its design: the library file's group, the
// export's group, the read button and the directory button. The window connects the
// buttons to its commands; the page only holds the controls.
class ImportPage : public QWidget {
    Q_OBJECT
public:
    ImportPage(const ImportPageDesign& design, QWidget* parent = nullptr);

    QLineEdit* libraryBox() const { return libraryBox_; }
    QLineEdit* exportBox() const { return exportBox_; }
    QPushButton* browseLibraryButton() const { return browseLibrary_; }
    QPushButton* browseExportButton() const { return browseExport_; }
    QPushButton* readButton() const { return read_; }
    QPushButton* directoryButton() const { return directory_; }
    QCheckBox* changedOnlyBox() const { return changedOnly_; }
    const ImportPageDesign& design() const { return design_; }

    // Shows what an import is doing now, with `details` (what a line cannot hold) as the
    // line's tooltip. Painted at once: a pattern import lets no events through, so a later
    // paint would come only after it ended.
    void showProgress(const QString& text, const QString& details = QString());

private:
    struct PathGroup {
        QGroupBox* group;
        QLineEdit* box;
        QPushButton* browse;
    };
    PathGroup makePathGroup(const PathGroupDesign& design);
    QPushButton* makeButton(QWidget* parent, const ControlDesign& design);
    void setFocusOrder(const ImportPageDesign& design, const PathGroup& library, const PathGroup& exportFile);

    QLineEdit* libraryBox_ = nullptr;
    QLineEdit* exportBox_ = nullptr;
    QPushButton* browseLibrary_ = nullptr;
    QPushButton* browseExport_ = nullptr;
    QPushButton* read_ = nullptr;
    QPushButton* directory_ = nullptr;
    QCheckBox* changedOnly_ = nullptr;
    QLabel* progress_ = nullptr;
    const ImportPageDesign& design_;
};

} // namespace velmora
