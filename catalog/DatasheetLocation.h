#pragma once

#include <QString>
#include <QUrl>

namespace velmora {

// Whether a datasheet value names no datasheet at all: empty, blank, or "~", which
// libraries commonly hold as a placeholder for none.
bool namesNoDatasheet(const QString& value);

// Whether a datasheet value is a web address rather than a local file: http or https
// with a host, or an address starting with "www." as a browser takes one.
bool isWebAddress(const QString& value);

// The address a web datasheet opens: "www." ones as http, as a browser's address bar
// takes them. Invalid for a value that is no web address.
QUrl webAddress(const QString& value);

// The local file a datasheet value names: a file: URL's file, an absolute path as it
// stands, a relative one beside the component's library file. Empty for a web address,
// a value that names none, or a file: URL of another host.
QString datasheetFile(const QString& value, const QString& libraryFile);
// The same, a relative path taken from `folder`.
QString datasheetFileIn(const QString& value, const QString& folder);

} // namespace velmora
