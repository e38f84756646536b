#pragma once

#include <QString>

class QWidget;

namespace velmora {

// Asks for a file with the program's open-file dialog: the given title, a first filter
// "<description> (*<extension>)" and "all files". It opens in the folder of `currentPath`
// (the box's text) when that names an existing folder or a path in one, else in the
// program's working folder. A typed name of a missing file is accepted. Returns the chosen
// full path, or empty text when the user cancelled.
QString runBrowseDialog(QWidget* parent, const QString& title, const QString& description, const QString& extension,
                        const QString& currentPath);

// The folder a browse dialog opens in for a box that holds `path`: the path itself when it
// names an existing folder, else its folder when that exists; empty text for neither.
QString browseFolder(const QString& path);

} // namespace velmora
