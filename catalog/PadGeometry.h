#pragma once

#include <QByteArray>
#include <QString>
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

// The compact stored form: the pads in file order, each written as what changed from the
// pad before (a number one higher, the same step, the same style take one byte together).
QByteArray encodePadGeometry(const PadGeometry& geometry);
// Raises CatalogError when `stored` is not such a form.
PadGeometry decodePadGeometry(const QByteArray& stored);

// The shapes the preview draws as themselves; any other is drawn as its bounding box.
bool isKnownPadShape(const QString& shape);
// Whether the shape is drawn as a circle or an oval (round ends).
bool isRoundPadShape(const QString& shape);

} // namespace velmora
