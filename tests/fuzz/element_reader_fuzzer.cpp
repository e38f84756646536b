// libFuzzer target: any bytes as an export, read by both imports into one in-memory
// SQLite catalog. Catalog errors are what the rules allow (a name too long for its
// column, a NUL byte); anything else, or a sanitizer report, is a defect.
#include "catalog/Catalog.h"
#include "catalog/CatalogError.h"
#include "import/ComponentImport.h"
#include "import/PatternImport.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace velmora;

namespace {

struct Harness {
    int argc = 1;
    char name[16] = "fuzzer";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    QTemporaryDir dir;
    QString exportPath = dir.filePath(QStringLiteral("input.asc"));
    std::unique_ptr<Catalog> catalog;

    Harness()
    {
        ConnectionSettings settings;
        settings.database = dir.filePath(QStringLiteral("fuzz.sqlite"));
        settings.createIfMissing = true;
        catalog = std::make_unique<Catalog>(settings);
    }
};

Harness& harness()
{
    static Harness h;
    return h;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    Harness& h = harness();
    {
        QFile file(h.exportPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    for (int reader = 0; reader < 2; ++reader) {
        try {
            if (reader == 0)
                ReadASCIIPatterns(*h.catalog, h.exportPath, QStringLiteral("/fuzz/patterns.lib"));
            else
                ReadASCIIComponents(*h.catalog, h.exportPath, QStringLiteral("/fuzz/components.eli"));
        } catch (const CatalogError&) {
        }
    }
    return 0;
}
