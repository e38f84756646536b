/*
 * Decides from the arguments alone whether the program ends at once or goes on to open its window.
 * The parser is told of Qt's own options merely so that it accepts them; their values are not used
 * here. Errors are settled before help and version, so a wrong option beside --help still gives 2.
 */
#include "app/CommandLine.h"

#include <QCommandLineParser>

namespace velmora {

namespace {

// The options QGuiApplication and QApplication take themselves, with a value or without.
const char* const qtValueOptions[] = {"platform", "platformpluginpath", "platformtheme", "plugin", "qmljsdebugger",
                                      "qwindowgeometry", "qwindowicon", "qwindowtitle", "session", "display",
                                      "geometry", "style", "stylesheet"};
const char* const qtFlagOptions[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

} // namespace

QString windowUsage()
{
    return QStringLiteral(
        "Usage: velmora [--help | --version]\n"
        "A desktop catalogue of the patterns and components of Velmora part libraries: five pages\n"
        "(read ASCII patterns, search patterns, read ASCII components, search components, check\n"
        "catalog) over the catalog of the alias \"Velmora\".\n"
        "\n"
        "  -h, --help   print this help and end\n"
        "  --version    print the program's name and version and end\n"
        "\n"
        "Qt's own options (-platform NAME, -style NAME, -reverse, ...) are taken as well.\n"
        "The command-line tool velmora-catalog imports and searches without a window;\n"
        "see velmora(1) and velmora-catalog(1).\n");
}

std::optional<int> answerCommandLine(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    QCommandLineParser parser;
    // "-platform offscreen" is one long option, as Qt itself reads it.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    parser.addOption(help);
    parser.addOption(version);
    // Declaring that these take a value makes the parser consume the "offscreen" of "-platform
    // offscreen", which would otherwise count as an argument and be refused.
    for (const char* name : qtValueOptions)
        parser.addOption(QCommandLineOption(QLatin1String(name), QString(), QStringLiteral("value")));
    for (const char* name : qtFlagOptions)
        parser.addOption(QCommandLineOption(QLatin1String(name)));

    // The list must begin with the program's name, which the parser skips. parse() only reports a
    // failure, where process() would print and end the program itself.
    if (!parser.parse(arguments)) {
        QString why = parser.errorText();
        // The message continues after a semicolon, so "Unknown option 'foo'." loses its full stop
        // first.
        if (why.endsWith(QLatin1Char('.')))
            why.chop(1);
        err << "velmora: " << why << "; see velmora --help\n";
        return 2;
    }
    if (!parser.positionalArguments().isEmpty()) {
        err << "velmora: the program takes no argument such as \"" << parser.positionalArguments().front()
            << "\"; see velmora --help\n";
        return 2;
    }
    if (parser.isSet(help)) {
        out << windowUsage();
        return 0;
    }
    if (parser.isSet(version)) {
        out << "velmora " << VELMORA_VERSION << '\n';
        return 0;
    }
    return std::nullopt;
}

} // namespace velmora
