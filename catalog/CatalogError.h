#pragma once

#include <QString>
#include <stdexcept>

namespace velmora {

// Every failure the program reports to its user travels as one of these; the message is
// the whole text the user sees (the event loop's handler adds only the final full stop).
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const noexcept { return message_; }

private:
    QString message_;
};

// A failure the catalog engine reported, carrying the engine's own message.
class CatalogError : public Error {
public:
    using Error::Error;
};

// A failure to open, read or close a file.
class FileError : public Error {
public:
    using Error::Error;
};

} // namespace velmora
