/*
 * Wraps Qt's event delivery in a try block, so that a handler's exception becomes a message here
 * instead of unwinding into Qt's event loop.
 */
#include "app/VelmoraApplication.h"

#include "app/ErrorBox.h"
#include "catalog/CatalogError.h"

#include <exception>

namespace velmora {

VelmoraApplication::VelmoraApplication(int& argc, char** argv) : QApplication(argc, argv)
{
}

bool VelmoraApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const Error& e) {
        showErrorBox(e.message(), e.details());
    } catch (const std::exception& e) {
        showErrorBox(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        showErrorBox(tr("An error of an unknown kind ended the last command"));
    }
    // After an exception the event counts as not handled.
    return false;
}

} // namespace velmora
