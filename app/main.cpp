#include "app/ErrorBox.h"
#include "app/MyUtils.h"
#include "app/ProgramIcon.h"
#include "app/VelmoraApplication.h"
#include "app/VelmoraMain.h"
#include "catalog/CatalogError.h"

#include <exception>
#include <memory>

int main(int argc, char** argv)
{
    velmora::VelmoraApplication app(argc, argv);

    const velmora::SingleInstanceGuard guard(QLatin1String(velmora::instanceLockName));
    if (guard.anotherInstanceRuns())
        return 0;

    QApplication::setWindowIcon(velmora::programIcon());
    std::unique_ptr<velmora::tfmVelmora> window;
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
