/*
 * Builds the main window, wires its pages together and carries its remembered place and paths from
 * one run to the next. The constructor creates the pages, then a controller for each import page,
 * connects the signals and fills in the remembered values last. The first show event settles the
 * place against the window's frame and runs the start-up sequence. From then on, clicks and edits
 * on the import pages go through the slots to the controllers, while requests from the check and
 * pattern pages become text set in another page's boxes. Closing the window saves the place and
 * paths again.
 */
#include "app/VelmoraMain.h"

#include "app/CheckPage.h"
#include "app/ImportPage.h"
#include "app/ImportPageController.h"
#include "app/StartupSequence.h"
#include "app/WindowMemory.h"
#include "app/ProgramIcon.h"
#include "catalog/AliasSettings.h"
#include "catalog/Catalog.h"
#include "search/ui/ComponentSearchPage.h"
#include "search/ui/DesignLayout.h"
#include "search/ui/PatternSearchPage.h"

#include <QCloseEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QShortcut>
#include <QPushButton>
#include <QTabWidget>

namespace velmora {

namespace {

constexpr QPoint designedPosition{70, 41};
constexpr QSize designedClientSize{1714, 977};
// Measured inside designedClientSize: 1 + 1706 leaves 7 of the 1714 at the right, and 13 + 959
// leaves 5 of the 977 at the bottom. A change to one size needs the other checked.
constexpr QRect pageControlPlace{1, 13, 1706, 959};
// The smallest client size at which every control can be reached: the import pages' "only
// changed exports" ends at 1039 and the component page's filter row at 998 (the pattern
// page breaks its row in two below its designed width), within the page control's frame;
// the component page keeps four rows of its grid above its details rows.
constexpr QSize minimumClientSize{1060, 560};

} // namespace

// The catalog is opened while the arguments are evaluated, before the other constructor starts, so
// an exception from openAlias leaves no half-built window behind.
tfmVelmora::tfmVelmora() : tfmVelmora(Catalog::openAlias(QLatin1String(defaultAlias)), WindowMemory::platform())
{
}

// The catalog must not be null, since the pages and controllers are given *catalog_; the memory
// may be null, and restoreMemory and saveMemory then do nothing.
tfmVelmora::tfmVelmora(std::unique_ptr<Catalog> catalog, std::unique_ptr<WindowMemory> memory)
    : catalog_(std::move(catalog)), memory_(std::move(memory))
{
    setObjectName(QStringLiteral("fmVelmora"));
    setWindowTitle(QStringLiteral("Velmora"));
    setWindowIcon(programIcon());
    setFont(design::font(13, true));
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    // This place stands when nothing is remembered; restoreMemory may replace it at the end of the
    // constructor.
    design::placeWindow(this, designedPosition, designedClientSize);
    design::setDesignSize(this, designedClientSize);
    setMinimumSize(design::size(minimumClientSize));

    pgctlVelmora_ = new QTabWidget(this);
    pgctlVelmora_->setObjectName(QStringLiteral("pgctlVelmora"));
    design::place(pgctlVelmora_, pageControlPlace, design::Left | design::Top | design::Right | design::Bottom);

    tabReadAsciiPatterns_ = new ImportPage(patternImportPageDesign(), pgctlVelmora_);
    tabSearchPatterns_ = new PatternSearchPage(*catalog_, searchState_, pgctlVelmora_);
    tabReadAsciiComponents_ = new ImportPage(componentImportPageDesign(), pgctlVelmora_);
    tabSearchComponents_ = new ComponentSearchPage(*catalog_, searchState_, pgctlVelmora_);
    pgctlVelmora_->addTab(tabReadAsciiPatterns_, QStringLiteral("read ASCII patterns"));
    pgctlVelmora_->addTab(tabSearchPatterns_, QStringLiteral("search patterns"));
    pgctlVelmora_->addTab(tabReadAsciiComponents_, QStringLiteral("read ASCII components"));
    pgctlVelmora_->addTab(tabSearchComponents_, QStringLiteral("search components"));
    tabCheckCatalog_ = new CheckPage(*catalog_, pgctlVelmora_);
    pgctlVelmora_->addTab(tabCheckCatalog_, QStringLiteral("check catalog"));
    // Done before connectCheckPage listens to currentChanged, so neither adding the tabs nor this
    // switch runs its handler.
    pgctlVelmora_->setCurrentWidget(tabReadAsciiComponents_);

    patternCommands_ = new ImportPageController(*tabReadAsciiPatterns_, *catalog_, imports_);
    componentCommands_ = new ImportPageController(*tabReadAsciiComponents_, *catalog_, imports_);
    connectHandlers();
    connectCheckPage();
    connectShortcuts();
    // Must come after the controllers are made and the handlers connected: a restored path emits
    // textChanged, whose slot calls validateFiles on a controller.
    restoreMemory();
}

namespace {

// The keys of the import pages' boxes in the window's memory.
const QString patternLibraryKey = QStringLiteral("patternLibrary");
const QString patternExportKey = QStringLiteral("patternExport");
const QString componentLibraryKey = QStringLiteral("componentLibrary");
const QString componentExportKey = QStringLiteral("componentExport");

} // namespace

void tfmVelmora::restoreMemory()
{
    if (!memory_)
        return;
    // Kept for showEvent, which must not put the designed place over a remembered one.
    placeRestored_ = memory_->restorePlace(this);
    if (placeRestored_)
        design::keepOnScreen(this);  // the remembered screen may have been larger
    memory_->restorePath(tabReadAsciiPatterns_->libraryBox(), patternLibraryKey);
    memory_->restorePath(tabReadAsciiPatterns_->exportBox(), patternExportKey);
    memory_->restorePath(tabReadAsciiComponents_->libraryBox(), componentLibraryKey);
    memory_->restorePath(tabReadAsciiComponents_->exportBox(), componentExportKey);
}

void tfmVelmora::saveMemory()
{
    if (!memory_)
        return;
    memory_->savePlace(this);
    memory_->savePath(tabReadAsciiPatterns_->libraryBox(), patternLibraryKey);
    memory_->savePath(tabReadAsciiPatterns_->exportBox(), patternExportKey);
    memory_->savePath(tabReadAsciiComponents_->libraryBox(), componentLibraryKey);
    memory_->savePath(tabReadAsciiComponents_->exportBox(), componentExportKey);
    memory_->sync();
}

// The boxes still exist at this point; the destructor deletes the pages, and saveMemory could no
// longer read them there.
void tfmVelmora::closeEvent(QCloseEvent* event)
{
    saveMemory();
    QWidget::closeEvent(event);
}

void tfmVelmora::connectShortcuts()
{
    auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    quit->setObjectName(QStringLiteral("quitShortcut"));
    // Going through close() sends a close event, so Ctrl+Q saves the window's memory just as its
    // close button does.
    connect(quit, &QShortcut::activated, this, &QWidget::close);
    auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    find->setObjectName(QStringLiteral("findShortcut"));
    connect(find, &QShortcut::activated, this, [this] {
        if (QWidget* box = nameBoxOfCurrentPage()) {
            box->setFocus(Qt::ShortcutFocusReason);
            // With the old text selected, the next key typed replaces it.
            if (auto* line = qobject_cast<QLineEdit*>(box))
                line->selectAll();
        }
    });
}

// The search pages' boxes are looked up by object name, so these strings must match the names the
// pages give them; otherwise findChild returns null and Ctrl+F does nothing there.
QWidget* tfmVelmora::nameBoxOfCurrentPage() const
{
    QWidget* page = pgctlVelmora_->currentWidget();
    if (page == tabSearchPatterns_)
        return page->findChild<QLineEdit*>(QStringLiteral("edPatternNameSearch"));
    if (page == tabSearchComponents_)
        return page->findChild<QLineEdit*>(QStringLiteral("lbedComponentNameSearch1"));
    if (page == tabReadAsciiPatterns_)
        return tabReadAsciiPatterns_->libraryBox();
    if (page == tabReadAsciiComponents_)
        return tabReadAsciiComponents_->libraryBox();
    // Reached for the check page, where Ctrl+F then has no effect.
    return nullptr;
}

void tfmVelmora::connectCheckPage()
{
    // Runs at each turn to the check page. When no page is current the index is -1, for which
    // widget() gives null, and nothing happens.
    connect(pgctlVelmora_, &QTabWidget::currentChanged, this, [this](int index) {
        if (pgctlVelmora_->widget(index) == tabCheckCatalog_)
            tabCheckCatalog_->showLibraries();
    });
    connect(tabCheckCatalog_, &CheckPage::importWanted, this,
            [this](const QString& kind, const QString& exportPath, const QString& libraryPath) {
                // As the user would on the library's import page: its two boxes, its read button.
                const bool patterns = kind == QLatin1String(patternKind);
                // A kind other than patternKind is taken as components, here and in the choice of
                // controller below.
                ImportPage* page = patterns ? tabReadAsciiPatterns_ : tabReadAsciiComponents_;
                // Each changed text runs validateFiles at once through textChanged. When both
                // paths change, the first check sees the new library beside the old export, and
                // the second sees the wanted pair before read() starts.
                page->libraryBox()->setText(libraryPath);
                page->exportBox()->setText(exportPath);
                (patterns ? patternCommands_ : componentCommands_)->read();
            });
    connect(tabCheckCatalog_, &CheckPage::patternWanted, this, [this](const QString& name) {
        pgctlVelmora_->setCurrentWidget(tabSearchPatterns_);
        findChild<QLineEdit*>(QStringLiteral("edPatternNameSearch"))->setText(name);
    });
    connect(tabCheckCatalog_, &CheckPage::componentWanted, this, &tfmVelmora::showComponentNamed);
    connect(tabSearchPatterns_, &PatternSearchPage::componentWanted, this, &tfmVelmora::showComponentNamed);
}

// Serves both the check page and the pattern page. The second name box is emptied first, because a
// piece left there from an earlier search, such as "00", could keep a component named "LM317" out
// of the results.
void tfmVelmora::showComponentNamed(const QString& name)
{
    pgctlVelmora_->setCurrentWidget(tabSearchComponents_);
    findChild<QLineEdit*>(QStringLiteral("lbedComponentNameSearch2"))->clear();
    findChild<QLineEdit*>(QStringLiteral("lbedComponentNameSearch1"))->setText(name);
}

void tfmVelmora::connectHandlers()
{
    ImportPage* p = tabReadAsciiPatterns_;
    connect(p->readButton(), &QPushButton::clicked, this, &tfmVelmora::btnReadASCIIPatternsClick);
    connect(p->browseLibraryButton(), &QPushButton::clicked, this, &tfmVelmora::btnBrowsePatternLibraryFileNameClick);
    connect(p->browseExportButton(), &QPushButton::clicked, this, &tfmVelmora::btnBrowseASCIIPatternFileNameClick);
    // Both boxes of a page share one slot, because the check concerns the pair and either path can
    // change its outcome. textChanged, unlike textEdited, is also emitted for setText, so paths
    // put in by restoreMemory, a browse command or the check page are checked like typed ones.
    connect(p->libraryBox(), &QLineEdit::textChanged, this, &tfmVelmora::MustValidatePatternFiles);
    connect(p->exportBox(), &QLineEdit::textChanged, this, &tfmVelmora::MustValidatePatternFiles);
    connect(p->directoryButton(), &QPushButton::clicked, this, &tfmVelmora::btnAllPatternsFromDirectoryClick);

    ImportPage* c = tabReadAsciiComponents_;
    connect(c->readButton(), &QPushButton::clicked, this, &tfmVelmora::btnReadASCIIComponentsClick);
    connect(c->browseLibraryButton(), &QPushButton::clicked, this, &tfmVelmora::btnBrowseComponentLibraryFileNameClick);
    connect(c->browseExportButton(), &QPushButton::clicked, this, &tfmVelmora::btnBrowseASCIIComponentFileNameClick);
    connect(c->libraryBox(), &QLineEdit::textChanged, this, &tfmVelmora::MustValidateComponentFiles);
    connect(c->exportBox(), &QLineEdit::textChanged, this, &tfmVelmora::MustValidateComponentFiles);
    connect(c->directoryButton(), &QPushButton::clicked, this, &tfmVelmora::btnAllComponentsFromDirectoryClick);
}

// Show events come again whenever the window is hidden and shown anew; shown_ lets only the first
// one place the window and run the start-up sequence.
void tfmVelmora::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (shown_)
        return;
    // Set before the work below, so that an exception from a start-up step does not make the next
    // show event start the sequence over.
    shown_ = true;
    // The window now has its frame, where the window system tells of it at once: the frame
    // too must fit into the screen, a remembered place as well as the designed one.
    if (!placeRestored_)
        design::placeWindow(this, designedPosition, designedClientSize);
    else
        design::keepOnScreen(this);
    FormShow();
}

