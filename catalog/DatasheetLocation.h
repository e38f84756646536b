#pragma once

#include <QString>

namespace velmora {

// Whether a datasheet value is a web address (http or https with a host) rather than a
// local file, as the component page tells them apart when it opens one.
bool isWebAddress(const QString& value);

// The local file a datasheet value names: an absolute path as it stands, a relative one
// beside the component's library file. Empty for a web address or an empty value.
QString datasheetFile(const QString& value, const QString& libraryFile);

} // namespace velmora
