#pragma once

#include <QString>

namespace velmora {

// Opens a datasheet with the application the desktop associates with it: an http or
// https address in the browser, anything else as a local file. An empty value does
// nothing; a file that cannot be reached, or a desktop that cannot open it, is an Error.
void openDocument(const QString& pathOrAddress);

} // namespace velmora
