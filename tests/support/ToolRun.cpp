/*
 * Launches a program with a chosen XDG_CONFIG_HOME and, in runTool, waits for it and gathers its
 * output and exit code. runTool goes through startTool, so both launch alike; startTool returns
 * without waiting, and its caller keeps the QProcess alive.
 */
#include "tests/support/ToolRun.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace velmora::test {

void startTool(QProcess& tool, const QString& program, const QString& configHome, const QStringList& args,
               const QString& workingDirectory)
{
    if (!workingDirectory.isEmpty())
        tool.setWorkingDirectory(workingDirectory);
    // Starts from the whole inherited environment, because setProcessEnvironment replaces it
    // rather than adding to it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    tool.setProcessEnvironment(env);
    tool.start(program, args);
}

ToolRun runTool(const QString& program, const QString& configHome, const QStringList& args,
                const QString& workingDirectory)
{
    QProcess tool;
    startTool(tool, program, configHome, args, workingDirectory);
    ToolRun run;
    // Only a hung tool takes this long: under the sanitizers a search that prints 30,000 rows
    // beside a running import took 50 s.
    if (!tool.waitForFinished(300000)) {
        run.errors = QStringLiteral("the tool did not end: ") + tool.errorString();
        return run;
    }
    // Output "a\nb\n" splits into "a", "b" and "", whose empty tail is dropped; no output gives no
    // lines.
    run.lines = QString::fromUtf8(tool.readAllStandardOutput()).split(QLatin1Char('\n'));
    if (!run.lines.isEmpty() && run.lines.back().isEmpty())
        run.lines.removeLast();
    run.errors = QString::fromUtf8(tool.readAllStandardError());
    run.exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    return run;
}

} // namespace velmora::test
