/*
 * Checks that DocumentOpener hands documents and web addresses to the desktop's xdg-open and
 * refuses launchers, programs and whatever is no regular file. Each test gets an XDG home in which
 * a script is the default application; the script writes its arguments to a file that
 * handlerArguments waits for. What is wrong before the launch arrives as a FileError, what the
 * started opener reports arrives later through the failed signal, which needs events to be
 * processed. main prepares a private X server and a neutral environment before the application
 * object exists.
 */
#include "catalog/CatalogError.h"
#include "search/ui/DocumentOpener.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <utility>
#include <cstdio>
#include <gtest/gtest.h>

using namespace velmora;

namespace {

// ASSERT_TRUE leaves only this function, so after a failed open the test goes on with the failure
// recorded. Empty permissions keep the mode the file was created with.
void writeFile(const QString& path, const QByteArray& content, QFileDevice::Permissions permissions = {})
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
    // Closed before anything may start it, since Linux refuses to execute a file that is still
    // open for writing.
    file.close();
    if (permissions)
        file.setPermissions(permissions);
}

// A desktop of its own: an XDG home in which a small script is the default application
// for PDF files and https addresses, and for launchers and shell scripts as well, which
// the opener must never hand on; it writes the arguments it was started with to a file.
class DocumentOpening : public ::testing::Test {
protected:
    QTemporaryDir home;
    // Initialised from home, so it must stay declared after it.
    QString received = home.filePath(QStringLiteral("received"));
    DocumentOpener opener;
    QStringList failures;
    QStringList failureDetails;
    // PATH as it was before the test; replaceOpener builds on it and the destructor puts it back.
    const QByteArray path = qgetenv("PATH");

    DocumentOpening()
    {
        // Both lists grow together, so the details at an index belong to the message at the same
        // index.
        QObject::connect(&opener, &DocumentOpener::failed, [this](const QString& message, const QString& details) {
            failures << message;
            failureDetails << details;
        });
    }
    // PATH has to go back, or a replaced xdg-open would serve the following tests too. The XDG
    // variables need no such care, because SetUp sets them anew for each test.
    ~DocumentOpening() override { qputenv("PATH", path); }

