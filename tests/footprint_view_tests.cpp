/*
 * Imports the sample exports into a test catalog, drives the pattern and component search pages,
 * and compares what their footprint previews hold with pads read straight from the catalog. The
 * fixture owns the catalog and the search state a page is built on. A test imports first, then
 * starts a page, then refreshes it, because the refresh fills the grid and the grid's current row
 * decides what the preview shows. Layout figures describe the last painting, so the view is
 * grabbed before they are read. The last test checks painted pixels of a view that stands alone.
 */
#include "catalog/Catalog.h"
#include "catalog/StoredPads.h"
#include "import/ComponentImport.h"
#include "import/PatternImport.h"
#include "search/SearchState.h"
#include "search/ui/ComponentSearchPage.h"
#include "search/ui/FootprintView.h"
#include "search/ui/PatternSearchPage.h"
#include "tests/support/TestCatalog.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::TestCatalog;

namespace {

const QString samples = QStringLiteral(VELMORA_SAMPLES_DIR);

// Rounds instead of truncating, because a product such as 0.6 * 1e6 may land a hair below the
// whole number, and the tests compare nanometres for exact equality. 1.27 gives 1270000.
Nanometres mm(double millimetres) { return Nanometres(std::llround(millimetres * 1e6)); }

// GoogleTest builds a new fixture for each test and engine, so rows imported or deleted by one
// test are not seen by the next. A page is a local of the test body and is therefore destroyed
// before the catalog and state it was given.
class FootprintPreview : public ::testing::TestWithParam<Engine> {
protected:
    TestCatalog db{GetParam()};
    SearchState state;

    void importSamples()
    {
        ReadASCIIPatterns(db.catalog(), samples + QStringLiteral("/patterns/general.asc"),
                          QStringLiteral("/samples/patterns/general.lib"));
    }

    template <class Page>
    std::unique_ptr<Page> startPage()
    {
        auto page = std::make_unique<Page>(db.catalog(), state);
        // A fixed size gives the preview the same room on each run; showing the page lets the grid
        // take the focus and key presses.
        page->resize(1700, 930);
        page->show();
        return page;
    }

    // Reads the text the grid displays, not the database. Column 0 holds the UID in both grids,
    // and column 1 the name in the pattern grid.
    static QString cell(QTableView* grid, int row, int column)
    {
        return grid->model()->index(row, column).data().toString();
    }
};

// Every row the grid moves to, the preview is given that row's pads, read again here.
TEST_P(FootprintPreview, FollowsTheCurrentPatternRowWithItsPads)
{
    importSamples();
    auto page = startPage<PatternSearchPage>();
    // Has to be set before the refresh. UIDs follow the order of the export, which the list of
    // names expected below relies on.
    state.patternSortKey = 5;  // by UID
    page->refreshPatternSearch();
    auto* grid = page->findChild<QTableView*>(QStringLiteral("dbgridPatterns"));
    auto* view = page->findChild<FootprintView*>(QStringLiteral("viewPatternFootprint"));
    ASSERT_TRUE(grid && view);
    ASSERT_EQ(grid->model()->rowCount(), 4);
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, 1));
    QStringList seen;
    for (int row = 0; row < 4; ++row) {
        // Row 0 is already current; the others are reached by the Down key, so the preview is
        // tested on the way a keyboard user takes.
        if (row > 0)
            QTest::keyClick(grid, Qt::Key_Down);
        ASSERT_EQ(grid->currentIndex().row(), row);
        const int uid = cell(grid, row, 0).toInt();
        const std::optional<PadGeometry> stored = storedPads(db.catalog(), uid);
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(view->shown(), FootprintView::Shown::Pads);
        EXPECT_EQ(view->geometry(), *stored) << cell(grid, row, 1).toStdString();
        // Collects name and pad count, such as SO8:8, so that one comparison after the loop proves
        // both the order of the rows and that the preview changed with each.
        seen << QStringLiteral("%1:%2").arg(cell(grid, row, 1)).arg(view->geometry().pads.size());
    }
    EXPECT_EQ(seen.join(QLatin1Char(' ')), QStringLiteral("SOT23:3 SO8:8 DIP8:8 TESTPOINT:1"));

    // SO8 as drawn: 8 pads of 1.5 x 0.6 mm at x = -2.7 and 2.7, 1.27 mm apart, all numbered.
    grid->setCurrentIndex(grid->model()->index(1, 1));
    const PadGeometry& so8 = view->geometry();
    ASSERT_EQ(so8.pads.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(so8.pads[i].width, mm(1.5));
        EXPECT_EQ(so8.pads[i].height, mm(0.6));
        EXPECT_EQ(std::abs(so8.pads[i].x), mm(2.7));
        // Skips 0 and 4, the first pad of each side: from index 3 to 4 the numbering crosses to
        // the other side, where the distance in y is not the pitch.
        if (i % 4) {
            EXPECT_EQ(std::abs(so8.pads[i].y - so8.pads[i - 1].y), mm(1.27)) << i;
        }
    }
    // Grabbing paints the widget, and painting is what fills lastLayout. The layout is copied
    // because the view is painted again below at another size.
    view->grab();
    const FootprintLayout drawn = view->lastLayout();
    EXPECT_EQ(drawn.numbersShown, 8);
    // The box around the pads: 2 * 2.7 + 1.5 = 6.9 mm wide and 3 * 1.27 + 0.6 = 4.41 mm high.
    EXPECT_EQ(drawn.sizeText, QStringLiteral("6.9 \u00d7 4.41 mm"));
    EXPECT_TRUE(QRectF(view->rect()).contains(drawn.padsArea));
    EXPECT_GT(drawn.scaleBarMillimetres, 0);
    // To scale: the drawn box is the pads' size times one scale.
    EXPECT_NEAR(drawn.padsArea.width() / drawn.pixelsPerMillimetre, 6.9, 1e-6);
    EXPECT_NEAR(drawn.padsArea.height() / drawn.pixelsPerMillimetre, 4.41, 1e-6);

    // It fits whatever size the window's layout gives it.
    view->resize(view->width() / 2, view->height() / 2);
    view->grab();
    // Half the room should give about half the scale. The tolerance is a tenth of the former
    // scale, so anything from 0.4 to 0.6 of it passes.
    EXPECT_NEAR(view->lastLayout().pixelsPerMillimetre, drawn.pixelsPerMillimetre / 2, drawn.pixelsPerMillimetre / 10);
    EXPECT_TRUE(QRectF(view->rect()).contains(view->lastLayout().padsArea));

    // An empty result shows nothing.
    page->findChild<QLineEdit*>(QStringLiteral("edPatternNameSearch"))->setText(QStringLiteral("no such name"));
    page->refreshPatternSearch();
    EXPECT_EQ(grid->model()->rowCount(), 0);
    EXPECT_EQ(view->shown(), FootprintView::Shown::Nothing);
}

