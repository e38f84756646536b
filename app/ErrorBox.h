#pragma once

#include <QString>

namespace velmora {

// The executable's file name up to its first point: the caption of every error box.
QString applicationTitle();

// The message as the error box shows it: a full stop is added when the last character
// sorts after the full stop (a letter or a digit, for example).
QString errorBoxText(const QString& message);

// Shows the message in a modal error box over the active window, and waits for the user;
// `details`, when there are any, under the box's details button.
void showErrorBox(const QString& message, const QString& details = {});

} // namespace velmora