    // xdg-open waits for the application it started; the opener is left only once it ended.
    void TearDown() override
    {
        // A running opener is a QProcess child of the object, and its end is noticed only while
        // events are processed. After 10 seconds the wait gives up without failing the test.
        const QDeadlineTimer deadline(10000);
        while (!opener.findChildren<QProcess*>().isEmpty() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }

    // Puts an opener of the test's own in place of the desktop's xdg-open.
    void replaceOpener(const QByteArray& script)
    {
        const QString bin = home.filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        writeFile(bin + QStringLiteral("/xdg-open"), script,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The folder goes in front, so its xdg-open is found before the system's while other
        // programs stay within reach. A second call starts from the saved PATH again and adds
        // nothing twice.
        qputenv("PATH", QFile::encodeName(bin) + ":" + path);
    }

    // The opener's failures, once one came or the time is up.
    QStringList failuresAfter(int waitMs = 15000)
    {
        // Events must be processed during the wait, because the failure comes as a signal once the
        // process has ended. A test that expects no failure waits the full time and so passes a
        // short one.
        const QDeadlineTimer deadline(waitMs);
        while (failures.isEmpty() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            // processEvents returns as soon as nothing is pending; the pause keeps the loop from
            // spinning.
            QThread::msleep(10);
        }
        return failures;
    }

    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        const QString data = home.filePath(QStringLiteral("data"));
        const QString config = home.filePath(QStringLiteral("config"));
        QDir().mkpath(data + QStringLiteral("/applications"));
        QDir().mkpath(config);
        const QString script = home.filePath(QStringLiteral("viewer.sh"));
        // Writes the number of arguments and then one per line, so a path split in two would show
        // as 2. The text goes to a .part file that is renamed when complete: the waiting test
        // takes the mere existence of the final name as the sign that all of it is there.
        writeFile(script,
                  "#!/bin/sh\n{ echo \"$#\"; printf '%s\\n' \"$@\"; } > \"" + QFile::encodeName(received)
                      + ".part\" && mv \"" + QFile::encodeName(received) + ".part\" \"" + QFile::encodeName(received)
                      + "\"\n",
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        writeFile(data + QStringLiteral("/applications/velmora-test-viewer.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Velmora test viewer\nExec=" + QFile::encodeName(script)
                      + " %u\nMimeType=application/pdf;x-scheme-handler/https;x-scheme-handler/http;application/x-desktop;"
                        "application/x-shellscript;\n");
        // The MimeType line above says only what the viewer can open; this list makes it the
        // default, ahead of applications installed on the machine.
        writeFile(config + QStringLiteral("/mimeapps.list"),
                  "[Default Applications]\napplication/pdf=velmora-test-viewer.desktop\n"
                  "x-scheme-handler/https=velmora-test-viewer.desktop\n"
                  "x-scheme-handler/http=velmora-test-viewer.desktop\n"
                  "application/x-desktop=velmora-test-viewer.desktop\n"
                  "application/x-shellscript=velmora-test-viewer.desktop\n");
        // Set in the test's own process and inherited by the xdg-open that the opener starts.
        qputenv("XDG_DATA_HOME", QFile::encodeName(data));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    }

    // The handler's argument lines, once it has run; empty when it did not run in time.
    QStringList handlerArguments(int waitMs = 15000)
    {
        // No events are needed here, as the script is a separate process whose result is a file.
        // Tests that expect no launch wait the full time given, since only that can show that
        // nothing came.
        const QDeadlineTimer deadline(waitMs);
        while (!QFile::exists(received) && !deadline.hasExpired())
            QThread::msleep(50);
        QFile file(received);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // The output ends in a newline: "1\n/a.pdf\n" splits into "1", "/a.pdf" and an empty item,
        // which is then removed.
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.back().isEmpty())
            lines.removeLast();
        return lines;
    }
};

TEST_F(DocumentOpening, ALocalFileReachesItsApplicationAsOneFullPath)
{
    // A name that a shell or an option parser would take apart.
    const QString folder = home.filePath(QStringLiteral("data sheets"));
    QDir().mkpath(folder);
    const QString sheet = folder + QStringLiteral("/-rf O'Neil $(x).pdf");
    // The signature at the start lets the type be told from the content as well as from the
    // suffix.
    writeFile(sheet, "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");

    opener.open(sheet, QString());
    const QStringList args = handlerArguments();
    // Has to end the test on a wrong count, because both items are read by index below.
    ASSERT_EQ(args.size(), 2) << args.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(args[0], QStringLiteral("1"));
    EXPECT_EQ(args[1], sheet);
}

TEST_F(DocumentOpening, AWebAddressGoesToTheBrowser)
{
    const QString address = QStringLiteral("https://example.com/sheets/74hc00.pdf");
    opener.open(address, QString());
    EXPECT_EQ(handlerArguments(), (QStringList{QStringLiteral("1"), address}));
}

TEST_F(DocumentOpening, AWwwAddressIsAWebAddress)
{
    opener.open(QStringLiteral("www.example.com/sheets/74hc00.pdf"), home.path());
    EXPECT_EQ(handlerArguments(), (QStringList{QStringLiteral("1"), QStringLiteral("http://www.example.com/sheets/74hc00.pdf")}));
}

TEST_F(DocumentOpening, AFileUrlIsTheFileItNamesNotAPathBesideTheLibrary)
{
    const QString sheet = home.filePath(QStringLiteral("sheets/lm 358.pdf"));
    QDir().mkpath(QFileInfo(sheet).absolutePath());
    writeFile(sheet, "%PDF-1.4\n");
    const QString library = home.filePath(QStringLiteral("library"));
    QDir().mkpath(library);
    // toEncoded writes the blank in "lm 358.pdf" as %20, while the application must receive the
    // decoded path.
    opener.open(QString::fromLatin1(QUrl::fromLocalFile(sheet).toEncoded()), library);
    EXPECT_EQ(handlerArguments(), (QStringList{QStringLiteral("1"), sheet}));
    // A file URL with a host names another machine, so it is an error rather than the local path
    // /sheets/x.pdf.
    EXPECT_THROW(opener.open(QStringLiteral("file://elsewhere.example.org/sheets/x.pdf"), library), FileError);
}

TEST_F(DocumentOpening, AMissingFileIsTheSystemsMessageWithThePath)
{
    const QString missing = home.filePath(QStringLiteral("gone/74hc00.pdf"));
    try {
        opener.open(missing, QString());
        FAIL() << "no error for a missing file";
    } catch (const FileError& e) {
        EXPECT_TRUE(e.message().contains(missing)) << e.message().toStdString();
        EXPECT_TRUE(e.message().endsWith(QLatin1String("No such file or directory"))) << e.message().toStdString();
    }
    EXPECT_EQ(handlerArguments(1000), QStringList{});
}

TEST_F(DocumentOpening, AnEmptyValueAndTheNonePlaceholderDoNothing)
{
    // A file named "~" beside the library is no datasheet either: "~" stands for none.
    writeFile(home.filePath(QStringLiteral("~")), "%PDF-1.4\n");
    // The folder passed is the one holding the file "~", so without the placeholder rule the name
    // would lead to an existing file. Blanks around the tilde make no difference.
    for (const QString& none : {QString(), QStringLiteral("~"), QStringLiteral(" ~ ")})
        EXPECT_NO_THROW(opener.open(none, home.path()));
    EXPECT_EQ(handlerArguments(1000), QStringList{});
}

TEST_F(DocumentOpening, ARelativePathIsTakenFromTheLibrarysFolder)
{
    const QString library = home.filePath(QStringLiteral("libraries"));
    QDir().mkpath(library + QStringLiteral("/datasheets"));
    const QString sheet = library + QStringLiteral("/datasheets/lm358.pdf");
    writeFile(sheet, "%PDF-1.4\n");
    // The working folder holds a file of the same name, which must not be the one opened.
    const QString working = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(home.path()));
    QDir().mkpath(QStringLiteral("datasheets"));
    writeFile(QStringLiteral("datasheets/lm358.pdf"), "%PDF-1.4\n");

    opener.open(QStringLiteral("datasheets/lm358.pdf"), library);
    // The working folder belongs to the whole process, so it goes back as soon as the call under
    // test has returned.
    QDir::setCurrent(working);
    EXPECT_EQ(handlerArguments(), (QStringList{QStringLiteral("1"), sheet}));
}

TEST_F(DocumentOpening, LaunchersAndProgramsAreRefusedAndNeverReachTheDesktop)
{
    // Without an execute bit, so a refusal of these files has to come from their name or content.
    const QFileDevice::Permissions plain = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QByteArray launcher = "[Desktop Entry]\nType=Application\nName=x\nExec=/bin/true\n";
    // Each case gives the opener a different ground: "launcher" has no suffix to go by, and
    // sheet.pdf is a PDF in name and content that is refused for its execute bit alone.
    const struct {
        const char* name;
        // A byte array because the ELF case holds zero bytes and states its length of 20. Its
        // "\x7f" is a literal apart, since the E of "ELF" would otherwise be read as another hex
        // digit.
        QByteArray content;
        QFileDevice::Permissions permissions;
        const char* reason;
    } cases[] = {
        {"viewer.desktop", launcher, plain, "desktop launcher"},
        {"VIEWER.DESKTOP", launcher, plain, "desktop launcher"},
        {"launcher", launcher, plain, "desktop launcher"},
        {"install.sh", "#!/bin/sh\ntrue\n", plain, "program"},
        {"sheet.pdf", "%PDF-1.4\n", plain | QFileDevice::ExeOwner, "program"},
        // The content decides as well as the name and the mode.
        {"launcher.pdf", launcher, plain, "desktop launcher"},
        {"elf.pdf", QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0\x3e\0", 20), plain, "program"},
        {"script.pdf", "#!/bin/sh\ntouch pwned\n", plain, "program"},
    };
    for (const auto& c : cases) {
        const QString file = home.filePath(QLatin1String(c.name));
        writeFile(file, c.content, c.permissions);
        try {
            opener.open(file, QString());
            // Records the failure and goes on, where FAIL would return and leave the remaining
            // cases unchecked.
            ADD_FAILURE() << "no error for " << c.name;
        } catch (const FileError& e) {
            EXPECT_TRUE(e.message().contains(file)) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QLatin1String(c.reason))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QLatin1String("not a document"))) << e.message().toStdString();
        }
    }
    // What is no regular file is no document.
    const QString folder = home.filePath(QStringLiteral("folder.pdf"));
    QDir().mkpath(folder);
    // /dev/null exists and is no folder, so only a check for a regular file turns it away.
    for (const auto& [file, reason] : {std::pair{folder, "it is a folder"}, std::pair{QStringLiteral("/dev/null"), "no regular file"}}) {
        try {
            opener.open(file, QString());
            ADD_FAILURE() << "no error for " << file.toStdString();
        } catch (const FileError& e) {
            EXPECT_TRUE(e.message().contains(file)) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QLatin1String(reason))) << e.message().toStdString();
        }
    }
    // One wait covers all the cases above, as a single launch among them would have left the file.
    EXPECT_EQ(handlerArguments(1000), QStringList{});
}

