// Draws the page "check catalog" of the main window after a check of a few crafted
// libraries: usage CheckPageShot PICTURE. Runs offscreen (QT_QPA_PLATFORM=offscreen); the
// window is painted into the picture with QWidget::grab.
#include "app/VelmoraApplication.h"
#include "app/VelmoraMain.h"
#include "catalog/Catalog.h"
#include "catalog/CatalogError.h"
#include "import/ComponentImport.h"
#include "import/PatternImport.h"
#include "tests/support/LibraryExports.h"

#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdio>

using namespace velmora;
using velmora::test::componentExport;
using velmora::test::patternExport;

namespace {

// Creates missing folders on the way, so a name like libs/sheets/lm358.pdf works, and throws when
// the file is not written whole. The default bytes fill the .lib and .eli files.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes = "library")
{
    const QString path = dir.filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw Error(QStringLiteral("cannot write %1").arg(path));
    return path;
}

} // namespace

int main(int argc, char** argv)
{
    VelmoraApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PICTURE\n", argv[0]);
        return 2;
    }
    QTemporaryDir dir;
    ConnectionSettings settings;
    settings.database = dir.filePath(QStringLiteral("catalog.sqlite"));
    settings.createIfMissing = true;
    auto catalog = std::make_unique<Catalog>(settings);

    // Writes and imports an export together with its .lib file. It uses the catalog through the
    // local pointer, so calls must come before the move into the window.
    const auto patterns = [&](const char* base, std::initializer_list<velmora::test::P> list) {
        ReadASCIIPatterns(*catalog, writeFile(dir, QStringLiteral("libs/%1.asc").arg(QLatin1String(base)), patternExport(list)),
                          writeFile(dir, QStringLiteral("libs/%1.lib").arg(QLatin1String(base))));
    };
    patterns("ic-smd", {{"SO8", 8}, {"SO14", 14}, {"SOT23", 3}, {"QFN16", 16}});
    // SO8 has 8 pads in both libraries, while SOT23 has 3 in the first and 4 here, so one name
    // repeats alike and the other with a difference.
    patterns("ic-smd-old", {{"SO8", 8}, {"SOT23", 4}});
    patterns("through-hole", {{"DIP8", 8}, {"DIP14", 14}, {"TO220", 3}});
    patterns("connectors", {{"HDR1X4", 4}});
    // The export goes only after its import has read it, so the check runs with that source file
    // missing.
    QFile::remove(dir.filePath(QStringLiteral("libs/connectors.asc")));
    writeFile(dir, QStringLiteral("libs/sheets/lm358.pdf"), "%PDF");
    // SOT23-5 is in no pattern list above, sheets/tl072.pdf is never written and MCP6001 has no
    // datasheet, while sheets/lm358.pdf does exist beside the export.
    ReadASCIIComponents(*catalog,
                        writeFile(dir, QStringLiteral("libs/analog.asc"),
                                  componentExport({{"LM358", "SO8", "sheets/lm358.pdf"},
                                                   {"LM358N", "DIP8", "sheets/lm358.pdf"},
                                                   {"TL072", "SO8", "sheets/tl072.pdf"},
                                                   {"MCP6001", "SOT23-5", ""},
                                                   {"NE555", "SO8", "https://example.org/ne555.pdf"}})),
                        writeFile(dir, QStringLiteral("libs/analog.eli")));

    tfmVelmora window(std::move(catalog));
    window.resize(1400, 800);
    window.show();
    auto* pages = window.findChild<QTabWidget*>(QStringLiteral("pgctlVelmora"));
    // Counted from 0, this is the fifth page; a page added before it shifts the number.
    pages->setCurrentIndex(4);
    window.findChild<QPushButton*>(QStringLiteral("btnCheckCatalog"))->click();
    // Nothing waits between the click and the grab, so the picture shows what the click's handler
    // finished before it returned. save() picks the format from the file's suffix.
    const bool saved = window.grab().save(QString::fromLocal8Bit(argv[1]));
    std::printf("%s\n", saved ? "saved" : "the picture could not be saved");
    return saved ? 0 : 1;
}