// A pattern imported before pads were kept says so in words, and how to mend it.
TEST_P(FootprintPreview, APatternWithoutKeptPadsSaysSo)
{
    importSamples();
    QSqlQuery q(db.catalog().database());
    // Takes the pads away but leaves the pattern rows, so the grid still lists the patterns. No
    // row is picked afterwards: the refresh alone must bring the words up.
    ASSERT_TRUE(q.exec(QStringLiteral("delete from PatternPads")));
    auto page = startPage<PatternSearchPage>();
    page->refreshPatternSearch();
    auto* view = page->findChild<FootprintView*>(QStringLiteral("viewPatternFootprint"));
    ASSERT_EQ(view->shown(), FootprintView::Shown::Words);
    EXPECT_TRUE(view->words().contains(QStringLiteral("Import its library again"))) << view->words().toStdString();
    EXPECT_TRUE(view->geometry().pads.empty());
}

// The component page draws the current component's pattern, and nothing for a placeholder.
TEST_P(FootprintPreview, TheComponentPageDrawsTheComponentsPattern)
{
    importSamples();
    ReadASCIIComponents(db.catalog(), samples + QStringLiteral("/components/analog.asc"),
                        QStringLiteral("/samples/components/analog.eli"));
    auto page = startPage<ComponentSearchPage>();
    page->refreshComponentSearch();
    auto* grid = page->findChild<QTableView*>(QStringLiteral("dbgridComponents"));
    auto* view = page->findChild<FootprintView*>(QStringLiteral("viewComponentFootprint"));
    ASSERT_TRUE(grid && view);
    ASSERT_GT(grid->model()->rowCount(), 0);
    int drawn = 0;
    int placeholders = 0;
    for (int row = 0; row < grid->model()->rowCount(); ++row) {
        grid->setCurrentIndex(grid->model()->index(row, 1));
        const int component = cell(grid, row, 0).toInt();
        QSqlQuery p(db.catalog().database());
        // The left join gives a null LibraryUID in two cases, a placeholder pattern that belongs
        // to no library and a component that names no pattern at all. Both count as placeholders
        // below.
        ASSERT_TRUE(p.exec(QStringLiteral("select c.PatternUID, p.LibraryUID from Components c "
                                          "left join Patterns p on p.UID = c.PatternUID where c.UID = %1")
                               .arg(component)) &&
                    p.next());
        if (p.value(1).isNull()) {
            ++placeholders;
            EXPECT_EQ(view->shown(), FootprintView::Shown::Nothing) << component;
        } else {
            ++drawn;
            EXPECT_EQ(view->shown(), FootprintView::Shown::Pads) << component;
            EXPECT_EQ(view->geometry(), storedPads(db.catalog(), p.value(0).toInt()).value()) << component;
        }
    }
    // Guards against a loop that passes because the samples held one kind of component only.
    EXPECT_GT(drawn, 0);
    EXPECT_GT(placeholders, 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, FootprintPreview, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         velmora::test::engineName<::testing::TestParamInfo<Engine>>);

// The samples drawn side by side: pad 1 in its own colour, the other pads in theirs, the
// DIP's holes at its pads' centres. With VELMORA_DOCS_DIR set, the picture of the docs.
TEST(FootprintPicture, TheSamplesDrawnAsTheDocsShowThem)
{
    TestCatalog db(Engine::SQLite);
    ReadASCIIPatterns(db.catalog(), samples + QStringLiteral("/patterns/general.asc"),
                      QStringLiteral("/samples/patterns/general.lib"));
    // The view is given no colours, so the defaults built here are the ones it has to paint with.
    const FootprintColours colours;
    QImage picture(3 * 320, 260, QImage::Format_RGB32);
    picture.fill(Qt::white);
    int column = 0;
    for (const char* name : {"SO8", "DIP8", "TESTPOINT"}) {
        QSqlQuery q(db.catalog().database());
        ASSERT_TRUE(q.exec(QStringLiteral("select UID from Patterns where PatternName = '%1'").arg(QLatin1String(name))) &&
                    q.next());
        FootprintView view;
        view.resize(320, 260);
        view.showPads(QLatin1String(name), storedPads(db.catalog(), q.value(0).toInt()).value());
        // Without an alpha channel each pixel reads back opaque, so it can be compared with the
        // colours directly.
        const QImage shot = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const FootprintLayout& layout = view.lastLayout();
        // Turns a pad's position into a pixel, taking the box of the pads to be centred on the
        // origin. For SO8 a pad at x = -2.7 lies -2.7 + 6.9 / 2 = 0.75 mm from the box's left
        // edge, half its own width of 1.5.
        const auto at = [&](const Pad& pad) {
            const QPointF centre = layout.padsArea.topLeft() +
                                   QPointF(millimetres(pad.x) + layout.padsArea.width() / layout.pixelsPerMillimetre / 2,
                                           millimetres(pad.y) + layout.padsArea.height() / layout.pixelsPerMillimetre / 2) *
                                       layout.pixelsPerMillimetre;
            return shot.pixelColor(centre.toPoint());
        };
        const PadGeometry& pads = view.geometry();
        // A point inside each pad, off its centre where the number or the hole lies.
        const auto offCentre = [&](const Pad& pad) {
            Pad moved = pad;
            // A third of the width stays within the pad, whose edge is half the width away: 0.5 of
            // 0.75 mm for SO8.
            moved.x += pad.width / 3;
            return at(moved);
        };
        EXPECT_EQ(offCentre(pads.pads.front()), colours.firstPad) << name;
        for (std::size_t i = 1; i < pads.pads.size(); ++i)
            EXPECT_EQ(offCentre(pads.pads[i]), colours.pad) << name << " pad " << i + 1;
        // Inside the hole, beside the number drawn over its centre.
        for (const Pad& pad : pads.pads) {
            // The drill belongs to the whole geometry, so zero means that none of these pads has a
            // hole.
            if (pads.drill == 0)
                break;
            Pad inHole = pad;
            // The hole's edge is 50 hundredths of the drill from the centre; 35 is inside it and
            // clear of the number.
            inHole.y += pads.drill * 35 / 100;
            EXPECT_EQ(at(inHole), colours.hole) << name << " hole of pad " << pad.number.toStdString();
        }
        // The painter ends with each turn of the loop, so none is active on the picture when it is
        // saved.
        QPainter painter(&picture);
        painter.drawImage(column * 320, 0, shot);
        ++column;
    }
    const QByteArray docs = qgetenv("VELMORA_DOCS_DIR");
    if (!docs.isEmpty()) {
        EXPECT_TRUE(picture.save(QDir(QString::fromLocal8Bit(docs)).filePath(QStringLiteral("footprint-preview.png"))));
    }
}

} // namespace