TEST_F(DocumentOpening, AnOpenerThatFindsNoApplicationIsAFailureWithThePath)
{
    // xdg-open's code for "no method available for opening" the file.
    replaceOpener("#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n");
    const QString sheet = home.filePath(QStringLiteral("74hc00.pdf"));
    writeFile(sheet, "%PDF-1.4\n");
    // open returns without waiting for the exit code, so the code 3 cannot be thrown and has to
    // come through the failed signal.
    EXPECT_NO_THROW(opener.open(sheet, QString()));
    const QStringList got = failuresAfter();
    ASSERT_EQ(got.size(), 1) << got.join(QLatin1Char('|')).toStdString();
    // One line for the box; what the opener said for its details.
    EXPECT_EQ(got[0], QStringLiteral("The desktop has no application that opens ") + sheet);
    // The exit code settles the message, while the details carry what the script wrote to its
    // error output.
    EXPECT_TRUE(failureDetails.value(0).contains(QLatin1String("no method available"))) << failureDetails.value(0).toStdString();
}

TEST_F(DocumentOpening, AnOpenerThatSucceedsIsNoFailure)
{
    replaceOpener("#!/bin/sh\nexit 0\n");
    const QString sheet = home.filePath(QStringLiteral("74hc00.pdf"));
    writeFile(sheet, "%PDF-1.4\n");
    opener.open(sheet, QString());
    EXPECT_EQ(failuresAfter(1000), QStringList{});
}

