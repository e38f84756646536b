#pragma once

#include <QString>

class QWidget;

namespace velmora {

// Asks for a file with the program's open-file dialog: the given title, a first filter
// "<description> (*<extension>)" and "all files". A typed name of a missing file is
// accepted. Returns the chosen full path, or empty text when the user cancelled.
QString runBrowseDialog(QWidget* parent, const QString& title, const QString& description, const QString& extension);

} // namespace velmora
