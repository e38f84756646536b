#pragma once

#include <QString>
#include <string_view>

namespace velmora {

// Text of an export, 8-bit Windows-1252, as the catalog stores it.
QString ansiToText(std::string_view bytes);

} // namespace velmora
