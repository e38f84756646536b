#pragma once

#include <QString>
#include <stdexcept>
#include <utility>

namespace velmora {

// Every failure the program reports to its user travels as one of these; the message is
// the whole text the user sees (the event loop's handler adds only the final full stop).
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    // `details`: what the user may want to read beyond the message (another program's
    // output), shown apart from it.
    Error(const QString& message, const QString& details)
        : std::runtime_error(message.toStdString()), message_(message), details_(details)
    {
    }
    const QString& message() const noexcept { return message_; }
    const QString& details() const noexcept { return details_; }

private:
    QString message_;
    QString details_;
};

// A text from an export or a box as a message quotes it: whole when it is no longer than
// twice the widest catalog column, else its start and its length, so that an error box
// stays readable whatever an export held.
inline QString excerpt(const QString& text)
{
    constexpr qsizetype shown = 254;
    if (text.size() <= shown)
        return text;
    return text.left(shown) + QStringLiteral("\u2026 (%1 characters)").arg(text.size());
}

// A failure the catalog engine reported, carrying the engine's own message.
class CatalogError : public Error {
public:
    using Error::Error;
};

// A row of an import that was sent to the engine with others could not be stored: the
// message names the row already, and says what became of the rows before it.
class RowFailure : public CatalogError {
public:
    using CatalogError::CatalogError;
};

// A failure to open, read or close a file.
class FileError : public Error {
public:
    using Error::Error;
};

// Runs `work`; when it fails, runs `afterFailure` (which raises nothing and returns what
// the failure's message must add, empty for nothing) and raises the failure again, as a
// CatalogError with that addition when there is one.
template <class Work, class AfterFailure>
void addingToFailure(Work&& work, AfterFailure&& afterFailure)
{
    try {
        std::forward<Work>(work)();
    } catch (const Error& e) {
        const QString addition = afterFailure();
        if (addition.isEmpty())
            throw;
        throw CatalogError(e.message() + addition);
    } catch (...) {
        afterFailure();
        throw;
    }
}

} // namespace velmora
