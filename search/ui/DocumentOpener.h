#pragma once

#include <QObject>
#include <QString>

namespace velmora {

// Opens datasheets with the application the desktop associates with them, through the
// desktop's opener xdg-open: an http or https address in the browser, anything else as a
// local file. Only documents are opened: a launcher or a program named as a datasheet is
// refused, since whether the desktop would run it depends on the desktop.
class DocumentOpener : public QObject {
    Q_OBJECT
public:
    explicit DocumentOpener(QObject* parent = nullptr);

    // `pathOrAddress` as the catalog stores it; a relative path is taken from `folder`,
    // the folder of the library file that names the datasheet. An empty value does
    // nothing. What can be told at once (a file that cannot be reached or is no document,
    // an opener that cannot start) is an Error; an opener that fails later is failed().
    void open(const QString& pathOrAddress, const QString& folder);

signals:
    // The opener ended without opening the document: when the desktop has no application
    // for it, for example. xdg-open can run until the application ends, so this comes
    // from the event loop, never from open().
    // `details`: what the opener said, for the box's details.
    void failed(const QString& message, const QString& details);
};

} // namespace velmora
