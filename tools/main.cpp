#include "tools/CommandDispatch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// draw-pattern paints with Qt Gui, which with its libraries (X, OpenGL, fonts) took 7 of
// the 20 ms of every start of this program. So it runs in a program of its own,
// velmora-catalog-draw, which takes over this process with the same command line.
int runDrawingProgram(char** argv)
{
    const QString program = QDir(QCoreApplication::applicationDirPath())
                                .filePath(QStringLiteral(VELMORA_DRAWING_PROGRAM_FROM_TOOL "/velmora-catalog-draw"));
    const QByteArray path = QFile::encodeName(program);
    ::execv(path.constData(), argv);
    std::fprintf(stderr, "velmora-catalog: draw-pattern cannot start %s: %s\n", path.constData(), std::strerror(errno));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    const QCoreApplication app(argc, argv);
    using namespace velmora::cli;
    const int commandAt = commandWordAt(argc, argv);
    if (commandAt < argc && std::strcmp(argv[commandAt], drawPatternCommand) == 0)
        return runDrawingProgram(argv);
    return runCommandLine(app, {
                                   {QStringLiteral("init"), init},
                                   {QStringLiteral("import-patterns"), importPatterns},
                                   {QStringLiteral("import-components"), importComponents},
                                   {QStringLiteral("import-dir"), importDirectory},
                                   {QStringLiteral("search-components"), searchComponents},
                                   {QStringLiteral("search-patterns"), searchPatterns},
                                   {QStringLiteral("libraries"), libraries},
                                   {QStringLiteral("check"), check},
                                   {QStringLiteral("forget-library"), forgetLibrary},
                                   {QStringLiteral("pads"), pads},
                               });
}
