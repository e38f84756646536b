#pragma once

#include <QString>

class QProcess;
#include <QStringList>

namespace velmora::test {

// One run of the command-line tool with its alias file in `configHome`.
struct ToolRun {
    int exitCode = -1;
    QStringList lines;  // standard output, one entry per line
    QString errors;     // standard error
};

// Runs in `workingDirectory` when one is given, else in the test's own.
ToolRun runTool(const QString& program, const QString& configHome, const QStringList& args,
                const QString& workingDirectory = {});

// Starts the tool in `tool` with its alias file in `configHome`, for a run alongside others.
void startTool(QProcess& tool, const QString& program, const QString& configHome, const QStringList& args,
               const QString& workingDirectory = {});

} // namespace velmora::test
