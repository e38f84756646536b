/*
 * Guards the start of an import and fingerprints its input. checkExportBeforeImport() opens the
 * path through openExport(), reads one window of bytes and lets declaredKind() look for a library
 * declaration in it, so a wrong export is refused with a FileError. ExportContentHash is
 * independent of that check: it gathers bytes through add() and gives its digest after completed()
 * was called.
 */
#include "import/ExportFile.h"

#include "catalog/CatalogError.h"
#include "catalog/ImportRecord.h"

#include <QFile>
#include <QFileInfo>
#include <array>

namespace velmora {

namespace {

// The declaration stands at the very start of an export; a start that does not hold it
// within these bytes declares nothing.
constexpr qint64 declarationWindow = 4096;

constexpr std::string_view libraryKeyword = "AsciiLibrary";

bool isBlank(char b)
{
    return b == ' ' || b == '\t' || b == '\r' || b == '\n';
}

bool isLineBlank(char b)
{
    return b == ' ' || b == '\t';
}

} // namespace

void openExport(QFile& file, const QString& path)
{
    // The look comes before the open because opening a pipe could already block. A folder is
    // tested ahead of the general case only to get its own message.
    const QFileInfo info(path);
    if (!info.exists())
        throw FileError(QStringLiteral("Cannot open the export \"%1\": it does not exist").arg(path));
    if (info.isDir())
        throw FileError(QStringLiteral("Cannot open the export \"%1\": it is a folder").arg(path));
    if (!info.isFile())
        throw FileError(QStringLiteral("Cannot open the export \"%1\": it is not a regular file (a device, a pipe or "
                                       "a socket)")
                            .arg(path));
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("Cannot open the export \"%1\": %2").arg(path, file.errorString()));
    // The name may have been given to something else between the look and the open.
    if (file.isSequential()) {
        file.close();
        throw FileError(QStringLiteral("Cannot open the export \"%1\": it is not a regular file").arg(path));
    }
}

std::string_view declaredKind(std::string_view text)
{
    // Line breaks are skipped only before the parenthesis; after it, the keyword and the quoted
    // kind must share its line. In (AsciiLibrary "pattern" the keyword ends before index 13, the
    // quote stands at 14, and start 15 and end 22 give the 7 letters of the kind.
    std::size_t p = 0;
    while (p < text.size() && isBlank(text[p]))
        ++p;
    if (p == text.size() || text[p] != '(')
        return {};
    ++p;
    while (p < text.size() && isLineBlank(text[p]))
        ++p;
    if (text.substr(p, libraryKeyword.size()) != libraryKeyword)
        return {};
    p += libraryKeyword.size();
    const std::size_t afterKeyword = p;
    while (p < text.size() && isLineBlank(text[p]))
        ++p;
    // At least one blank must part the keyword from the quote, so a longer word that begins with
    // the keyword declares nothing.
    if (p == afterKeyword || p == text.size() || text[p] != '"')
        return {};
    const std::size_t start = p + 1;
    const std::size_t end = text.find('"', start);
    if (end == std::string_view::npos)
        return {};
    const std::string_view kind = text.substr(start, end - start);
    // The result is a view into the caller's bytes, so it is valid only as long as they are.
    if (kind == patternExportKind || kind == componentExportKind)
        return kind;
    return {};
}

void checkExportBeforeImport(const QString& path, const char* kind)
{
    QFile file;
    openExport(file, path);
    std::array<char, declarationWindow> start;
    const qint64 got = file.read(start.data(), qint64(start.size()));
    if (got < 0)
        throw FileError(QStringLiteral("Cannot read the export \"%1\": %2").arg(path, file.errorString()));
    const std::string_view declared = declaredKind(std::string_view(start.data(), std::size_t(got)));
    // An empty export, or one that declares neither kind, passes here; only a declaration of the
    // other kind is refused.
    if (!declared.empty() && declared != kind)
        throw FileError(QStringLiteral("The export \"%1\" is a %2 library's export, not a %3 library's: nothing was "
                                       "imported")
                            .arg(path, QLatin1String(declared.data(), qsizetype(declared.size())),
                                 QLatin1String(kind)));
}

ExportContentHash::ExportContentHash() : hash_(exportHashAlgorithm) {}

void ExportContentHash::add(const char* data, qsizetype size)
{
    hash_.addData(QByteArrayView(data, size));
}

QString ExportContentHash::hex() const
{
    // The digest of a partly read export would look like any other, so none is given before
    // completed().
    return whole_ ? QString::fromLatin1(hash_.result().toHex()) : QString();
}

} // namespace velmora
