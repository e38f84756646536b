/*
 * Filters Qt's message stream so that one kind of driver warning is dropped while other messages
 * are passed on.
 */
#include "catalog/DriverNoise.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>

namespace velmora {

namespace {

QtMessageHandler previousHandler = nullptr;

void dropDriverNoise(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("Unable to free statement")))
        return;
    if (previousHandler) {
        previousHandler(type, context, message);
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

void quietDriverNoise()
{
    // The static's initialiser runs once, so a second call cannot record this filter as its own
    // predecessor and recurse.
    static const bool installed = [] {
        previousHandler = qInstallMessageHandler(dropDriverNoise);
        return true;
    }();
    (void)installed;
}

} // namespace velmora
