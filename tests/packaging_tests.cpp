// Tests of what the Debian package installs beside the programs: the tool's manual page and
// its bash completion, both held to `velmora-catalog --help`; the desktop entry and the
// AppStream metainfo, through the desktop's own validators; the scalable icon; both
// programs' --version; and the package that CPack builds.
#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

// The four VELMORA_ macros must be defined by the build as string literals. The first two name the
// built programs that the tests start, the third the source tree whose files they read, and the
// last the version those programs must report.
const QString toolPath = QStringLiteral(VELMORA_TOOL);
const QString programPath = QStringLiteral(VELMORA_PROGRAM);
const QString sourceDir = QStringLiteral(VELMORA_SOURCE_DIR);
const QString version = QStringLiteral(VELMORA_VERSION);

// What a child process left behind. When it did not start, crashed or ran out of time, exitCode
// stays negative and err holds the reason, so a test that prints err on failure shows why.
struct Outcome {
    // A process that ends normally on Linux returns 0 to 255, so -1 cannot be mistaken for a real
    // exit code.
    int exitCode = -1;
    QString out;
    QString err;
};

// Starts a program and blocks until it ends, then hands back both streams as text. It reports no
// failure to the test itself, so each caller has to check exitCode. An empty folder means the
// child inherits the test's own working directory.
Outcome run(const QString& program, const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
        const QString& folder = {})
{
    QProcess process;
    // The environment and the working directory only take effect if they are set before start().
    process.setProcessEnvironment(env);
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, args);
    // waitForFinished() is false both for a program that could not be started and for one still
    // running after 120000 ms, which is two minutes. A crash does count as finished, hence the
    // separate look at exitStatus(). A child still running is killed when process goes out of
    // scope.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return {-1, {}, program + QStringLiteral(" did not end by itself: ") + process.errorString()};
    // QProcess keeps collecting both streams while it waits, so a child with much output does not
    // block on a full pipe, and everything can be read here at once.
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// Reads a whole UTF-8 file. A file that cannot be opened throws, which GoogleTest reports as a
// failure of the running test, so a missing page cannot pass for an empty one.
QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::runtime_error("cannot read " + path.toStdString());
    return QString::fromUtf8(file.readAll());
}

// Trims the ends and turns each run of whitespace into one blank. Synopses of the help and entries
// of the manual both pass through this, so a synopsis wrapped over two lines equals the same one
// written on a single line.
QString simplified(const QString& text) { return text.simplified(); }

// Gives up order and duplicates, to compare with the set that candidates() returns.
std::set<QString> setOf(const QStringList& list) { return {list.begin(), list.end()}; }

// "smd|th" is a choice of words to type; "UID|FILE" names two kinds of value.
bool isChoiceOfWords(const QString& value)
{
    // At least one bar is required, and each part may hold only lower-case letters, digits and
    // hyphens. So "tsv|csv|json" matches, while "smd" fails for want of a bar and "UID|FILE" fails
    // for its capitals.
    static const QRegularExpression words(QStringLiteral("^[a-z0-9][a-z0-9-]*(\\|[a-z0-9][a-z0-9-]*)+$"));
    return words.match(value).hasMatch();
}

// One command or option of the help, as its synopsis writes it.
struct Synopsis {
    QString text;  // "search-patterns [--pads N] ...", whitespace made single
    // The first word: the command's name, or for a global option such as "--alias NAME" just
    // "--alias".
    QString name() const { return text.section(QLatin1Char(' '), 0, 0); }

    // "--pads" -> "N"; a flag -> "". Options in brackets are "[--name VALUE]" or "[--flag]";
    // an option outside brackets takes the word after it.
    std::map<QString, QString> options() const
    {
        std::map<QString, QString> found;
        const QStringList words = words_();
        // Word 0 is the command's own name, so the options start at word 1.
        for (qsizetype i = 1; i < words.size(); ++i) {
            const QString& w = words.at(i);
            if (w.startsWith(QLatin1String("[--"))) {
                // Cuts off the two brackets: "[--pads N]" becomes "--pads N", stored as "--pads"
                // with the value "N". "[--help]" has no second part and is stored with an empty
                // value.
                const QString inside = w.mid(1, w.size() - 2);
                found[inside.section(QLatin1Char(' '), 0, 0)] = inside.section(QLatin1Char(' '), 1);
            } else if (w.startsWith(QLatin1String("--"))) {
                found[w] = i + 1 < words.size() ? words.at(i + 1) : QString();
                // Steps over the value just taken, so that it is not looked at as a word of its
                // own.
                ++i;
            }
        }
        return found;
    }
    // The arguments that are not options, in order, brackets removed.
    QStringList arguments() const
    {
        // Has to skip the same words that options() takes, or an option's value would turn up as
        // an argument. For "copy [--kind K] --out FILE [NAME] SOURCE" the bracketed option is
        // passed over, "--out" takes "FILE" with it, and the result is NAME, SOURCE.
        QStringList found;
        const QStringList words = words_();
        for (qsizetype i = 1; i < words.size(); ++i) {
            QString w = words.at(i);
            if (w.startsWith(QLatin1String("--"))) {
                ++i;
                continue;
            }
            if (w.startsWith(QLatin1String("[--")))
                continue;
            // An optional argument loses its brackets, so "[NAME]" is listed as "NAME". Bracketed
            // options were sorted out above, which is why the order of these checks matters.
            if (w.startsWith(QLatin1Char('[')))
                w = w.mid(1, w.size() - 2);
            found << w;
        }
        return found;
    }

private:
    // Words, a bracketed group being one word.
    QStringList words_() const
    {
        QStringList words;
        // The bracketed alternative has to come first: it keeps "[--pads N]" whole, where the
        // plain-word alternative alone would split it at the blank. A group ends at the first
        // closing bracket, so a synopsis must not nest them.
        static const QRegularExpression word(QStringLiteral(R"re(\[[^\]]*\]|\S+)re"));
        for (auto it = word.globalMatch(text); it.hasNext();)
            words << it.next().captured();
        return words;
    }
};

// What `velmora-catalog --help` lists: entries begin two spaces in; a synopsis runs to a
// gap of two blanks or to the line's end, and goes on in lines indented less than the
// descriptions of its section.
struct Help {
    // Kept in the order of the help, because the manual's lists are compared with these two as
    // sequences.
    std::vector<Synopsis> globalOptions;  // --alias NAME, --help, ...
    std::vector<Synopsis> commands;
    std::set<QString> exitCodes;

