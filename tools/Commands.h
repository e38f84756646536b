#pragma once

#include <QStringList>
#include <QTextStream>

namespace velmora {

class Catalog;

namespace cli {

// Thrown for a command line that does not say what to do; main prints the usage.
struct UsageError {
    QString message;
};

struct Context {
    QString alias;
    QTextStream& out;
};

// Each command takes its own arguments (after the command word) and returns the exit code.
int init(Context& context, const QStringList& args);
int importPatterns(Context& context, const QStringList& args);
int importComponents(Context& context, const QStringList& args);
int importDirectory(Context& context, const QStringList& args);
int searchComponents(Context& context, const QStringList& args);
int searchPatterns(Context& context, const QStringList& args);

} // namespace cli
} // namespace velmora
