#pragma once

#include <QByteArray>
#include <QString>
#include <string>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace velmora {

// Lengths are kept in whole nanometres (millionths of a millimetre): exports give
// millimetres with a few decimals, which such an integer holds exactly, and the pads of a
// row step by equal distances, which the stored form writes once.
using Nanometres = std::int64_t;

double millimetres(Nanometres length);
// The length in millimetres as an export writes it: no trailing zeros, a full stop.
QString millimetreText(Nanometres length);
// The text of a millimetre number in an export (an optional sign, digits, at most one full
// stop), rounded to the nanometre; nothing when it is no such number.
std::optional<Nanometres> parseMillimetres(std::string_view text);

// One pad of a pattern as its export line gives it.
struct Pad {
    QString number;
    Nanometres x = 0;
    Nanometres y = 0;
    QString shape;  // the style's shape word, as written ("rect", "round", ...)
    Nanometres width = 0;
    Nanometres height = 0;  // a size of one figure gives the height of the width

    bool operator==(const Pad&) const = default;
};

// What the catalog keeps of a pattern's geometry.
struct PadGeometry {
    Nanometres drill = 0;  // the pattern's hole; 0 without one
    std::vector<Pad> pads;

    bool operator==(const PadGeometry&) const = default;
};

// Reads one pad element of an export, from its first word on: `Pad NUMBER (Position X Y)
// (PadStyle "SHAPE W[xH]")`. Nothing when the position, the style or a size is missing or
// is no number.
std::optional<Pad> parsePadElement(std::string_view element);

// Writes the compact stored form as the pads come, without a copy of them: the pads in
// file order, each as what changed from the pad before (a number one higher, the same
// step and the same style take one byte together). An import writes millions of pads, so
// it reads each element where it lies in the line.
class PadGeometryWriter {
public:
    PadGeometryWriter();
    // False, adding nothing, when the element is not a pad parsePadElement reads.
    bool addPadElement(std::string_view element);
    void addPad(const Pad& pad);
    void setDrill(Nanometres drill) { drill_ = drill; }
    // The stored form of what was added; the writer starts afresh.
    QByteArray take();

    // The style of the last pad element read, as written and as read: the pads of a row
    // share one, which is then read once.
    struct StyleSeen {
        std::string written;
        std::string shape;
        Nanometres width = 0;
        Nanometres height = 0;
    };

private:
    void add(std::string_view number, Nanometres x, Nanometres y, std::string_view shape, Nanometres width,
             Nanometres height);
    // Writes the pads counted in asBefore_.
    void writeRun();

    struct Style {
        std::string shape;
        Nanometres width;
        Nanometres height;
    };
    QByteArray out_;
    Nanometres drill_ = 0;
    std::int64_t number_ = 0;  // the pad before's, when it is a plain count; else -1
    Nanometres x_ = 0, y_ = 0, stepX_ = 0, stepY_ = 0;
    std::vector<Style> styles_;
    std::size_t style_ = 0;
    std::uint64_t pads_ = 0;
    std::uint64_t asBefore_ = 0;  // pads like the one before them, not yet written
    StyleSeen styleSeen_;
};

QByteArray encodePadGeometry(const PadGeometry& geometry);
// Raises CatalogError when `stored` is not such a form.
PadGeometry decodePadGeometry(const QByteArray& stored);

// The two pads nearest each other of those that lie on one line (the same x or the same y
// within 0.01 mm), and their centres' distance; nothing when no two pads lie on one line.
struct PadsInLine {
    const Pad* first = nullptr;
    const Pad* second = nullptr;
    Nanometres distance = 0;
};
std::optional<PadsInLine> nearestPadsInLine(const PadGeometry& geometry);

// Whether `distance` agrees with `pitch` within 2 %, or with a whole multiple of it: the
// pads of a row with one left out, or of the one side of a SOT-23, lie two pitches apart.
bool agreesWithPitch(Nanometres distance, double pitchMillimetres);

// The shapes the preview draws as themselves; any other is drawn as its bounding box.
bool isKnownPadShape(const QString& shape);
// Whether the shape is drawn as a circle or an oval (round ends).
bool isRoundPadShape(const QString& shape);

} // namespace velmora
