#include "app/ProgramIcon.h"

#include <QDir>
#include <QGuiApplication>
#include <QTextStream>

// Writes the program's icon as velmora-16.png, velmora-32.png and velmora-48.png into the
// folder given, for the desktop entry.
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        QTextStream(stderr) << "usage: velmora-paint-icons FOLDER\n";
        return 2;
    }
    const QDir folder(args.at(1));
    for (const int pixels : velmora::programIconSizes) {
        const QString file = folder.filePath(QStringLiteral("velmora-%1.png").arg(pixels));
        if (!velmora::programIconImage(pixels).save(file)) {
            QTextStream(stderr) << "velmora-paint-icons: cannot write " << file << '\n';
            return 1;
        }
    }
    return 0;
}
