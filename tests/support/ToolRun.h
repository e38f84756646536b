#pragma once

#include <QString>
#include <QStringList>

namespace velmora::test {

// One run of the command-line tool with its alias file in `configHome`.
struct ToolRun {
    int exitCode = -1;
    QStringList lines;  // standard output, one entry per line
    QString errors;     // standard error
};

ToolRun runTool(const QString& program, const QString& configHome, const QStringList& args);

} // namespace velmora::test
