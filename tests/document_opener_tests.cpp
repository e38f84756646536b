#include "catalog/CatalogError.h"
#include "ui/DocumentOpener.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <gtest/gtest.h>

using namespace velmora;

namespace {

void writeFile(const QString& path, const QByteArray& content, QFileDevice::Permissions permissions = {})
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
    file.close();
    if (permissions)
        file.setPermissions(permissions);
}

// A desktop of its own: an XDG home in which a small script is the default application
// for PDF files and https addresses; it writes the arguments it was started with to a file.
class DocumentOpening : public ::testing::Test {
protected:
    QTemporaryDir home;
    QString received = home.filePath(QStringLiteral("received"));

    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        const QString data = home.filePath(QStringLiteral("data"));
        const QString config = home.filePath(QStringLiteral("config"));
        QDir().mkpath(data + QStringLiteral("/applications"));
        QDir().mkpath(config);
        const QString script = home.filePath(QStringLiteral("viewer.sh"));
        writeFile(script,
                  "#!/bin/sh\n{ echo \"$#\"; printf '%s\\n' \"$@\"; } > \"" + QFile::encodeName(received)
                      + ".part\" && mv \"" + QFile::encodeName(received) + ".part\" \"" + QFile::encodeName(received)
                      + "\"\n",
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        writeFile(data + QStringLiteral("/applications/velmora-test-viewer.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Velmora test viewer\nExec=" + QFile::encodeName(script)
                      + " %u\nMimeType=application/pdf;x-scheme-handler/https;\n");
        writeFile(config + QStringLiteral("/mimeapps.list"),
                  "[Default Applications]\napplication/pdf=velmora-test-viewer.desktop\n"
                  "x-scheme-handler/https=velmora-test-viewer.desktop\n");
        qputenv("XDG_DATA_HOME", QFile::encodeName(data));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    }

    // The handler's argument lines, once it has run; empty when it did not run in time.
    QStringList handlerArguments(int waitMs = 15000)
    {
        const QDeadlineTimer deadline(waitMs);
        while (!QFile::exists(received) && !deadline.hasExpired())
            QThread::msleep(50);
        QFile file(received);
        if (!file.open(QIODevice::ReadOnly))
            return {};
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
    writeFile(sheet, "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");

    openDocument(sheet);
    const QStringList args = handlerArguments();
    ASSERT_EQ(args.size(), 2) << args.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(args[0], QStringLiteral("1"));
    EXPECT_EQ(args[1], sheet);
}

TEST_F(DocumentOpening, AWebAddressGoesToTheBrowser)
{
    const QString address = QStringLiteral("https://example.com/sheets/74hc00.pdf");
    openDocument(address);
    EXPECT_EQ(handlerArguments(), (QStringList{QStringLiteral("1"), address}));
}

TEST_F(DocumentOpening, AMissingFileIsTheSystemsMessageWithThePath)
{
    const QString missing = home.filePath(QStringLiteral("gone/74hc00.pdf"));
    try {
        openDocument(missing);
        FAIL() << "no error for a missing file";
    } catch (const FileError& e) {
        EXPECT_TRUE(e.message().contains(missing)) << e.message().toStdString();
        EXPECT_TRUE(e.message().endsWith(QLatin1String("No such file or directory"))) << e.message().toStdString();
    }
    EXPECT_EQ(handlerArguments(1000), QStringList{});
}

TEST_F(DocumentOpening, AnEmptyValueDoesNothing)
{
    EXPECT_NO_THROW(openDocument(QString()));
    EXPECT_EQ(handlerArguments(1000), QStringList{});
}

// The desktop's open handler needs a display: a private X server stands in for one.
class VirtualDisplay {
public:
    bool start()
    {
        server_.setProgram(QStringLiteral("Xvfb"));
        server_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                              QStringLiteral("800x600x24")});
        server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server_.start();
        if (!server_.waitForStarted(10000))
            return false;
        while (!server_.canReadLine() && server_.waitForReadyRead(10000)) {
        }
        const QByteArray number = server_.readLine().trimmed();
        if (number.isEmpty())
            return false;
        qputenv("DISPLAY", ":" + number);
        return true;
    }
    ~VirtualDisplay()
    {
        server_.terminate();
        server_.waitForFinished(5000);
    }

private:
    QProcess server_;
};

} // namespace

int main(int argc, char** argv)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        std::fprintf(stderr, "document_opener_tests needs xdg-open (xdg-utils) and Xvfb (xvfb)\n");
        return 1;
    }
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
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
