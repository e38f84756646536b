#pragma once

#include <QString>
#include <QWidget>
#include <stdexcept>
#include <string>

namespace velmora::test {

// A control of the window by its object name; a missing one fails the test loudly.
template <class T = QWidget>
T* findControl(const QWidget& window, const char* name)
{
    if (T* found = window.findChild<T*>(QLatin1String(name)))
        return found;
    throw std::runtime_error(std::string("the window has no control ") + name);
}

} // namespace velmora::test