// The desktop's open handler needs a display: a private X server stands in for one.
class VirtualDisplay {
public:
    bool start()
    {
        server_.setProgram(QStringLiteral("Xvfb"));
        // With -displayfd the server picks a free display number itself and writes it to the given
        // descriptor, here its standard output, so runs side by side do not collide.
        server_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                              QStringLiteral("800x600x24")});
        // Server errors go straight to the test's own error output, which leaves standard output
        // to the display number.
        server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server_.start();
        if (!server_.waitForStarted(10000))
            return false;
        // The number may arrive in pieces, so this waits for a whole line. It also ends when the
        // server exits or stays silent for 10 seconds; with nothing to read, the number is then
        // empty and start reports failure.
        while (!server_.canReadLine() && server_.waitForReadyRead(10000)) {
        }
        const QByteArray number = server_.readLine().trimmed();
        if (number.isEmpty())
            return false;
        // A number of 99 becomes ":99", the form in which X clients and child processes look for
        // it.
        qputenv("DISPLAY", ":" + number);
        return true;
    }
    ~VirtualDisplay()
    {
        // Asks the server to end and gives it 5 seconds; the destructor of QProcess kills one that
        // is still running. If it never started, both calls do nothing.
        server_.terminate();
        server_.waitForFinished(5000);
    }

private:
    QProcess server_;
};

} // namespace

int main(int argc, char** argv)
{
    // A missing program ends the run with exit code 1, so a machine that cannot run these tests
    // does not count as passing them.
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        std::fprintf(stderr, "document_opener_tests needs xdg-open (xdg-utils) and Xvfb (xvfb)\n");
        return 1;
    }
    // Declared before the application, so it is destroyed after it and the server outlives the
    // connection to it.
    VirtualDisplay display;
    if (!display.start()) {
        std::fprintf(stderr, "document_opener_tests: the X server Xvfb did not start\n");
        return 1;
    }
    // No desktop session of the machine may choose the launcher; xdg-open's generic mode
    // reads the XDG home each test sets up.
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                             "XDG_SESSION_DESKTOP", "BROWSER", "WAYLAND_DISPLAY"})
        qunsetenv(name);
    // The platform is chosen in the constructor of QGuiApplication, so this and DISPLAY must be
    // set before it. xcb makes Qt use the private X server.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
