#include "search/ui/DocumentOpener.h"

#include "catalog/CatalogError.h"
#include "catalog/DatasheetLocation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <cerrno>
#include <memory>
#include <sys/stat.h>

namespace velmora {

namespace {

// What an opener may leave on its error channel is kept for the message, up to this much.
constexpr qsizetype errorTextKept = 4096;

// The operating system's own words for why the file cannot be reached, or empty.
QString unreachableReason(const QString& path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) == 0)
        return {};
    return qt_error_string(errno);
}

// Why the file is no document the desktop may be handed, or empty. The content decides
// as much as the name: a launcher or a program keeps its kind under any name.
QString refusalReason(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return QStringLiteral("it is a folder, not a document");
    if (!info.isFile())
        return QStringLiteral("it is no regular file (a device, a pipe or a socket), not a document");
    // By name and by content apart: a name that gives a type at once (".pdf") would hide
    // what the content is, and the desktop may look at either.
    const QMimeDatabase types;
    const QMimeType byName = types.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    const QMimeType byContent = types.mimeTypeForFile(info, QMimeDatabase::MatchContent);
    QFile file(path);
    const QByteArray start = file.open(QIODevice::ReadOnly) ? file.read(64) : QByteArray();
    const auto isType = [&](const char* name) {
        return byName.inherits(QLatin1String(name)) || byContent.inherits(QLatin1String(name));
    };
    if (isType("application/x-desktop") || info.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0
        || start.trimmed().startsWith("[Desktop Entry]"))
        return QStringLiteral("it is a desktop launcher, not a document");
    static const char* const programTypes[] = {
        "application/x-executable",          "application/x-pie-executable",
        "application/x-sharedlib",           "application/x-shellscript",
        "application/x-ms-dos-executable",   "application/vnd.microsoft.portable-executable",
    };
    bool program = info.isExecutable() || start.startsWith("\x7f" "ELF") || start.startsWith("#!");
    for (const char* programType : programTypes)
        program = program || isType(programType);
    if (program)
        return QStringLiteral("it is a program, not a document");
    return {};
}

// xdg-open's exit codes, as its manual gives them.
QString openerFailure(const QString& shown, int code)
{
    QString message;
    switch (code) {
    case 2:
        message = QStringLiteral("The desktop cannot open %1: the file does not exist").arg(shown);
        break;
    case 3:
        message = QStringLiteral("The desktop has no application that opens %1").arg(shown);
        break;
    case 4:
        message = QStringLiteral("The application that the desktop chose for %1 failed").arg(shown);
        break;
    default:
        message = QStringLiteral("The desktop's opener xdg-open could not open %1 (it ended with code %2)")
                      .arg(shown)
                      .arg(code);
    }
    return message;
}

} // namespace

DocumentOpener::DocumentOpener(QObject* parent) : QObject(parent)
{
}

void DocumentOpener::open(const QString& pathOrAddress, const QString& folder)
{
    if (namesNoDatasheet(pathOrAddress))
        return;

    QUrl url;
    QString shown = pathOrAddress;
    if (isWebAddress(pathOrAddress)) {
        url = webAddress(pathOrAddress);
    } else {
        // A local-file URL, never the bare text, so that no path reaches the desktop's
        // launcher as an option or a command.
        shown = datasheetFileIn(pathOrAddress, folder);
        if (shown.isEmpty())
            throw FileError(QStringLiteral("The datasheet %1 is not opened: it names no file of this computer")
                                .arg(pathOrAddress));
        const QString reason = unreachableReason(shown);
        if (!reason.isEmpty())
            throw FileError(QStringLiteral("The datasheet %1 cannot be opened: %2").arg(shown, reason));
        const QString refusal = refusalReason(shown);
        if (!refusal.isEmpty())
            throw FileError(QStringLiteral("The datasheet %1 is not opened: %2").arg(shown, refusal));
        url = QUrl::fromLocalFile(shown);
    }

    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        throw Error(QStringLiteral("%1 cannot be opened: the desktop's opener xdg-open is not installed").arg(shown));
    auto process = std::make_unique<QProcess>(this);
    const auto errorText = std::make_shared<QString>();
    QProcess* running = process.get();
    running->setProgram(opener);
    running->setArguments({QString::fromLatin1(url.toEncoded())});
    running->setStandardOutputFile(QProcess::nullDevice());
    connect(running, &QProcess::readyReadStandardError, running, [running, errorText] {
        errorText->append(QString::fromLocal8Bit(running->readAllStandardError()));
        if (errorText->size() > errorTextKept)
            errorText->remove(0, errorText->size() - errorTextKept);
    });
    connect(running, &QProcess::finished, this, [this, running, errorText, shown](int code, QProcess::ExitStatus status) {
        errorText->append(QString::fromLocal8Bit(running->readAllStandardError()));
        running->deleteLater();
        if (status != QProcess::NormalExit)
            emit failed(QStringLiteral("The desktop's opener xdg-open ended abnormally while opening %1").arg(shown),
                        errorText->trimmed());
        else if (code != 0)
            // xdg-open may say much (17 lines when no application opens a file): the box
            // says what happened in one line and keeps the opener's words in its details.
            emit failed(openerFailure(shown, code), errorText->trimmed());
    });
    running->start();
    if (!running->waitForStarted())
        throw Error(QStringLiteral("%1 cannot be opened: the desktop's opener xdg-open did not start: %2")
                        .arg(shown, running->errorString()));
    // From here the process belongs to this object until it has finished.
    process.release();
    running->closeWriteChannel();
}

} // namespace velmora