    // Sorts the indented lines into three parts by the last heading seen, then lets entries()
    // rebuild the synopses of each part. Lines that are neither a known heading nor indented by
    // two blanks are dropped, such as a usage line or an empty one.
    static Help read(const QString& text)
    {
        enum class Part { Options, Commands, ExitCodes };
        std::map<Part, QStringList> parts;
        // Lines ahead of the first heading count as options, so the global options need no heading
        // of their own.
        Part part = Part::Options;
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            if (line == QLatin1String("commands:"))
                part = Part::Commands;
            else if (line == QLatin1String("exit codes:"))
                part = Part::ExitCodes;
            else if (line.startsWith(QLatin1String("  ")))
                parts[part] << line;
        }
        Help help;
        // The parts are read one by one because the column of the descriptions is worked out from
        // the lines passed in, and it may differ between sections.
        for (auto& [which, partLines] : parts) {
            for (const Synopsis& entry : entries(partLines)) {
                // For exit codes only the first word counts. Elsewhere the leading "--" decides
                // between option and command, not the section in which the entry stood.
                if (which == Part::ExitCodes)
                    help.exitCodes.insert(entry.name());
                else if (entry.text.startsWith(QLatin1String("--")))
                    help.globalOptions.push_back(entry);
                else
                    help.commands.push_back(entry);
            }
        }
        return help;
    }

private:
    // Counts leading blanks by removing them from a copy and comparing lengths: four blanks and
    // one letter give 5 - 1 = 4. Tabs are not counted.
    static int indent(const QString& line) { return int(line.size() - QString(line).remove(QRegularExpression(QStringLiteral("^ +"))).size()); }

    // Works in two passes: the first finds the column where descriptions start, the second
    // collects the synopses and uses that column to tell a continued synopsis from a description.
    static std::vector<Synopsis> entries(const QStringList& lines)
    {
        // The descriptions' column: the one most lines begin at.
        std::map<int, int> columns;
        // Lines at indent 2 start entries and say nothing about the descriptions, so only deeper
        // lines are counted.
        for (const QString& line : lines)
            if (indent(line) > 2)
                ++columns[indent(line)];
        int descriptions = 1000;
        int most = 0;
        // The map runs from left to right and a later column must have strictly more lines, so on
        // a tie the leftmost column wins.
        for (const auto& [column, count] : columns)
            if (count > most) {
                most = count;
                descriptions = column;
            }

        std::vector<Synopsis> found;
        bool open = false;  // the last entry's synopsis may go on
        for (const QString& line : lines) {
            const int at = indent(line);
            const QString rest = line.mid(at);
            // Searched after the indent is removed, since the indent itself holds two blanks.
            // "--alias NAME  catalog to use" is cut at the gap and leaves "--alias NAME"; a line
            // without a gap is synopsis to its end.
            const qsizetype gap = rest.indexOf(QLatin1String("  "));
            const QString head = gap < 0 ? rest : rest.left(gap);
            if (at == 2) {
                found.push_back({simplified(head)});
                // A gap means the description has begun and the synopsis is complete. Only a line
                // that is all synopsis can go on in the next one.
                open = gap < 0;
            } else if (open && at < descriptions && !found.empty()) {
                // With descriptions at column 24, the line "  find [--pads N]" followed by "
                // [--name TEXT]  finds parts" is joined to "find [--pads N] [--name TEXT]". The
                // gap in the second line then closes the entry.
                found.back().text = simplified(found.back().text + QLatin1Char(' ') + head);
                open = gap < 0;
            } else {
                // Once a description line has passed, later lines of the same entry are ignored
                // however they are indented, until the next line at indent 2.
                open = false;
            }
        }
        return found;
    }
};

// The entries of a manual page's sections: the first line after each .TP, as plain text;
// an entry between .RS and .RE belongs to the entry above it.
struct Manual {
    struct Entry {
        QString text;
        // For a command, these are the options described below it.
        std::vector<QString> inner;
    };
    // Keyed by the section's heading in plain text without quotes, such as "EXIT STATUS".
    std::map<QString, std::vector<Entry>> sections;
    // The lines of each section, tags of entries included, for tests that look for a phrase rather
    // than an entry. Macros that plain() does not know stay in it as written.
    std::map<QString, QString> sectionText;

    // Turns one line of roff source into the text a reader would see. The font macro is taken
    // apart first, because its quoting and joining work on raw arguments; the escapes inside them
    // are replaced afterwards.
    static QString plain(QString line)
    {
        static const QRegularExpression macro(QStringLiteral(R"re(^\.(B|I|BI|IB|BR|RB|IR|RI)\s+(.*)$)re"));
        // The line .BI "--alias " NAME splits into "--alias " and "NAME", which are joined without
        // a blank to "--alias NAME". With .B the arguments are joined by a blank.
        if (const auto m = macro.match(line); m.hasMatch()) {
            // Alternating fonts join their arguments; .B and .I keep the blanks.
            const bool alternating = m.captured(1).size() == 2;
            QStringList args;
            static const QRegularExpression arg(QStringLiteral(R"re("([^"]*)"|(\S+))re"));
            for (auto it = arg.globalMatch(m.captured(2)); it.hasNext();) {
                const auto a = it.next();
                // The group for quoted text is null when the argument had no quotes, and then the
                // bare word of the second group is used.
                args << (a.captured(1).isNull() ? a.captured(2) : a.captured(1));
            }
            line = args.join(alternating ? QString() : QStringLiteral(" "));
        }
        line.replace(QRegularExpression(QStringLiteral(R"re(\\f[BIRP])re")), QString());
        line.replace(QLatin1String("\\-"), QLatin1String("-"));
        line.replace(QLatin1String("\\(bv"), QLatin1String("|"));
        line.replace(QLatin1String("\\ "), QLatin1String(" "));
        line.replace(QLatin1String("\\c"), QString());
        // This has to be the last escape replaced. The source "\e-" should read as a backslash and
        // a hyphen; if the backslash were produced earlier, the rule for "\-" above would swallow
        // it.
        line.replace(QLatin1String("\\e"), QLatin1String("\\"));
        return simplified(line);
    }

    // Goes through the page line by line with three pieces of state: the current section, the
    // depth of .RS nesting, and whether the next line is the tag of a .TP. A tag outside .RS opens
    // an entry; a nested one joins the entry above it.
    static Manual read(const QString& text)
    {
        Manual manual;
        QString section;
        int depth = 0;
        bool head = false;
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String(".SH "))) {
                section = plain(line.mid(4).remove(QLatin1Char('"')));
                // Each section starts at the outer level again, so an unclosed .RS in one section
                // does not turn the next section's entries into inner ones.
                depth = 0;
                continue;
            }
            // Comments are skipped before anything else looks at the line, so one placed between
            // .TP and its tag is not taken for the tag.
            if (line.startsWith(QLatin1String(".\\\"")))
                continue;
            manual.sectionText[section] += plain(line) + QLatin1Char('\n');
            if (line == QLatin1String(".RS"))
                ++depth;
            else if (line == QLatin1String(".RE"))
                --depth;
            else if (line == QLatin1String(".TP"))
                head = true;
            else if (head) {
                head = false;
                auto& entries = manual.sections[section];
                // In ".TP", ".B find", ".RS", ".TP", ".BI "--pads " N", ".RE" the first tag opens
                // the entry "find" and the second, at depth 1, becomes its inner "--pads N". A
                // nested tag with no entry above it opens one itself, since back() on an empty
                // vector is undefined.
                if (depth == 0 || entries.empty())
                    entries.push_back({plain(line), {}});
                else
                    entries.back().inner.push_back(plain(line));
            }
        }
        return manual;
    }

