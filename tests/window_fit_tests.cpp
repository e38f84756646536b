// The main window opens at its designed place and size where that fits into the screen's
// available area, and is otherwise moved and made smaller to fit. This program runs once on
// each of the screens CTest gives it (a desktop, a 1400x900 screen, a 1366x768 laptop) and
// checks the window against what that screen asks for.
#include "app/VelmoraMain.h"
#include "search/ui/DesignLayout.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestCatalog.h"
#include "tests/support/WindowControls.h"

#include <QFont>
#include <QGroupBox>
#include <QHeaderView>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::TestCatalog;

namespace {

constexpr QPoint designedPosition{70, 41};
constexpr QSize designedClientSize{1714, 977};

TEST(FitWindow, KeepsWhatFitsAndMovesOrShrinksTheRest)
{
    const QRect screen(0, 0, 1366, 768);
    const QRect belowAPanel(0, 32, 1400, 868);  // a panel along the top
    const struct {
        const char* name;
        QRect frame;
        QRect available;
        QRect fitted;
    } cases[] = {
        {"Fits", {56, 33, 1000, 700}, screen, {56, 33, 1000, 700}},
        {"FillsTheScreenExactly", screen, screen, screen},
        {"TooFarRight", {56, 33, 1375, 700}, belowAPanel, {25, 33, 1375, 700}},
        {"UnderThePanel", {56, 10, 1000, 700}, belowAPanel, {56, 32, 1000, 700}},
        {"LeftOfTheScreen", {-40, 33, 1000, 700}, screen, {0, 33, 1000, 700}},
        {"TooBigEitherWay", {56, 33, 1375, 815}, screen, screen},
        {"TooWideOnly", {56, 33, 1500, 500}, screen, {0, 33, 1366, 500}},
        {"TooHighOnly", {56, 33, 800, 900}, belowAPanel, {56, 32, 800, 868}},
        {"NoScreenKnown", {56, 33, 1375, 815}, {}, {56, 33, 1375, 815}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(design::fitWindow(c.frame, c.available), c.fitted) << c.name;
}

class WindowOnThisScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    template <class T = QWidget>
    T* control(const char* name)
    {
        return velmora::test::findControl<T>(window, name);
    }

    TestCatalog db{Engine::SQLite};
    tfmVelmora window{db.connectAgain()};
};

TEST_F(WindowOnThisScreen, OpensAsDesignedWhereItFitsAndFittedElsewhere)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = window.frameGeometry();
    const QSize designedClient = design::size(designedClientSize);
    const QPoint designedCorner(design::px(designedPosition.x()), design::px(designedPosition.y()));
    const QSize frameGrowth = frame.size() - window.size();
    // One of the screens CTest names, not the platform's own.
    const QList<QSize> screens{{1920, 1200}, {1400, 900}, {1366, 768}};
    ASSERT_TRUE(screens.contains(available.size())) << available.width() << "x" << available.height();

    EXPECT_TRUE(available.contains(frame)) << "every edge and the title bar on the screen";
    const QRect designedFrame(designedCorner, designedClient + frameGrowth);
    if (available.contains(designedFrame)) {
        EXPECT_EQ(frame.topLeft(), designedCorner);
        EXPECT_EQ(window.size(), designedClient);
    } else if (available.width() >= designedFrame.width() && available.height() >= designedFrame.height()) {
        EXPECT_EQ(window.size(), designedClient) << "moved only, since its size fits";
        EXPECT_EQ(frame.right(), available.right()) << "as near its designed place as the screen lets it";
        EXPECT_EQ(frame.top(), designedCorner.y());
    } else {
        EXPECT_EQ(frame, available) << "as large as the screen allows";
    }

    // The scale stays the screen's density: fonts and the grid's rows are as designed.
    EXPECT_EQ(window.font().pixelSize(), design::px(13));
    auto* grid = control<QTableView>("dbgridComponents");
    EXPECT_EQ(grid->verticalHeader()->defaultSectionSize(), design::px(20));
}

// In a smaller window every control still lies inside its parent, by its anchors: the
// browse buttons at the groups' right edges, the grids and the details rows within their pages.
TEST_F(WindowOnThisScreen, EveryAnchoredControlLiesWithinTheWindow)
{
    auto* pages = control<QTabWidget>("pgctlVelmora");
    const QSize growth = window.size() - design::size(designedClientSize);
    EXPECT_EQ(pages->geometry(),
              design::rect({1, 13, 1706, 959}).adjusted(0, 0, growth.width(), growth.height()));
    const struct {
        int page;
        const char* name;
    } cases[] = {
        {0, "btnBrowsePatternLibraryFileName"}, {0, "btnBrowseASCIIPatternFileName"},
        {1, "dbgridPatterns"},                  {1, "dbedPatternLibraryFileName"},
        {2, "btnBrowseComponentLibraryFileName"}, {2, "btnBrowseASCIIComponentFileName"},
        {3, "dbgridComponents"},                {3, "dbedComponentFileName"},
        {3, "lbManufacturer"},                  {3, "lbComponentDataSheet"},
    };
    for (const auto& c : cases) {
        pages->setCurrentIndex(c.page);
        QCoreApplication::processEvents();
        QWidget* w = control(c.name);
        const QRect inWindow(w->mapTo(&window, QPoint(0, 0)), w->size());
        EXPECT_TRUE(window.rect().contains(inWindow)) << c.name;
        EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry())) << c.name;
    }
}

} // namespace
