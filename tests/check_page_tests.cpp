#include "app/VelmoraMain.h"
#include "import/ComponentImport.h"
#include "import/PatternImport.h"
#include "tests/support/ErrorBoxWatch.h"
#include "tests/support/LibraryExports.h"
#include "tests/support/TestCatalog.h"
#include "tests/support/WindowControls.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::componentExport;
using velmora::test::patternExport;
using velmora::test::TestCatalog;

namespace {

class CheckPageTest : public ::testing::TestWithParam<Engine> {
protected:
    TestCatalog db{GetParam()};
    QTemporaryDir dir;

    QString writeFile(const QString& name, const QByteArray& bytes = "library")
    {
        const QString p = dir.filePath(name);
        QFile file(p);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return p;
    }

    void SetUp() override
    {
        // SO8 alike in two libraries; a component whose pattern no library holds.
        for (const char* name : {"a", "b"})
            ReadASCIIPatterns(db.catalog(), writeFile(QStringLiteral("%1.asc").arg(QLatin1String(name)), patternExport({{"SO8", 8}})),
                              writeFile(QStringLiteral("%1.lib").arg(QLatin1String(name))));
        ReadASCIIComponents(db.catalog(), writeFile(QStringLiteral("parts.asc"), componentExport({{"LM358", "QFN99", ""}})),
                            writeFile(QStringLiteral("parts.eli")));
    }

    template <class T = QWidget>
    T* control(QWidget& window, const char* name)
    {
        return velmora::test::findControl<T>(window, name);
    }

    void doubleClick(QTreeWidget* tree, QTreeWidgetItem* item)
    {
        tree->scrollToItem(item);
        const QPoint at = tree->visualItemRect(item).center();
        // As a hand does it: the first click of the two selects, the second is the double-click.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    }
};

TEST_P(CheckPageTest, ListsTheLibrariesChecksAndShowsAFindingOnItsSearchPage)
{
    tfmVelmora window(db.connectAgain());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* pages = control<QTabWidget>(window, "pgctlVelmora");
    pages->setCurrentIndex(4);
    ASSERT_EQ(pages->currentWidget()->objectName(), QStringLiteral("tabCheckCatalog"));

    // The library list: both kinds, rows held, the last import's outcome and changes.
    const QAbstractItemModel* libraries = control<QTableView>(window, "grdLibraries")->model();
    ASSERT_EQ(libraries->rowCount(), 3);
    const auto text = [&](int row, int column) { return libraries->index(row, column).data().toString(); };
    EXPECT_EQ(text(0, 0), QStringLiteral("patterns"));
    EXPECT_EQ(text(0, 2), dir.filePath(QStringLiteral("a.lib")));
    EXPECT_EQ(text(0, 4), QStringLiteral("1"));
    EXPECT_EQ(text(0, 6), QStringLiteral("complete"));
    EXPECT_EQ(text(0, 7), QStringLiteral("1 added, 0 removed, 0 changed, 0 unchanged"));
    EXPECT_EQ(text(2, 0), QStringLiteral("components"));

    velmora::test::ErrorBoxWatch boxes;
    QTest::mouseClick(control<QPushButton>(window, "btnCheckCatalog"), Qt::LeftButton);
    EXPECT_TRUE(boxes.boxes().empty());
    auto* findings = control<QTreeWidget>(window, "tvFindings");
    ASSERT_EQ(findings->topLevelItemCount(), 2);
    EXPECT_EQ(findings->topLevelItem(0)->text(0), QStringLiteral("duplicate-pattern (2)"));
    EXPECT_EQ(findings->topLevelItem(1)->text(0), QStringLiteral("missing-pattern (1)"));
    EXPECT_EQ(control<QLabel>(window, "lbCheckProgress")->text(), QStringLiteral("3 findings"));
    EXPECT_TRUE(control<QPushButton>(window, "btnCheckCatalog")->isEnabled());

    // A group's own line leads nowhere; a pattern's finding to the pattern page.
    doubleClick(findings, findings->topLevelItem(0));
    EXPECT_EQ(pages->currentIndex(), 4);
    doubleClick(findings, findings->topLevelItem(0)->child(1));
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("tabSearchPatterns"));
    EXPECT_EQ(control<QLineEdit>(window, "edPatternNameSearch")->text(), QStringLiteral("SO8"));

    pages->setCurrentIndex(4);
    control<QLineEdit>(window, "lbedComponentNameSearch2")->setText(QStringLiteral("X"));
    doubleClick(findings, findings->topLevelItem(1)->child(0));
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("tabSearchComponents"));
    EXPECT_EQ(control<QLineEdit>(window, "lbedComponentNameSearch1")->text(), QStringLiteral("LM358"));
    EXPECT_EQ(control<QLineEdit>(window, "lbedComponentNameSearch2")->text(), QString());
}

TEST_P(CheckPageTest, ACleanCatalogSaysSoAndTheListFollowsNewImports)
{
    tfmVelmora window(db.connectAgain());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* pages = control<QTabWidget>(window, "pgctlVelmora");
    pages->setCurrentIndex(4);
    EXPECT_EQ(control<QTableView>(window, "grdLibraries")->model()->rowCount(), 3);

    // Repaired: one duplicate library emptied by a re-import, the component pointed at a
    // pattern a library holds (the placeholder row it named goes with its last component),
    // and a further library.
    ReadASCIIPatterns(db.catalog(), writeFile(QStringLiteral("b.asc"), patternExport({})), dir.filePath(QStringLiteral("b.lib")));
    ReadASCIIComponents(db.catalog(), writeFile(QStringLiteral("parts.asc"), componentExport({{"LM358", "SO8", ""}})),
                        dir.filePath(QStringLiteral("parts.eli")));
    ReadASCIIPatterns(db.catalog(), writeFile(QStringLiteral("c.asc"), patternExport({{"DIP8", 8}})),
                      writeFile(QStringLiteral("c.lib")));
    pages->setCurrentIndex(0);
    pages->setCurrentIndex(4);
    EXPECT_EQ(control<QTableView>(window, "grdLibraries")->model()->rowCount(), 4);

    QTest::mouseClick(control<QPushButton>(window, "btnCheckCatalog"), Qt::LeftButton);
    EXPECT_EQ(control<QTreeWidget>(window, "tvFindings")->topLevelItemCount(), 0);
    EXPECT_EQ(control<QLabel>(window, "lbCheckProgress")->text(), QStringLiteral("nothing to repair"));
}

INSTANTIATE_TEST_SUITE_P(Engines, CheckPageTest, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         velmora::test::engineName<::testing::TestParamInfo<Engine>>);

} // namespace