    // Lists the outer entries only. A section the page lacks gives an empty list, so a comparison
    // with the help fails and shows what was expected.
    std::vector<QString> heads(const QString& section) const
    {
        std::vector<QString> found;
        if (const auto it = sections.find(section); it != sections.end())
            for (const Entry& e : it->second)
                found.push_back(e.text);
        return found;
    }
};

// Reads the help and the manual afresh for each test. A fatal failure in SetUp() keeps the test's
// body from running on half-read data.
class ToolManual : public ::testing::Test {
protected:
    void SetUp() override
    {
        const Outcome shown = run(toolPath, {QStringLiteral("--help")});
        ASSERT_EQ(shown.exitCode, 0) << shown.err.toStdString();
        help = Help::read(shown.out);
        // Without this check, a help text that could no longer be read would make the loops over
        // the commands pass without testing anything.
        ASSERT_FALSE(help.commands.empty()) << "no command found in --help:\n" << shown.out.toStdString();
        manual = Manual::read(readText(sourceDir + QStringLiteral("/tools/velmora-catalog.1")));
    }

    Help help;
    Manual manual;
};

std::vector<QString> texts(const std::vector<Synopsis>& entries)
{
    std::vector<QString> found;
    for (const Synopsis& s : entries)
        found.push_back(s.text);
    return found;
}

TEST_F(ToolManual, ListsTheGlobalOptionsAndCommandsOfTheHelpWithTheirSynopses)
{
    // Both sides are vectors, so the order and any repeated entry count as well as the wording.
    EXPECT_EQ(manual.heads(QStringLiteral("OPTIONS")), texts(help.globalOptions));
    // A command's entry is its synopsis, word for word.
    EXPECT_EQ(manual.heads(QStringLiteral("COMMANDS")), texts(help.commands));
}

TEST_F(ToolManual, DescribesEveryOptionOfEveryCommand)
{
    for (const Synopsis& command : help.commands) {
        std::vector<QString> expected;
        // Rebuilds the form the manual uses, "--pads N". A flag has an empty value, and
        // simplified() removes the blank that would be left behind it.
        for (const auto& [option, value] : command.options())
            expected.push_back(simplified(option + QLatin1Char(' ') + value));
        std::sort(expected.begin(), expected.end());
        std::vector<QString> described;
        // The entry is found by its first word, the command's name. If no entry matches, described
        // stays empty, and the test fails for a command that has options.
        for (const Manual::Entry& entry : manual.sections[QStringLiteral("COMMANDS")])
            if (entry.text.section(QLatin1Char(' '), 0, 0) == command.name())
                described = entry.inner;
        // Both lists are sorted, so the manual may describe options in an order of its own, while
        // a missing, extra or repeated one still shows.
        std::sort(described.begin(), described.end());
        EXPECT_EQ(described, expected) << "the options of " << command.name().toStdString();
    }
}

// A command that answers --help with its own options names --help in its synopsis.
TEST_F(ToolManual, ACommandWithItsOwnHelpNamesItInItsSynopsis)
{
    for (const char* name : {"search-patterns", "search-components"}) {
        const Outcome own = run(toolPath, {QLatin1String(name), QStringLiteral("--help")});
        ASSERT_EQ(own.exitCode, 0) << name << ": " << own.err.toStdString();
        const auto command = std::find_if(help.commands.begin(), help.commands.end(),
                                          [&](const Synopsis& s) { return s.name() == QLatin1String(name); });
        // Has to be fatal, because the next line dereferences the iterator.
        ASSERT_NE(command, help.commands.end()) << name;
        EXPECT_TRUE(command->options().count(QStringLiteral("--help"))) << command->text.toStdString();
    }
}

TEST_F(ToolManual, ListsTheExitCodesOfTheHelp)
{
    // An empty set would equal an empty section, so the help must list at least one code for the
    // comparison to mean anything.
    ASSERT_FALSE(help.exitCodes.empty()) << "--help lists no exit codes";
    const std::vector<QString> listed = manual.heads(QStringLiteral("EXIT STATUS"));
    EXPECT_EQ(std::set<QString>(listed.begin(), listed.end()), help.exitCodes);
}

TEST_F(ToolManual, NamesTheAliasFileAndTheFoldersItDependsOn)
{
    // The search runs on text that has been through plain(), so font changes or escaped hyphens in
    // the page's source do not hide the path.
    EXPECT_TRUE(manual.sectionText[QStringLiteral("FILES")].contains(QLatin1String("$XDG_CONFIG_HOME/velmora/catalog-aliases.ini")));
    EXPECT_TRUE(manual.sectionText[QStringLiteral("FILES")].contains(QLatin1String("$XDG_DATA_HOME/velmora/Velmora.sqlite")));
    const std::vector<QString> variables = manual.heads(QStringLiteral("ENVIRONMENT"));
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "HOME"})
        EXPECT_NE(std::find(variables.begin(), variables.end(), QLatin1String(variable)), variables.end()) << variable;
}

