// Takes a picture of the main window in the middle of a directory import, as the screen
// shows it: usage DirectoryImportShot LIBRARY_FOLDER PICTURE CATALOG_FILE. Run it under
// Xvfb (see directory-import-shot.sh); the folder holds NAME.lib files with NAME.asc exports.
#include "app/VelmoraApplication.h"
#include "app/VelmoraMain.h"
#include "catalog/Catalog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>

using namespace velmora;

// Timers drive everything after show(): half a second into the event loop the page is chosen, the
// two file names are filled in and the import is started, while the watch timer waits for its
// moment. Exits 0 with a picture, 1 without one, 2 for a wrong number of arguments.
int main(int argc, char** argv)
{
    VelmoraApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s LIBRARY_FOLDER PICTURE CATALOG_FILE\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString picture = QString::fromLocal8Bit(argv[2]);
    ConnectionSettings settings;
    settings.database = QString::fromLocal8Bit(argv[3]);
    settings.createIfMissing = true;
    tfmVelmora window(std::make_unique<Catalog>(settings));
    window.show();

    bool saved = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const auto* progress = window.findChild<QLabel*>(QStringLiteral("lbPatternImportProgress"));
        // A folder with fewer than 50 libraries gives no picture. A save that fails leaves saved
        // false, so the next tick tries again while the label still reads library 50.
        if (saved || !progress || !progress->text().startsWith(QStringLiteral("library 50 of")))
            return;
        const QRect frame = window.frameGeometry();
        saved = window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).save(picture);
    });
    QTimer::singleShot(500, [&] {
        window.findChild<QTabWidget*>(QStringLiteral("pgctlVelmora"))->setCurrentIndex(0);
        window.findChild<QLineEdit*>(QStringLiteral("edPatternLibraryFileName"))->setText(folder + QStringLiteral("/any.lib"));
        window.findChild<QLineEdit*>(QStringLiteral("edASCIIPatternFileName"))->setText(folder + QStringLiteral("/any.asc"));
        // Started before the click, because click() runs the button's handlers before it returns:
        // the useful ticks come while the import lets events through.
        watch.start(20);
        window.findChild<QPushButton*>(QStringLiteral("btnAllPatternsFromDirectory"))->click();
        window.close();
    });
    app.exec();
    std::printf("%s\n", saved ? "saved" : "no picture: the import never reached library 50");
    return saved ? 0 : 1;
}
