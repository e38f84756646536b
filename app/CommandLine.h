#pragma once

#include <QStringList>
#include <QTextStream>
#include <optional>

namespace velmora {

// What the window's command line asks, looked at before the application object exists, so
// that --help, --version and a wrong option need no display, no guard and no catalog.
// Qt's own options (-platform NAME, -style NAME, -reverse, …) pass to the application.
// Returns the exit code when the program ends here: 0 after --help or --version (printed
// to `out`), 2 for an option it does not know or an argument (told on `err`). None: start.
std::optional<int> answerCommandLine(const QStringList& arguments, QTextStream& out, QTextStream& err);

// The usage text --help prints.
QString windowUsage();

} // namespace velmora
