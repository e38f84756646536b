#pragma once

#include <QString>

class QLineEdit;

namespace velmora {

// Writes a text into a path box. Only a different text changes the box, and only a change
// fires its change handler. A text longer than the box's typing limit stays whole.
void writePathBox(QLineEdit* box, const QString& text);

// Limits what the user may type into a path box to `width` characters (0: no limit).
// A longer text the program wrote stays whole and may still be shortened by hand.
void limitTyping(QLineEdit* box, int width);

} // namespace velmora
