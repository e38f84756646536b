/*
 * Builds the controls of an import page from its design and shows how an import is getting on. The
 * constructor makes the two path groups, then the buttons, check box and progress line, and links
 * them for the Tab key at the end, when none of the pointers is null any more. Each widget has a
 * Qt parent that deletes it, so the members are plain pointers.
 */
#include "app/ImportPage.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <vector>

namespace velmora {

// The design is kept by reference, so it must outlive the page, as the static ones in
// ImportPageDesign.cpp do.
ImportPage::ImportPage(const ImportPageDesign& design, QWidget* parent) : QWidget(parent), design_(design)
{
    setObjectName(QLatin1String(design.name));
    const PathGroup library = makePathGroup(design.library);
    const PathGroup exportFile = makePathGroup(design.exportFile);
    libraryBox_ = library.box;
    browseLibrary_ = library.browse;
    exportBox_ = exportFile.box;
    browseExport_ = exportFile.browse;
    read_ = makeButton(this, design.read);
    directory_ = makeButton(this, design.directory);
    changedOnly_ = new QCheckBox(QString::fromLatin1(design.changedOnly.caption), this);
    changedOnly_->setObjectName(QLatin1String(design.changedOnly.name));
    design::place(changedOnly_, design.changedOnly.place, design.changedOnly.anchors);
    progress_ = new QLabel(this);
    progress_->setObjectName(QLatin1String(design.progress.name));
    progress_->setFont(design::font(13, false));
    // A path is shown as it is, never as markup; a long line (a warning after the counts)
    // wraps onto the empty band below instead of running off the window's edge.
    progress_->setTextFormat(Qt::PlainText);
    progress_->setWordWrap(true);
    // A QLabel centres its text vertically by default; aligned to the top, a single line stays
    // close below the buttons.
    progress_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    design::place(progress_, design.progress.place, design.progress.anchors);
    setFocusOrder(design, library, exportFile);
}

void ImportPage::showProgress(const QString& text, const QString& details)
{
    // Set before the early return, since the details can differ under an unchanged line; a call
    // without details clears the old tooltip.
    progress_->setToolTip(details);
    if (progress_->text() == text)
        return;
    progress_->setText(text);
    progress_->repaint();
}

ImportPage::PathGroup ImportPage::makePathGroup(const PathGroupDesign& design)
{
    auto* group = new QGroupBox(QString::fromLatin1(design.group.caption), this);
    group->setObjectName(QLatin1String(design.group.name));
    design::place(group, design.group.place, design.group.anchors);

    // A child of the group, so its place counts from the group's corner: 25, 24 in a group at 13,
    // 11 is 38, 35 on the page.
    auto* box = new QLineEdit(QString::fromUtf8(design.examplePath), group);
    box->setObjectName(QLatin1String(design.box.name));
    design::place(box, design.box.place, design.box.anchors);

    QPushButton* browse = makeButton(group, design.browse);
    return {group, box, browse};
}

QPushButton* ImportPage::makeButton(QWidget* parent, const ControlDesign& design)
{
    auto* button = new QPushButton(QString::fromLatin1(design.caption), parent);
    button->setObjectName(QLatin1String(design.name));
    button->setAutoDefault(false);
    design::place(button, design.place, design.anchors);
    return button;
}

// Flattens the design's parts into one list of widgets, then links neighbours. The pattern page
// gives read, export box, export browse, library box, library browse, directory, check box: seven
// widgets, six links.
void ImportPage::setFocusOrder(const ImportPageDesign& design, const PathGroup& library, const PathGroup& exportFile)
{
    std::vector<QWidget*> order;
    for (const ImportPagePart part : design.focusOrder) {
        switch (part) {
        case ImportPagePart::LibraryGroup:
            order.insert(order.end(), {library.box, library.browse});
            break;
        case ImportPagePart::ExportGroup:
            order.insert(order.end(), {exportFile.box, exportFile.browse});
            break;
        case ImportPagePart::ReadButton:
            order.push_back(read_);
            break;
        case ImportPagePart::DirectoryButton:
            // The directory button's check box goes with it.
            order.insert(order.end(), {directory_, changedOnly_});
            break;
        }
    }
    // Linked front to back, because setTabOrder puts the second widget right after the first.
    for (std::size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

} // namespace velmora
