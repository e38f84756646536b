#pragma once

#include "tools/Commands.h"

#include <QString>
#include <functional>
#include <map>

class QCoreApplication;

namespace velmora::cli {

using Command = std::function<int(Context&, const QStringList&)>;

// Where the command word stands in a command line: after "--alias NAME" when given.
int commandWordAt(int argc, char** argv);

// Reads the application's command line (--help, --version, --alias NAME, COMMAND ARGS),
// runs the command `commands` names and returns the program's exit code: every failure
// printed on standard error, 2 for a command line that does not say what to do.
int runCommandLine(const QCoreApplication& app, const std::map<QString, Command>& commands);

} // namespace velmora::cli