TEST(ManualPages, RenderWithoutAWarning)
{
    const QString man = QStandardPaths::findExecutable(QStringLiteral("man"));
    if (man.isEmpty())
        GTEST_SKIP() << "man (Debian package man-db) is not installed";
    for (const char* page : {"/tools/velmora-catalog.1", "/app/velmora.1"}) {
        // MANWIDTH fixes the line length, so warnings about lines that cannot be filled do not
        // depend on the terminal in which the tests run.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
        // -l takes a file instead of looking up a page name, and -Z stops at groff's intermediate
        // output, so no pager or output device is needed.
        const Outcome shown = run(man, {QStringLiteral("--warnings"), QStringLiteral("-E"), QStringLiteral("UTF-8"),
                                    QStringLiteral("-l"), QStringLiteral("-Tutf8"), QStringLiteral("-Z"),
                                    sourceDir + QLatin1String(page)},
                              env);
        EXPECT_EQ(shown.exitCode, 0) << page;
        // Warnings go to standard error, so the page passes only if that stream is empty, whatever
        // the exit code says.
        EXPECT_EQ(shown.err, QString()) << page;
        EXPECT_FALSE(shown.out.isEmpty()) << page;
    }
}

// --- bash completion -------------------------------------------------------------------

// Completion in a bash of its own: the completion file sourced as bash-completion would,
// then the function it registered called for the words typed so far (the last one is the
// word being completed).
class Completion : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fixture, and with it the temporary home, is built anew for each test, so a catalog
        // or alias file made by one test is not seen by another.
        bash = QStandardPaths::findExecutable(QStringLiteral("bash"));
        ASSERT_FALSE(bash.isEmpty());
        ASSERT_TRUE(home.isValid());
        QDir().mkpath(config());
        const Outcome shown = run(toolPath, {QStringLiteral("--help")});
        ASSERT_EQ(shown.exitCode, 0);
        help = Help::read(shown.out);
    }
    QString config() const { return home.filePath(QStringLiteral("config")); }
    QString work() const { return home.filePath(QStringLiteral("work")); }

    // The tool on the PATH, on its own catalog made on first use in the home folder.
    QProcessEnvironment environment() const
    {
        // Starts from the caller's environment and redirects the home and XDG folders into the
        // temporary one, so the user's own catalog and aliases neither affect the results nor get
        // changed.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        // The folder of the built tool comes first, so an installed velmora-catalog further along
        // the PATH is not the one that answers.
        env.insert(QStringLiteral("PATH"), QFileInfo(toolPath).path() + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        return env;
    }

    // Returns what the completion offers for the words typed after the program's name. An empty
    // last word means the cursor stands after a blank with nothing typed yet.
    std::set<QString> candidates(const QStringList& typed) const
    {
        const QProcessEnvironment env = environment();
        // The folder has to exist before run() uses it as the working directory, or the shell
        // would not start. Relative file names are completed against it.
        QDir().mkpath(work());
        // After the shift, the arguments are the program's name and the typed words. For
        // {"--alias", "L"} COMP_WORDS is (velmora-catalog --alias L) and COMP_CWORD is 2, and the
        // function is given the command, "L" and the word before it, "--alias", as bash would pass
        // them. The function's name is cut out of what complete -p prints after -F.
        const QString script = QStringLiteral(R"re(
            source "$1" || exit 1
            shift
            function=$(complete -p velmora-catalog | sed -n 's/.* -F \([^ ]*\) .*/\1/p')
            [ -n "$function" ] || { echo "the completion registers no function" >&2; exit 1; }
            COMP_WORDS=("$@")
            COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
            COMP_LINE="${COMP_WORDS[*]}"
            COMP_POINT=${#COMP_LINE}
            "$function" velmora-catalog "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
            printf '%s\n' "${COMPREPLY[@]}"
        )re");
        const Outcome done = run(bash,
                             QStringList{QStringLiteral("-c"), script, QStringLiteral("bash"),
                                         sourceDir + QStringLiteral("/tools/velmora-catalog.bash-completion"),
                                         QStringLiteral("velmora-catalog")}
                                 + typed,
                             env, work());
        // These are EXPECTs because an ASSERT can only stand in a function that returns void. The
        // exit code tells whether the file loaded and registered a function; beyond that it is the
        // code of the final printf.
        EXPECT_EQ(done.exitCode, 0) << done.err.toStdString();
        // Whatever the completion writes to standard error would land in the middle of the user's
        // command line, so it has to stay silent even when it finds nothing.
        EXPECT_EQ(done.err, QString()) << typed.join(' ').toStdString();
        std::set<QString> found;
        // An empty COMPREPLY still makes printf write one empty line. Skipping empty parts turns
        // that into an empty set.
        for (const QString& line : done.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            found.insert(line);
        return found;
    }

    QString bash;
    QTemporaryDir home;
    Help help;
};

// After --library and forget-library, the libraries the catalog holds, as the tool lists them.
TEST_F(Completion, OffersTheCatalogsLibraries)
{
    const QString samples = QStringLiteral(VELMORA_SAMPLES_DIR);
    const QString patterns = samples + QStringLiteral("/patterns/general.lib");
    const QString components = samples + QStringLiteral("/components/analog.eli");
    // One library of each kind is imported through the tool itself, in the same environment the
    // completion will see, so both work on the same catalog. This has to come before the first
    // call of candidates().
    for (const QStringList& import : {QStringList{QStringLiteral("import-patterns"), samples + QStringLiteral("/patterns/general.asc"), patterns},
                                      QStringList{QStringLiteral("import-components"), samples + QStringLiteral("/components/analog.asc"), components}}) {
        const Outcome done = run(toolPath, import, environment());
        ASSERT_EQ(done.exitCode, 0) << done.err.toStdString();
    }
    // Only the component library may be offered here, as "1" and as its path; the pattern library
    // sits in the same catalog and has to stay out.
    EXPECT_EQ(candidates({QStringLiteral("search-components"), QStringLiteral("--library"), QString()}),
              (std::set<QString>{QStringLiteral("1"), components}));
    // A --kind already typed narrows the list to that kind, while the call after it, without one,
    // expects both libraries.
    EXPECT_EQ(candidates({QStringLiteral("forget-library"), QStringLiteral("--kind"), QStringLiteral("patterns"), QString()}),
              (std::set<QString>{patterns}));
    EXPECT_EQ(candidates({QStringLiteral("forget-library"), QString()}), (std::set<QString>{patterns, components}));
    // candidates() also checks standard error, so the tool's complaint about the alias must not
    // reach the terminal.
    EXPECT_EQ(candidates({QStringLiteral("--alias"), QStringLiteral("Nowhere"), QStringLiteral("forget-library"), QString()}),
              std::set<QString>{}) << "an alias the tool cannot open offers nothing";
}

TEST_F(Completion, OffersTheCommandsAndOptionsOfTheHelp)
{
    std::set<QString> commands;
    for (const Synopsis& c : help.commands)
        commands.insert(c.name());
    std::set<QString> globalOptions;
    for (const Synopsis& o : help.globalOptions)
        globalOptions.insert(o.name());
    // An empty word offers the commands alone; the global options appear only once a hyphen is
    // typed. After a global option and its value, commands are offered again.
    EXPECT_EQ(candidates({QString()}), commands);
    EXPECT_EQ(candidates({QStringLiteral("-")}), globalOptions);
    EXPECT_EQ(candidates({QStringLiteral("--alias"), QStringLiteral("Velmora"), QString()}), commands);

    // The expected words are taken from the help, so a command or option added there fails this
    // test until the completion knows it too.
    for (const Synopsis& c : help.commands) {
        std::set<QString> options;
        for (const auto& [option, value] : c.options())
            options.insert(option);
        EXPECT_EQ(candidates({c.name(), QStringLiteral("--")}), options) << c.text.toStdString();
        // An option whose value is one of a few words offers them.
        for (const auto& [option, value] : c.options()) {
            if (isChoiceOfWords(value)) {
                // For a value such as "tsv|csv|json" the three words are expected, with nothing
                // typed yet after the option.
                EXPECT_EQ(candidates({c.name(), option, QString()}), setOf(value.split(QLatin1Char('|'))))
                    << c.name().toStdString() << ' ' << option.toStdString();
            }
        }
        // So does an argument.
        QStringList before{c.name()};
        for (const QString& argument : c.arguments()) {
            if (isChoiceOfWords(argument)) {
                EXPECT_EQ(candidates(before + QStringList{QString()}), setOf(argument.split(QLatin1Char('|'))))
                    << c.text.toStdString();
            }
            // Puts a filler in the place of the argument just handled, so the next one is
            // completed at its right position. With arguments "a|b" and "c|d" the second is asked
            // for as: command, "x", empty word.
            before << QStringLiteral("x");
        }
    }
}

// One row of the table below. The name becomes part of the test's name, so it must be unique and
// made of letters, digits and underscores. The typed words leave out the program, and the last one
// is being completed.
struct CompletionCase {
    const char* name;
    QStringList typed;
    std::set<QString> expected;
};

// Completion already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class CompletionOf : public Completion, public ::testing::WithParamInterface<CompletionCase> {};

TEST_P(CompletionOf, Prefix)
{
    QDir().mkpath(work() + QStringLiteral("/exports/old"));
    // The files differ in just what the cases tell apart: the extension's case, the library type
    // of each kind, a text file that no case expects, and a subfolder whose own file must not be
    // listed with its parent's.
    for (const char* file : {"exports/general.asc", "exports/ANALOG.ASC", "exports/general.lib", "exports/analog.eli",
                             "exports/notes.txt", "exports/old/general.asc"}) {
        QFile f(work() + QLatin1Char('/') + QLatin1String(file));
        // Only the names matter to the completion, so the files are created empty.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(candidates(GetParam().typed), GetParam().expected) << GetParam().typed.join(' ').toStdString();
}

// Stands for the empty word under the cursor. It is still passed to the shell as an argument, so
// COMP_CWORD points at it and not at the word before.
const QString none;

// Each case fixes one position on the command line. In OptionAfterAnotherWithItsValue, "so" has to
// be taken as the value of --name for "--p" to be completed to --pads. In AFlagTakesNoValue, the
// word after --keep-going is already the first argument. The lambda makes each name readable in
// the test list, as in Cases/CompletionOf.Prefix/TypeValues.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompletionOf,
    ::testing::Values(
        CompletionCase{"CommandPrefix", {"import-"}, {"import-patterns", "import-components", "import-dir"}},
        CompletionCase{"OptionPrefix", {"search-components", "--name"}, {"--name1", "--name2"}},
        CompletionCase{"OptionAfterAnotherWithItsValue", {"search-patterns", "--name", "so", "--p"}, {"--pads"}},
        CompletionCase{"FreeValueOffersNothing", {"search-patterns", "--name", none}, {}},
        CompletionCase{"TypeValues", {"search-components", "--type", "s"}, {"smd"}},
        CompletionCase{"KindValues", {"libraries", "--kind", none}, {"patterns", "components"}},
        CompletionCase{"FormatValues", {"search-patterns", "--format", none}, {"tsv", "csv", "json"}},
        CompletionCase{"FormatPrefix", {"search-components", "--format", "c"}, {"csv"}},
        CompletionCase{"OrderKeysOfPatterns", {"search-patterns", "--order", none}, {"hash", "name", "pads", "pitch", "type", "uid"}},
        CompletionCase{"OrderKeysOfComponents", {"search-components", "--order", none}, {"hash", "name", "uid"}},
        CompletionCase{"OrderKeyPrefix", {"search-patterns", "--order", "p"}, {"pads", "pitch"}},
        CompletionCase{"AFlagTakesNoValue", {"import-dir", "--keep-going", none}, {"patterns", "components"}},
        CompletionCase{"ExportsInAnyCase", {"import-patterns", "exports/"},
                       {"exports/general.asc", "exports/ANALOG.ASC", "exports/old"}},
        CompletionCase{"PatternLibrary", {"import-patterns", "exports/general.asc", "exports/"},
                       {"exports/general.lib", "exports/old"}},
        CompletionCase{"ComponentLibrary", {"import-components", "exports/ANALOG.ASC", "exports/a"}, {"exports/analog.eli"}},
        CompletionCase{"FoldersOnly", {"import-dir", "patterns", "exports/"}, {"exports/old"}},
        CompletionCase{"ExportFolder", {"import-dir", "patterns", "exports", "exp"}, {"exports"}},
        CompletionCase{"NothingAfterTheLastArgument", {"import-patterns", "a.asc", "a.lib", none}, {}},
        CompletionCase{"AliasWithoutAnAliasFile", {"--alias", none}, {"Velmora"}}),
    [](const ::testing::TestParamInfo<CompletionCase>& info) { return std::string(info.param.name); });

TEST_F(Completion, OffersTheAliasesOfTheAliasFile)
{
    {
        // The inner block matters: QSettings writes the file when it is destroyed, so the aliases
        // are on disk before the completion runs.
        QSettings aliases(config() + QStringLiteral("/velmora/catalog-aliases.ini"), QSettings::IniFormat);
        aliases.setValue(QStringLiteral("stray"), 1);  // a key outside any alias: the [General] section
        aliases.setValue(QStringLiteral("Local/engine"), QStringLiteral("sqlite"));
        // In the INI file QSettings writes this section as [Lab%202], so the name in the file, the
        // alias itself and the escaped word for the shell are three different spellings.
        aliases.setValue(QStringLiteral("Lab 2/engine"), QStringLiteral("postgresql"));
        aliases.setValue(QStringLiteral("Team/engine"), QStringLiteral("postgresql"));
    }
    // Only the file's aliases exist once there is one; a blank is escaped for the shell.
    EXPECT_EQ(candidates({QStringLiteral("--alias"), QString()}),
              (std::set<QString>{QStringLiteral("Local"), QStringLiteral("Lab\\ 2"), QStringLiteral("Team")}));
    EXPECT_EQ(candidates({QStringLiteral("--alias"), QStringLiteral("L")}),
              (std::set<QString>{QStringLiteral("Local"), QStringLiteral("Lab\\ 2")}));
}

// --- desktop entry, metainfo, icon, versions -------------------------------------------

struct ValidatorCase {
    // Names the test in the list of results. debianPackage below serves only the message of a
    // skipped test.
    const char* name;
    const char* program;
    const char* debianPackage;
    // The arguments placed before the file; the file's path starts with a slash and is appended to
    // the source folder.
    QStringList args;
    const char* file;
};

class DesktopFile : public ::testing::TestWithParam<ValidatorCase> {};

TEST_P(DesktopFile, PassesItsValidator)
{
    const ValidatorCase& c = GetParam();
    const QString program = QStandardPaths::findExecutable(QLatin1String(c.program));
    // A missing validator skips the test instead of failing it, so the suite also runs on a
    // machine without the desktop tools.
    if (program.isEmpty())
        GTEST_SKIP() << c.program << " (Debian package " << c.debianPackage << ") is not installed";
    const Outcome checked = run(program, c.args + QStringList{sourceDir + QLatin1String(c.file)});
    EXPECT_EQ(checked.exitCode, 0) << checked.out.toStdString() << checked.err.toStdString();
    // desktop-file-validate ends with 0 after warnings; a warning is a fault here too.
    if (QLatin1String(c.program) == QLatin1String("desktop-file-validate")) {
        EXPECT_EQ(checked.out + checked.err, QString());
    }
}

// --no-net keeps appstreamcli from looking up the addresses in the file, so the result does not
// depend on a connection. --strict makes it fail on warnings too, which for the desktop entry is
// done by the check for empty output.
INSTANTIATE_TEST_SUITE_P(
    Files, DesktopFile,
    ::testing::Values(ValidatorCase{"DesktopEntry", "desktop-file-validate", "desktop-file-utils", {}, "/app/velmora.desktop"},
                      ValidatorCase{"Metainfo", "appstreamcli", "appstream",
                                    {QStringLiteral("validate"), QStringLiteral("--no-net"), QStringLiteral("--strict")},
                                    "/app/org.velmora.catalogue.metainfo.xml"}),
    [](const ::testing::TestParamInfo<ValidatorCase>& info) { return std::string(info.param.name); });

// The project's licence, GPL-3.0-or-later, in the root's LICENSE, the metainfo and the
// package's machine-readable copyright file; the package's changelog names this version.
TEST(Licence, IsGplThreeOrLaterEverywhereItIsNamed)
{
    // A file that cannot be opened is reported by its path and read as empty text, so the checks
    // that follow fail as well instead of ending the test early.
    const auto text = [](const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return QString::fromUtf8(file.readAll());
    };
    const QString licence = text(sourceDir + QStringLiteral("/LICENSE"));
    EXPECT_TRUE(licence.contains(QStringLiteral("GNU GENERAL PUBLIC LICENSE")));
    EXPECT_TRUE(licence.contains(QStringLiteral("Version 3, 29 June 2007")));
    EXPECT_TRUE(text(sourceDir + QStringLiteral("/app/org.velmora.catalogue.metainfo.xml"))
                    .contains(QStringLiteral("<project_license>GPL-3.0-or-later</project_license>")));

    // Paragraphs of fields, as Debian's copyright format has them.
    const QStringList paragraphs = text(sourceDir + QStringLiteral("/cmake/debian/copyright")).split(QStringLiteral("\n\n"));
    // The header, the files and the licence text, each parted from the next by an empty line. It
    // has to be fatal because the paragraphs are indexed below.
    ASSERT_EQ(paragraphs.size(), 3);
    EXPECT_TRUE(paragraphs[0].startsWith(QStringLiteral("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")));
    EXPECT_TRUE(paragraphs[1].startsWith(QStringLiteral("Files: *\n")));
    EXPECT_TRUE(paragraphs[1].contains(QStringLiteral("\nLicense: GPL-3.0-or-later")));
    EXPECT_TRUE(paragraphs[2].startsWith(QStringLiteral("License: GPL-3.0-or-later\n")));
    EXPECT_TRUE(paragraphs[2].contains(QStringLiteral("/usr/share/common-licenses/GPL-3")));
    // The first line holds the field's name and is left out. Empty parts are skipped so that the
    // newline at the end of the file does not count as a line.
    for (const QString& line : paragraphs[2].split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(1))
        EXPECT_TRUE(line.startsWith(QLatin1Char(' '))) << "a continuation line starts with a blank: " << line.toStdString();

    // For a version 1.2.0 the first line has to read "velmora (1.2.0-1) unstable; urgency=medium",
    // so a new version needs a new entry at the top of the changelog.
    EXPECT_TRUE(text(sourceDir + QStringLiteral("/cmake/debian/changelog"))
                    .startsWith(QStringLiteral("velmora (%1-1) unstable; urgency=medium\n").arg(version)));
}

TEST(Metainfo, NamesTheDesktopEntryAndTheProgramsVersionAsItsNewestRelease)
{
    QFile file(sourceDir + QStringLiteral("/app/org.velmora.catalogue.metainfo.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QString launchable;
    QString newestRelease;
    QStringList screenshots;
    // Takes the first release element in the document as the newest, so the metainfo has to list
    // releases with the latest on top. The later ones are passed over because newestRelease is no
    // longer empty.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("launchable"))
            launchable = xml.readElementText();
        else if (xml.name() == QLatin1String("release") && newestRelease.isEmpty())
            newestRelease = xml.attributes().value(QLatin1String("version")).toString();
        else if (xml.name() == QLatin1String("image"))
            screenshots << xml.readElementText();
    }
    // The loop also ends at malformed XML, since atEnd() is true after an error. Without this
    // check, a broken file would be judged by the part read before the fault.
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(launchable, QStringLiteral("velmora.desktop"));
    EXPECT_TRUE(QFile::exists(sourceDir + QStringLiteral("/app/") + launchable));
    EXPECT_EQ(newestRelease, version);
    // Each screenshot is one of the pictures under docs/.
    ASSERT_FALSE(screenshots.isEmpty());
    // Only the last part of the address is used: "a/b/main.png" is looked for as docs/main.png.
    // Nothing is fetched.
    for (const QString& url : screenshots)
        EXPECT_TRUE(QFile::exists(sourceDir + QStringLiteral("/docs/") + url.section(QLatin1Char('/'), -1))) << url.toStdString();
}

TEST(ScalableIcon, ShowsThePicturePaintedForTheLargestSize)
{
    const QString rsvg = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
    if (rsvg.isEmpty())
        GTEST_SKIP() << "rsvg-convert (Debian package librsvg2-bin) is not installed";
    QTemporaryDir folder;
    const QString drawn = folder.filePath(QStringLiteral("svg-48.png"));
    const Outcome converted = run(rsvg, {QStringLiteral("-w"), QStringLiteral("48"), QStringLiteral("-h"), QStringLiteral("48"),
                                     QStringLiteral("-o"), drawn, sourceDir + QStringLiteral("/app/icon/velmora.svg")});
    ASSERT_EQ(converted.exitCode, 0) << converted.err.toStdString();
    // Both pictures are brought to the same format, so their channels can be compared one to one.
    // A file that did not load gives a null image, which the size checks below turn into a
    // failure.
    const QImage svg = QImage(drawn).convertToFormat(QImage::Format_ARGB32);
    const QImage painted = QImage(QStringLiteral(VELMORA_PAINTED_ICON)).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(svg.size(), QSize(48, 48));
    ASSERT_EQ(painted.size(), QSize(48, 48));
    // Two renderers smooth the edges a little differently; the shapes and colours agree.
    int differing = 0;
    // A pixel counts as differing when its worst channel, alpha included, is more than 48 steps of
    // 255 apart. That 48 is a colour distance and has nothing to do with the icon's size.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            const QColor a = svg.pixelColor(x, y);
            const QColor b = painted.pixelColor(x, y);
            const int distance = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                           std::abs(a.blue() - b.blue()), std::abs(a.alpha() - b.alpha())});
            if (distance > 48)
                ++differing;
        }
    // In whole numbers 48 * 48 / 50 is 2304 / 50 = 46, so at most 45 pixels may differ, about two
    // in a hundred.
    EXPECT_LT(differing, 48 * 48 / 50) << differing << " of 2304 pixels differ";
}

