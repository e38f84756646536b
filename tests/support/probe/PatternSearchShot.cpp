// Takes a picture of the main window on its pattern search page after the sample patterns
// were imported: usage PatternSearchShot EXPORT LIBRARY PICTURE CATALOG_FILE. Run it under
// Xvfb at 120 dots per inch, the design's own density (see pattern-search-shot.sh). A sixth
// argument "least" takes the window at its least size.
#include "app/VelmoraApplication.h"
#include "app/VelmoraMain.h"
#include "catalog/Catalog.h"
#include "import/PatternImport.h"

#include <QPixmap>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <cstdio>

using namespace velmora;

int main(int argc, char** argv)
{
    VelmoraApplication app(argc, argv);
    if (argc != 5 && !(argc == 6 && QLatin1String(argv[5]) == QLatin1String("least"))) {
        std::fprintf(stderr, "usage: %s EXPORT LIBRARY PICTURE CATALOG_FILE [least]\n", argv[0]);
        return 2;
    }
    const QString picture = QString::fromLocal8Bit(argv[3]);
    ConnectionSettings settings;
    settings.database = QString::fromLocal8Bit(argv[4]);
    settings.createIfMissing = true;
    auto catalog = std::make_unique<Catalog>(settings);
    ReadASCIIPatterns(*catalog, QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    tfmVelmora window(std::move(catalog));
    window.show();
    const bool least = argc == 6;

    bool saved = false;
    QTimer::singleShot(500, [&] {
        if (least)
            window.resize(window.minimumSize());
        window.findChild<QTabWidget*>(QStringLiteral("pgctlVelmora"))->setCurrentIndex(1);
        auto* grid = window.findChild<QTableView*>(QStringLiteral("dbgridPatterns"));
        grid->setCurrentIndex(grid->model()->index(1, 1));
        QTimer::singleShot(300, [&] {
            const QRect frame = window.frameGeometry();
            saved = window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).save(picture);
            window.close();
        });
    });
    app.exec();
    std::printf("%s\n", saved ? "saved" : "no picture");
    return saved ? 0 : 1;
}
