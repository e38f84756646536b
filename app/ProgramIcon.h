#pragma once

#include <QIcon>
#include <QImage>

namespace velmora {

// The program's picture at one of its sizes (16, 32 or 48 pixels square): a footprint's
// pads under a magnifying glass.
QImage programIconImage(int pixels);

// The window's and the application's icon, with its three sizes.
QIcon programIcon();

inline constexpr int programIconSizes[] = {16, 32, 48};

} // namespace velmora