TEST(Version, BothProgramsPrintItAndEndWithoutADisplayALockOrACatalog)
{
    QTemporaryDir home;
    // Everything the window would need is missing or in the way: no display, a configured
    // catalog that does not exist, and another instance's lock.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Forces the X11 platform, which aborts without a display. A program that set up its window
    // system before answering --version would therefore fail here.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    // The folder has to exist before the lock file can be created in it.
    QDir().mkpath(home.filePath(QStringLiteral("run")));
    {
        // The block ends before the programs start, so that QSettings has written the file they
        // will read.
        QSettings aliases(home.filePath(QStringLiteral("config/velmora/catalog-aliases.ini")), QSettings::IniFormat);
        aliases.setValue(QStringLiteral("Velmora/engine"), QStringLiteral("sqlite"));
        aliases.setValue(QStringLiteral("Velmora/database"), home.filePath(QStringLiteral("gone.sqlite")));
    }
    QLockFile lock(home.filePath(QStringLiteral("run/2014-06-30 2234.lock")));
    // Does not wait, as nobody else can hold a lock in a new folder. It stays held through both
    // runs and is released before the temporary folder is removed, because it was declared after
    // it.
    ASSERT_TRUE(lock.tryLock(0));

    for (const QString& program : {programPath, toolPath}) {
        const Outcome shown = run(program, {QStringLiteral("--version")}, env);
        EXPECT_EQ(shown.exitCode, 0) << program.toStdString() << ": " << shown.err.toStdString();
        // The output is compared whole: the program's file name, a blank, the version and one
        // newline, with nothing before or after.
        EXPECT_EQ(shown.out, QFileInfo(program).fileName() + QLatin1Char(' ') + version + QLatin1Char('\n'));
        EXPECT_EQ(shown.err, QString());
    }
    // SQLite creates a missing database file when it opens one for writing, so the file's absence
    // shows that no catalog was opened that way.
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("gone.sqlite"))));
}

