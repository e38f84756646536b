// velmora-catalog-draw: the tool's draw-pattern, which velmora-catalog hands its command
// line to. The one program of the tool that links Qt Gui (fonts for the pad numbers).
#include "tools/CommandDispatch.h"

#include <QGuiApplication>

int main(int argc, char** argv)
{
    // On a server without a display the drawing needs no window system at all.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QGuiApplication app(argc, argv);
    using namespace velmora::cli;
    return runCommandLine(app, {{QLatin1String(drawPatternCommand), drawPattern}});
}
