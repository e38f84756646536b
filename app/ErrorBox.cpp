/*
 * Shows an error message in a modal box captioned with the executable's name.
 */
#include "app/ErrorBox.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

namespace velmora {

QString applicationTitle()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName().section(QLatin1Char('.'), 0, 0);
}

QString errorBoxText(const QString& message)
{
    // Compared by character code: "!" (33) lies below "." (46), so such a message stays as it is.
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void showErrorBox(const QString& message)
{
    QMessageBox::critical(QApplication::activeWindow(), applicationTitle(), errorBoxText(message));
}

} // namespace velmora
