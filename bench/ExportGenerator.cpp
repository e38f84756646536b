/*
 * Generates pattern and component exports as text, passed through a buffering writer that also
 * counts the bytes. Variety comes from a seeded std::mt19937 reduced with %, not from a library
 * distribution, whose results may differ between implementations. Both exports take names from
 * patternName(), so components refer to patterns that exist when the pattern export has the same
 * name order and at least as many patterns.
 */
#include "bench/ExportGenerator.h"

#include <QFile>
#include <random>
#include <stdexcept>
#include <string>

namespace velmora::bench {

namespace {

class Writer {
public:
    explicit Writer(const QString& path) : file_(path)
    {
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("cannot write " + path.toStdString());
        buffer_.reserve(1 << 20);
    }
    ~Writer() { flush(); }
    Writer& operator<<(const std::string& text)
    {
        buffer_ += text;
        // Flushing above 1,044,480 bytes leaves room for a further piece of up to 4096 bytes
        // within the reserved buffer, without reallocation.
        if (buffer_.size() > (1 << 20) - 4096)
            flush();
        return *this;
    }
    // Flushes first, because total_ leaves out what still waits in the buffer.
    qint64 written() { flush(); return total_; }

private:
    void flush()
    {
        file_.write(buffer_.data(), qint64(buffer_.size()));
        total_ += qint64(buffer_.size());
        buffer_.clear();
    }
    QFile file_;
    std::string buffer_;
    qint64 total_ = 0;
};

std::string fixed(double value, int decimals = 3)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

} // namespace

QString patternName(int index, NameOrder order)
{
    // Zero padding keeps text order equal to number order up to PAT999999.
    if (order == NameOrder::InFileOrder)
        return QStringLiteral("PAT%1").arg(index, 6, 10, QLatin1Char('0'));
    static const char* const families[] = {"BGA",  "CAP",  "CONN", "DFN", "DIP", "HDR",  "IND",   "LED",   "LGA", "QFN",
                                           "QFP",  "RES",  "SIP",  "SMA", "SOD", "SOIC", "SOT",   "TO",    "TSSOP", "XTAL"};
    // A fixed shuffle of the indexes: the family, the pad count in the name and the rest.
    const unsigned h = unsigned(index) * 2654435761u;
    // The index in base 36 keeps names distinct where family and number coincide. Index 0 gives
    // BGA-2_000000, index 1 gives SOIC-97_000001.
    return QStringLiteral("%1-%2_%3")
        .arg(QLatin1String(families[(h >> 4) % 20]))
        .arg((h >> 12) % 97 + 2)
        .arg(index, 6, 36, QLatin1Char('0'))
        .toUpper();
}

qint64 writePatternExport(const QString& path, int patterns, unsigned seed, NameOrder order)
{
    std::mt19937 random(seed);
    const double pitches[] = {0.4, 0.5, 0.65, 0.8, 0.95, 1.0, 1.27, 2.54};
    Writer out(path);
    out << "(AsciiLibrary \"pattern\"\n  (Name \"Generated\")\n  (Hint \"generated for measurements\")\n  (Patterns\n";
    for (int i = 0; i < patterns; ++i) {
        const bool throughHole = i % 3 == 0;
        // Gives 2 to 48 pads. The order of the draws shapes the output: a through-hole pattern
        // draws once more, for its hole, so an added or moved draw changes what follows.
        const int pads = 2 + int(random() % 47);
        const double pitch = pitches[random() % 8];
        out << "    (Pattern \"" << patternName(i, order).toStdString() << "\"\n      (Origin 0 0)\n";
        if (throughHole)
            out << "      (PadHole " << fixed(0.6 + (random() % 8) * 0.1, 1) << ")\n";
        for (int pad = 1; pad <= pads; ++pad)
            out << "      (Pad " << std::to_string(pad) << " (Position " << fixed(pad * pitch) << " "
                << fixed(-1.1) << ") (PadStyle \"rect 0.6x0.7\"))\n";
        out << "      (Categories\n        (CategoryTypeType \"Package\" \"GEN\")\n"
            << "        (CategoryTypeType \"Pitch\" \"Pitch " << fixed(pitch, 2) << "mm\")\n      )\n    )\n";
    }
    out << "  )\n)\n";
    return out.written();
}

qint64 writeComponentExport(const QString& path, const ComponentExportShape& shape, unsigned seed)
{
    std::mt19937 random(seed);
    Writer out(path);
    out << "(AsciiLibrary \"component\"\n  (Name \"Generated\")\n  (Hint \"generated\")\n  (Components\n";
    for (int i = 0; i < shape.components; ++i) {
        out << "    (Component\n      (Part \"C" << std::to_string(i) << "\")\n";
        // A count of zero leaves out the line and its draw, and also avoids a remainder by zero.
        if (shape.patterns > 0)
            out << "      (Pattern \"" << patternName(int(random() % unsigned(shape.patterns)), shape.names).toStdString() << "\")\n";
        out << "      (Attributes\n";
        if (shape.manufacturers > 0)
            out << "        (Manufacturer \"Maker " << std::to_string(random() % unsigned(shape.manufacturers)) << "\")\n";
        if (shape.datasheets > 0)
            out << "        (Datasheet \"/data/sheets/ds" << std::to_string(random() % unsigned(shape.datasheets))
                << ".pdf\")\n";
        out << "      )\n    )\n";
    }
    out << "  )\n)\n";
    return out.written();
}

} // namespace velmora::bench
