/*
 * A timer scans the application's top-level widgets every five milliseconds, and each visible
 * message box has its contents stored before it is closed with the OK result.
 */
#include "tests/support/ErrorBoxWatch.h"

#include <QApplication>
#include <QMessageBox>

namespace velmora::test {

ErrorBoxWatch::ErrorBoxWatch()
{
    QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
    timer_.start(5);
}

void ErrorBoxWatch::look()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box && box->isVisible()) {
            boxes_.push_back({box->windowTitle(), box->text(), box->detailedText(), box->textFormat()});
            box->done(QMessageBox::Ok);
        }
    }
}

} // namespace velmora::test
