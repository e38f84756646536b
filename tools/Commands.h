#pragma once

#include <QStringList>
#include <QTextStream>

namespace velmora {

class Catalog;
struct ImportSummary;
struct PatternDrawing;

namespace cli {

// Thrown for a command line that does not say what to do; main prints the usage.
struct UsageError {
    QString message;
};

struct Context {
    QString alias;
    QTextStream& out;
    QTextStream& err;
};

// Each command takes its own arguments (after the command word) and returns the exit code.
// "stored 4 patterns for library PATH (UID 1): 1 added, 1 removed, 1 changed, 2 unchanged".
QString storedLine(const ImportSummary& summary, const char* rows, const QString& libraryPath);
// Prints the stored line, and the import's warning, if any, on standard error.
void reportImport(Context& context, const ImportSummary& summary, const char* rows, const QString& libraryPath);

int init(Context& context, const QStringList& args);
int importPatterns(Context& context, const QStringList& args);
int importComponents(Context& context, const QStringList& args);
int importDirectory(Context& context, const QStringList& args);
int searchComponents(Context& context, const QStringList& args);
int searchPatterns(Context& context, const QStringList& args);
int libraries(Context& context, const QStringList& args);
// Exits 0 when the catalog is sound, foundSomething when it lists findings.
inline constexpr int foundSomething = 3;
int check(Context& context, const QStringList& args);
int forgetLibrary(Context& context, const QStringList& args);
int pads(Context& context, const QStringList& args);
// Needs a QGuiApplication: it runs in velmora-catalog-draw, which makes one.
int drawPattern(Context& context, const QStringList& args);
inline constexpr char drawPatternCommand[] = "draw-pattern";

// The stored pads of the one pattern UID left in `args`, for the commands that show them.
// A usage error when `args` is not one UID; an Error naming the pattern when the catalog
// holds no such pattern, a placeholder, or one imported before pads were kept.
PatternDrawing storedPadsOf(Context& context, const QStringList& args, const char* command, const char* usage);

// Takes "--kind patterns|components" out of a command's arguments; empty when it is not there.
QString takeKind(QStringList& args, const char* usage);

} // namespace cli
} // namespace velmora
