#include "app/VelmoraMain.h"

#include "app/ImportPage.h"
#include "app/ProgramIcon.h"
#include "catalog/AliasSettings.h"
#include "catalog/Catalog.h"
#include "import/ComponentImport.h"
#include "import/PatternImport.h"
#include "search/ComponentSearchPage.h"
#include "search/DesignLayout.h"
#include "search/PatternSearchPage.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace velmora {

namespace {

constexpr QPoint designedPosition{70, 41};
constexpr QSize designedClientSize{1714, 977};
constexpr QRect pageControlPlace{1, 13, 1706, 959};

} // namespace

tfmVelmora::tfmVelmora() : tfmVelmora(Catalog::openAlias(QLatin1String(defaultAlias)))
{
}

tfmVelmora::tfmVelmora(std::unique_ptr<Catalog> catalog) : catalog_(std::move(catalog))
{
    setObjectName(QStringLiteral("fmVelmora"));
    setWindowTitle(QStringLiteral("Velmora"));
    setWindowIcon(programIcon());
    setFont(design::font(13, true));
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    move(design::px(designedPosition.x()), design::px(designedPosition.y()));
    resize(design::size(designedClientSize));
    design::setDesignSize(this, designedClientSize);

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
    pgctlVelmora_->setCurrentWidget(tabReadAsciiComponents_);

    connect(tabReadAsciiPatterns_->readButton(), &QPushButton::clicked, this, &tfmVelmora::btnReadASCIIPatternsClick);
    connect(tabReadAsciiComponents_->readButton(), &QPushButton::clicked, this,
            &tfmVelmora::btnReadASCIIComponentsClick);
}

tfmVelmora::~tfmVelmora()
{
    // The pages read the catalog to the end of their lives; they go before it does.
    delete pgctlVelmora_;
}

void tfmVelmora::btnReadASCIIPatternsClick()
{
    const QString libraryPath = tabReadAsciiPatterns_->libraryBox()->text();
    const QString exportPath = tabReadAsciiPatterns_->exportBox()->text();
    imports_.run([&](ImportObserver& observer) { ReadASCIIPatterns(*catalog_, exportPath, libraryPath, &observer); });
}

void tfmVelmora::btnReadASCIIComponentsClick()
{
    const QString libraryPath = tabReadAsciiComponents_->libraryBox()->text();
    const QString exportPath = tabReadAsciiComponents_->exportBox()->text();
    imports_.run([&](ImportObserver& observer) { ReadASCIIComponents(*catalog_, exportPath, libraryPath, &observer); });
}

} // namespace velmora
