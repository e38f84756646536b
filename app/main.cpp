/*
 * Starts the program: answers a version request, gives way to a running instance, then opens the
 * window and runs the event loop.
 */
#include "app/ErrorBox.h"
#include "app/MyUtils.h"
#include "app/ProgramIcon.h"
#include "app/VelmoraApplication.h"
#include "app/VelmoraMain.h"
#include "catalog/CatalogError.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

int main(int argc, char** argv)
{
    // Answered before the application object exists: it needs no display, no guard and
    // no catalog.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("velmora %s\n", VELMORA_VERSION);
        return 0;
    }

    velmora::VelmoraApplication app(argc, argv);

    const velmora::SingleInstanceGuard guard(QLatin1String(velmora::instanceLockName));
    if (guard.anotherInstanceRuns())
        return 0;

    QApplication::setWindowIcon(velmora::programIcon());
    // Declared after app, so the window is destroyed before the application object.
    std::unique_ptr<velmora::tfmVelmora> window;
    // The constructor runs outside event delivery, so VelmoraApplication::notify() cannot catch
    // what it throws.
    try {
        window = std::make_unique<velmora::tfmVelmora>();
    } catch (const velmora::Error& e) {
        velmora::showErrorBox(e.message());
        return 1;
    } catch (const std::exception& e) {
        velmora::showErrorBox(QString::fromLocal8Bit(e.what()));
        return 1;
    }
    window->show();
    return app.exec();
}
