/*
 * Turns the program's arguments into one command call and its outcome into an exit code.
 * runCommandLine answers a leading --help or --version itself, takes an optional leading --alias
 * NAME, and looks the next word up in the map its caller hands in. The command found gets a
 * Context with the alias and both streams, plus the arguments left after its own word. Usage
 * mistakes end as 2 and catalog errors as 1, with the message on standard error; otherwise the
 * command's own return value passes through. commandWordAt finds the command word in the raw argv
 * by the same rule for --alias.
 */
#include "tools/CommandDispatch.h"

#include "catalog/AliasSettings.h"
#include "catalog/Catalog.h"
#include "catalog/CatalogError.h"
#include "catalog/DriverNoise.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstring>

namespace velmora::cli {

namespace {

const char usage[] = R"(velmora-catalog: the catalog of Velmora part libraries, from the command line

usage: velmora-catalog [--alias NAME] COMMAND [ARGUMENTS]

  --alias NAME        the catalog alias of catalog-aliases.ini (default: Velmora; without
                      an alias file, Velmora is the embedded SQLite catalog)

commands:
  init                            create the catalog tables the alias's database lacks, in
                                  one transaction (all of them on an empty PostgreSQL
                                  database or a new SQLite file); a catalog an earlier
                                  version made gains the indexes it lacks
  import-patterns EXPORT LIBRARY  import a pattern library's ASCII export; prints how many
                                  patterns were stored for which library
  import-components EXPORT LIBRARY
                                  import a component library's ASCII export; prints how
                                  many components were stored for which library
  import-dir [--changed-only] [--keep-going] patterns|components LIBRARY_DIR [EXPORT_DIR]
                                  import every *.lib (or *.eli) file of LIBRARY_DIR whose
                                  export NAME.asc lies in EXPORT_DIR (default: LIBRARY_DIR),
                                  in name order; one line per library. --changed-only
                                  passes over a library whose export is, by size, time and
                                  content, the one its last complete import read.
                                  --keep-going goes on after a library that fails and ends
                                  with the list of those that failed (exit 1)
  search-patterns [--pads N] [--type smd|th] [--min-pitch X] [--name TEXT] [--order KEY]
                  [--format tsv|csv|json] [--help]
                                  list the patterns the pattern page would show for these
                                  filters (--order: hash, name, pads, pitch, type or uid,
                                  the default, or their numbers 0 to 5); a header, one
                                  tab-separated line per pattern (pitch with three
                                  decimals, whole in json), then count<TAB>N; --help
                                  prints the command's options
  search-components [--type smd|th] [--min-pitch X] [--name1 TEXT] [--name2 TEXT]
                    [--library UID|FILE] [--pattern NAME|UID] [--order KEY]
                    [--format tsv|csv|json] [--help]
                                  list the components the component page would show for
                                  these filters (--min-pitch: inches from 0 to 999.999;
                                  --library: only that library, by its UID or its library
                                  file's path as the catalog holds it; --pattern: only
                                  the components naming that pattern; --order: hash,
                                  name or uid, the default, or 0 to 2); a header,
                                  one tab-separated line per component with its pattern
                                  name, manufacturer and datasheet, then count<TAB>N;
                                  --help prints the command's options
  libraries [--kind patterns|components] [--format tsv|csv|json]
                                  one line per library: kind, UID (what --library takes),
                                  library file, name, hint, rows held, its last import
                                  (start, end, outcome: complete, failed, running or
                                  incomplete, and added, removed, changed, unchanged)
                                  and export path
  check [--format tsv|csv|json]
                                  one line per finding a librarian must repair: kind,
                                  library file, pattern or component name, detail. Kinds:
                                  incomplete-import, failed-import, reader-warning,
                                  missing-library-file, missing-export, duplicate-pattern,
                                  conflicting-pattern, missing-pattern, missing-datasheet,
                                  web-datasheet (a www. address without http://),
                                  pitch-mismatch (the nearest two pads in one line lie
                                  more than 2 % from the pitch or a multiple of it),
                                  no-pads (a library pattern without a pad line).
                                  Exit code 0 when nothing is found, 3 when something is,
                                  1 on an error
  pads PATTERN-UID [--format tsv|csv|json]
                                  one line per pad of the pattern: Number, X, Y, Shape,
                                  Width, Height in millimetres as the export gives them (a
                                  round pad's height is its width)
  draw-pattern PATTERN-UID --svg FILE
                                  write the pattern's pads as the window's preview draws
                                  them into an SVG file at one to one (millimetres):
                                  shapes, holes, pad 1 marked, numbers, scale bar, size
  forget-library --kind patterns|components LIBRARY
                                  remove a library (its UID, or its file name as stored)
                                  with its rows and import record; components that named
                                  its patterns name them again as a component import would:
                                  another library's pattern of that name, or a placeholder
  --help                          show this text
  --version                       show the program's version

Every command that prints rows takes --format tsv|csv|json: tsv (the default) writes a
tab, newline, carriage return and backslash inside a value as \t, \n, \r, \\; csv
follows RFC 4180 (no count line); json prints {"columns": [...], "rows": [...], "count": N}.

exit codes:
  0  the command did what it says
  1  the catalog or a file failed the command; the message goes to standard error
  2  the command line does not say what to do; the message goes to standard error
  3  check found something to repair
)";

} // namespace

// Index into argv, where 0 is the program: in "velmora-catalog --alias Shop init" the command is
// at 3, in "velmora-catalog init" at 1. The result is not checked against argc: with no command
// given it equals or exceeds argc, so a caller compares the two before reading argv there. It has
// to change together with the --alias step in runCommandLine.
int commandWordAt(int argc, char** argv)
{
    return argc > 1 && std::strcmp(argv[1], "--alias") == 0 ? 3 : 1;
}

int runCommandLine(const QCoreApplication& app, const std::map<QString, Command>& commands)
{
    quietDriverNoise();
    // Both streams buffer, and write out what they still hold when they are destroyed on return.
    // Text in one can therefore reach the terminal later than text written afterwards to the
    // other, unless it is flushed.
    QTextStream out(stdout);
    QTextStream err(stderr);

    QStringList args = app.arguments().mid(1);
    QString alias = QLatin1String(defaultAlias);
    // Looks at the first argument only; a --help after the command word stays in args for that
    // command. Running with no arguments prints the same text to standard output but returns 2,
    // since nothing was asked for.
    if (args.isEmpty() || args.front() == QLatin1String("--help") || args.front() == QLatin1String("-h")) {
        out << usage;
        return args.isEmpty() ? 2 : 0;
    }
    if (args.front() == QLatin1String("--version")) {
        // The version is joined to the text as adjacent string literals, so VELMORA_VERSION has to
        // be a quoted literal.
        out << "velmora-catalog " VELMORA_VERSION "\n";
        return 0;
    }
    if (args.front() == QLatin1String("--alias")) {
        // Keeps at(1) within the list when --alias is the last word. From "--alias Shop init" the
        // alias becomes "Shop" and args shrinks to "init".
        if (args.size() < 2) {
            err << "velmora-catalog: --alias needs a name\n";
            return 2;
        }
        alias = args.at(1);
        args = args.mid(2);
    }
    // Reached only after --alias NAME with nothing behind it, as an empty command line has
    // returned above.
    if (args.isEmpty()) {
        err << "velmora-catalog: no command given; see --help\n";
        return 2;
    }

    // Takes the word out of args, so a command sees only its own arguments. The lookup is an
    // exact, case-sensitive match.
    const QString name = args.takeFirst();
    const auto command = commands.find(name);
    if (command == commands.end()) {
        err << "velmora-catalog: unknown command \"" << name << "\"; see --help\n";
        return 2;
    }

    // A catalog of an earlier version may take seconds to open; say why on standard error,
    // which the commands' output does not share.
    Catalog::setUpgradeNotice([&err](const QString& step) {
        err << "velmora-catalog: " << step << "...\n";
        // Without the flush the notice would sit in the buffer during the slow step it announces.
        err.flush();
    });
    Context context{alias, out, err};
    try {
        // The command's value becomes the exit code unchanged, which is how check can return 3.
        // Only the two exception types below are turned into codes here; anything else a command
        // throws goes on to the caller.
        return command->second(context, args);
    } catch (const UsageError& e) {
        // Every message names the program first, as the commands' own failures do.
        if (!e.message.startsWith(QLatin1String("velmora-catalog")))
            err << "velmora-catalog: ";
        err << e.message << '\n';
        return 2;
    } catch (const Error& e) {
        // The prefix is added without a test here, so an Error's message should not carry the
        // program's name itself.
        err << "velmora-catalog: " << e.message() << '\n';
        return 1;
    }
}

} // namespace velmora::cli
