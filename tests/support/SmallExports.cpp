/*
 * Builds small library exports as text in memory and writes each in one go. Each component names
 * the pattern P0, which a pattern export holds once its count is at least 1.
 */
#include "tests/support/SmallExports.h"

#include <QByteArray>
#include <QFile>

namespace velmora::test {

namespace {

bool write(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

} // namespace

bool writeSmallPatterns(const QString& path, int count)
{
    QByteArray text = "(AsciiLibrary \"pattern\"\n (Patterns\n";
    // A count of 0 leaves the list empty, and the export is still closed properly.
    for (int i = 0; i < count; ++i)
        text += "  (Pattern \"P" + QByteArray::number(i) + "\"\n   (Pad 1 (Position 0 0))\n  )\n";
    text += " )\n)\n";
    return write(path, text);
}

bool writeSmallComponents(const QString& path, int count)
{
    QByteArray text = "(AsciiLibrary \"component\"\n (Components\n";
    for (int i = 0; i < count; ++i)
        text += "  (Component\n   (Part \"C" + QByteArray::number(i) + "\")\n   (Pattern \"P0\")\n  )\n";
    text += " )\n)\n";
    return write(path, text);
}

} // namespace velmora::test