void tfmVelmora::FormShow()
{
    // The braces fill StartupSequence::Parts in the order of its members. The two import pages
    // have one type and so do the two controllers, so exchanging a pair would still compile and
    // would run the pattern steps on the component page.
    StartupSequence({*catalog_, searchState_, *tabReadAsciiPatterns_, *patternCommands_, *tabSearchPatterns_,
                     *tabReadAsciiComponents_, *componentCommands_, *tabSearchComponents_})
        .run();
}

// Members are destroyed before the QWidget base deletes the child widgets. Without the delete
// below, the pages would outlive catalog_ and searchState_, which they use.
tfmVelmora::~tfmVelmora()
{
    // The pages read the catalog to the end of their lives; they go before it does.
    delete pgctlVelmora_;
}

// The handlers of the window's design; each page's commands live with its controller.
void tfmVelmora::btnReadASCIIPatternsClick() { patternCommands_->read(); }
void tfmVelmora::btnReadASCIIComponentsClick() { componentCommands_->read(); }
void tfmVelmora::btnBrowsePatternLibraryFileNameClick() { patternCommands_->browseLibrary(); }
void tfmVelmora::btnBrowseASCIIPatternFileNameClick() { patternCommands_->browseExport(); }
void tfmVelmora::btnBrowseComponentLibraryFileNameClick() { componentCommands_->browseLibrary(); }
void tfmVelmora::btnBrowseASCIIComponentFileNameClick() { componentCommands_->browseExport(); }
void tfmVelmora::MustValidatePatternFiles() { patternCommands_->validateFiles(); }
void tfmVelmora::MustValidateComponentFiles() { componentCommands_->validateFiles(); }
void tfmVelmora::btnAllPatternsFromDirectoryClick() { patternCommands_->readDirectory(); }
void tfmVelmora::btnAllComponentsFromDirectoryClick() { componentCommands_->readDirectory(); }

} // namespace velmora
