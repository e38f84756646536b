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

// A caption as the user reads it: an "&" marks the next letter as its Alt key and is not
// shown; "&&" shows one "&".
inline QString visibleCaption(const QString& caption)
{
    QString shown;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == QLatin1Char('&') && ++i == caption.size())
            break;
        shown += caption.at(i);
    }
    return shown;
}

} // namespace velmora::test
