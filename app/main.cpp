#include "app/CommandLine.h"
#include "app/ErrorBox.h"
#include "app/MyUtils.h"
#include "app/ProgramIcon.h"
#include "app/VelmoraApplication.h"
#include "app/VelmoraMain.h"
#include "catalog/Catalog.h"
#include "catalog/CatalogError.h"
#include "catalog/DriverNoise.h"

#include <QLabel>

#include <QTextStream>
#include <optional>
#include <exception>
#include <memory>

int main(int argc, char** argv)
{
    // Answered before the application object exists: it needs no display, no guard and
    // no catalog.
    {
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        QTextStream out(stdout);
        QTextStream err(stderr);
        if (const std::optional<int> exitCode = velmora::answerCommandLine(arguments, out, err))
            return *exitCode;
    }

    velmora::VelmoraApplication app(argc, argv);
    velmora::quietDriverNoise();

    const velmora::SingleInstanceGuard guard(QLatin1String(velmora::instanceLockName));
    if (guard.anotherInstanceRuns())
        return 0;

    QApplication::setWindowIcon(velmora::programIcon());
    std::unique_ptr<velmora::tfmVelmora> window;
    // Opening a catalog of an earlier version may take seconds (its new indexes are built
    // then): a small window says so until the main window shows.
    std::unique_ptr<QLabel> upgradeNote;
    velmora::Catalog::setUpgradeNotice([&upgradeNote](const QString& step) {
        if (!upgradeNote) {
            upgradeNote = std::make_unique<QLabel>();
            upgradeNote->setWindowTitle(QStringLiteral("Velmora"));
            upgradeNote->setMargin(24);
        }
        upgradeNote->setText(step + QStringLiteral("..."));
        upgradeNote->show();
        QApplication::processEvents();
    });
    try {
        window = std::make_unique<velmora::tfmVelmora>();
    } catch (const velmora::Error& e) {
        velmora::showErrorBox(e.message());
        return 1;
    } catch (const std::exception& e) {
        velmora::showErrorBox(QString::fromLocal8Bit(e.what()));
        return 1;
    }
    velmora::Catalog::setUpgradeNotice(nullptr);
    upgradeNote.reset();
    window->show();
    return app.exec();
}