// The window's --help, a wrong option and an argument are answered before any window, so
// without a display (where a window would abort the program).
TEST(WindowCommandLine, IsAnsweredBeforeAnyWindow)
{
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    // Each case checks the beginning of standard output but the whole of standard error. The case
    // with -platform shows that one of Qt's own options is accepted and the complaint is still
    // about the unknown one.
    const struct {
        QStringList args;
        int exitCode;
        const char* out;  // how standard output starts
        const char* err;  // what standard error holds
    } cases[] = {
        {{QStringLiteral("--help")}, 0, "Usage: velmora [--help | --version]\n", ""},
        {{QStringLiteral("-h")}, 0, "Usage: velmora [--help | --version]\n", ""},
        {{QStringLiteral("--bogus")}, 2, "", "velmora: Unknown option 'bogus'; see velmora --help\n"},
        {{QStringLiteral("-platform"), QStringLiteral("xcb"), QStringLiteral("--bogus")}, 2, "",
         "velmora: Unknown option 'bogus'; see velmora --help\n"},
        {{QStringLiteral("parts.lib")}, 2, "",
         "velmora: the program takes no argument such as \"parts.lib\"; see velmora --help\n"},
    };
    for (const auto& c : cases) {
        const Outcome shown = run(programPath, c.args, env);
        const std::string args = c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(shown.exitCode, c.exitCode) << args << ": " << shown.err.toStdString();
        // Cuts the output to the length of the expected start. Where that is empty, the comparison
        // holds for any output, so the failing cases are judged by exit code and standard error.
        EXPECT_EQ(shown.out.left(qsizetype(std::strlen(c.out))), QLatin1String(c.out)) << args;
        EXPECT_EQ(shown.err, QLatin1String(c.err)) << args;
    }
    const Outcome help = run(programPath, {QStringLiteral("--help")}, env);
    // The help text is simplified first, so a page name broken over two lines is still found.
    for (const char* page : {"read ASCII patterns", "search patterns", "read ASCII components", "search components",
                             "check catalog"})
        EXPECT_TRUE(help.out.simplified().contains(QLatin1String(page))) << page;
    // The data folder was never created by the test, so its presence would mean that a program had
    // begun to set up its catalog there.
    EXPECT_FALSE(QDir(home.filePath(QStringLiteral("data"))).exists()) << "no catalog was made";
}

