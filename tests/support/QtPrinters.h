#pragma once

#include <QString>
#include <ostream>

// Lets GoogleTest print Qt strings as text in its failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