// --- the package -------------------------------------------------------------------------

TEST(DebianPackage, HoldsBothProgramsTheirDesktopFilesAndTheirDependencies)
{
    // Both tools come with the same Debian package. Without them the test is skipped, since the
    // package could be neither built with its dependencies nor inspected.
    for (const char* needed : {"dpkg-deb", "dpkg-shlibdeps"})
        if (QStandardPaths::findExecutable(QLatin1String(needed)).isEmpty())
            GTEST_SKIP() << needed << " (Debian package dpkg-dev) is not installed";
    QTemporaryDir folder;
    // Packs the existing build, which therefore has to be complete. -B sends the result to the
    // temporary folder, so an older package cannot be mistaken for this one.
    const Outcome packed = run(QStringLiteral(VELMORA_CPACK),
                           {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), folder.path(),
                            QStringLiteral("--config"), QStringLiteral(VELMORA_BUILD_DIR "/CPackConfig.cmake")});
    ASSERT_EQ(packed.exitCode, 0) << packed.out.toStdString() << packed.err.toStdString();
    const QStringList debs = QDir(folder.path()).entryList({QStringLiteral("velmora_*.deb")}, QDir::Files);
    // Exactly one file has to match; front() below relies on it.
    ASSERT_EQ(debs.size(), 1) << packed.out.toStdString();
    const QString deb = folder.filePath(debs.front());

    const Outcome listed = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), deb});
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    std::map<QString, QString> modes;  // path -> "-rwxr-xr-x"
    for (const QString& line : listed.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // dpkg-deb lists a file as tar does, with the mode first and the path last. Taking the
        // last field holds as long as no path contains a blank and no entry is a symbolic link,
        // whose line ends with its target.
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        modes[fields.back()] = fields.front();
    }
    // The whole list is compared, so an extra file fails the test as much as a missing one or a
    // wrong mode. Whatever the package newly installs has to be added here.
    const std::map<QString, QString> expected{
        {"./usr/bin/velmora", "-rwxr-xr-x"},
        {"./usr/bin/velmora-catalog", "-rwxr-xr-x"},
        {"./usr/libexec/velmora/velmora-catalog-draw", "-rwxr-xr-x"},
        {"./usr/share/applications/velmora.desktop", "-rw-r--r--"},
        {"./usr/share/metainfo/org.velmora.catalogue.metainfo.xml", "-rw-r--r--"},
        {"./usr/share/icons/hicolor/16x16/apps/velmora.png", "-rw-r--r--"},
        {"./usr/share/icons/hicolor/32x32/apps/velmora.png", "-rw-r--r--"},
        {"./usr/share/icons/hicolor/48x48/apps/velmora.png", "-rw-r--r--"},
        {"./usr/share/icons/hicolor/scalable/apps/velmora.svg", "-rw-r--r--"},
        {"./usr/share/man/man1/velmora.1.gz", "-rw-r--r--"},
        {"./usr/share/man/man1/velmora-catalog.1.gz", "-rw-r--r--"},
        {"./usr/share/bash-completion/completions/velmora-catalog", "-rw-r--r--"},
        {"./usr/share/doc/velmora/copyright", "-rw-r--r--"},
        {"./usr/share/doc/velmora/changelog.Debian.gz", "-rw-r--r--"},
    };
    std::map<QString, QString> files;
    // Folders are left out, because a mode that starts with "d" belongs to a directory and not to
    // an installed file.
    for (const auto& [path, mode] : modes)
        if (!mode.startsWith(QLatin1Char('d')))
            files[path] = mode;
    EXPECT_EQ(files, expected) << listed.out.toStdString();

    const Outcome fields = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), deb, QStringLiteral("Package"),
                                                        QStringLiteral("Version"), QStringLiteral("Depends")});
    ASSERT_EQ(fields.exitCode, 0) << fields.err.toStdString();
    EXPECT_TRUE(fields.out.contains(QStringLiteral("Package: velmora\n")));
    // The text after the hyphen is the Debian revision, which is left open here, though the
    // changelog test expects 1.
    EXPECT_TRUE(fields.out.contains(QStringLiteral("Version: ") + version + QLatin1Char('-'))) << fields.out.toStdString();
    QStringList depends;
    // Keeps the bare package names: "libc6 (>= 2.34), file" becomes "libc6" and "file". Of
    // alternatives parted by a bar, only the first is kept. The Qt database drivers among the
    // names below are plugins loaded at run time, so a scan of linked libraries does not find them
    // and the package has to name them itself.
    for (const QString& d : fields.out.section(QStringLiteral("Depends: "), 1).trimmed().split(QLatin1Char(',')))
        depends << d.trimmed().section(QLatin1Char(' '), 0, 0);
    // Found by the library scan, and what the programs load or start.
    for (const char* package : {"libc6", "libqt6core6", "libqt6widgets6", "libqt6sql6", "libsqlite3-0", "libqt6sql6-sqlite",
                                "libqt6sql6-psql", "xdg-utils", "file", "shared-mime-info"})
        EXPECT_TRUE(depends.contains(QLatin1String(package))) << package << " is not among " << depends.join(", ").toStdString();
}

} // namespace
