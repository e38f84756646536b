#include "catalog/PadGeometry.h"

#include "catalog/CatalogError.h"

#include <QStringList>
#include <cmath>
#include <limits>

namespace velmora {

namespace {

constexpr Nanometres perMillimetre = 1000000;
// A bound far beyond any board, which keeps every step and sum inside 64 bits.
constexpr Nanometres largest = Nanometres(1) << 52;

bool isBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Splits at blanks.
std::vector<std::string_view> words(std::string_view text)
{
    std::vector<std::string_view> found;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isBlank(text[i]))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && !isBlank(text[i]))
            ++i;
        if (i > start)
            found.push_back(text.substr(start, i - start));
    }
    return found;
}

// What follows "(WORD" up to its ")", or nothing when the element is not there.
std::optional<std::string_view> elementBody(std::string_view text, std::string_view word)
{
    for (std::size_t at = text.find('('); at != std::string_view::npos; at = text.find('(', at + 1)) {
        std::string_view rest = text.substr(at + 1);
        if (!rest.starts_with(word) || rest.size() == word.size() || !isBlank(rest[word.size()]))
            continue;
        rest.remove_prefix(word.size());
        // A quoted ")" belongs to the body.
        bool quoted = false;
        for (std::size_t i = 0; i < rest.size(); ++i) {
            if (rest[i] == '"')
                quoted = !quoted;
            else if (rest[i] == ')' && !quoted)
                return rest.substr(0, i);
        }
        return std::nullopt;
    }
    return std::nullopt;
}

QString latin1(std::string_view text) { return QString::fromLatin1(text.data(), qsizetype(text.size())); }

void putUnsigned(QByteArray& out, std::uint64_t value)
{
    while (value >= 0x80) {
        out.append(char((value & 0x7f) | 0x80));
        value >>= 7;
    }
    out.append(char(value));
}

void putSigned(QByteArray& out, std::int64_t value)
{
    putUnsigned(out, (std::uint64_t(value) << 1) ^ std::uint64_t(value >> 63));
}

void putText(QByteArray& out, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    putUnsigned(out, std::uint64_t(bytes.size()));
    out.append(bytes);
}

// Reads the stored form, raising on anything it does not hold.
class Reader {
public:
    explicit Reader(const QByteArray& bytes) : bytes_(bytes) {}

    std::uint64_t getUnsigned()
    {
        std::uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const auto byte = static_cast<unsigned char>(getByte());
            value |= std::uint64_t(byte & 0x7f) << shift;
            if (!(byte & 0x80))
                return value;
        }
        damaged();
    }
    std::int64_t getSigned()
    {
        const std::uint64_t value = getUnsigned();
        return std::int64_t(value >> 1) ^ -std::int64_t(value & 1);
    }
    Nanometres getLength()
    {
        const std::int64_t value = getSigned();
        if (value > largest || value < -largest)
            damaged();
        return value;
    }
    QString getText()
    {
        const std::uint64_t size = getUnsigned();
        if (size > std::uint64_t(bytes_.size() - at_))
            damaged();
        const QString text = QString::fromUtf8(bytes_.constData() + at_, qsizetype(size));
        at_ += qsizetype(size);
        return text;
    }
    char getByte()
    {
        if (at_ >= bytes_.size())
            damaged();
        return bytes_[at_++];
    }
    bool atEnd() const { return at_ == bytes_.size(); }
    [[noreturn]] static void damaged()
    {
        throw CatalogError(QStringLiteral("The stored pads of a pattern are damaged; importing its library again "
                                          "stores them anew"));
    }

private:
    const QByteArray& bytes_;
    qsizetype at_ = 0;
};

constexpr char storedFormat = 1;
enum PadFlags : unsigned char {
    NextNumber = 1,  // the number is one above the pad before's (the first pad's: 1)
    SameStep = 2,    // it lies as far from the pad before as that one from its own
    SameStyle = 4,   // shape and size of the pad before (the first pad's: the first style)
    Known = NextNumber | SameStep | SameStyle,
};

// The number one above `number`, when that is a plain count.
QString nextNumber(const QString& number)
{
    bool ok = false;
    const qlonglong value = number.toLongLong(&ok);
    if (!ok || value < 0 || QString::number(value) != number)
        return {};
    return QString::number(value + 1);
}

} // namespace

double millimetres(Nanometres length) { return double(length) / double(perMillimetre); }

QString millimetreText(Nanometres length)
{
    const std::uint64_t magnitude = length < 0 ? std::uint64_t(0) - std::uint64_t(length) : std::uint64_t(length);
    QString text = QString::number(magnitude / perMillimetre);
    if (const std::uint64_t part = magnitude % perMillimetre) {
        QString decimals = QStringLiteral("%1").arg(part, 6, 10, QLatin1Char('0'));
        while (decimals.endsWith(QLatin1Char('0')))
            decimals.chop(1);
        text += QLatin1Char('.') + decimals;
    }
    return length < 0 ? QLatin1Char('-') + text : text;
}

std::optional<Nanometres> parseMillimetres(std::string_view text)
{
    text = trimmed(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    Nanometres whole = 0;
    Nanometres part = 0;
    Nanometres scale = perMillimetre;
    bool digits = false;
    bool afterStop = false;
    bool roundUp = false;
    for (const char c : text) {
        if (c == '.' && !afterStop) {
            afterStop = true;
        } else if (c >= '0' && c <= '9') {
            digits = true;
            if (!afterStop) {
                whole = whole * 10 + (c - '0');
                if (whole > largest / perMillimetre)
                    return std::nullopt;
            } else if (scale > 1) {
                scale /= 10;
                part += (c - '0') * scale;
            } else if (scale == 1) {
                // The first digit below a nanometre rounds; the rest count nothing.
                roundUp = c >= '5';
                scale = 0;
            }
        } else {
            return std::nullopt;
        }
    }
    if (!digits)
        return std::nullopt;
    const Nanometres value = whole * perMillimetre + part + (roundUp ? 1 : 0);
    return negative ? -value : value;
}

std::optional<Pad> parsePadElement(std::string_view element)
{
    element = trimmed(element);
    if (!element.starts_with("Pad"))
        return std::nullopt;
    std::string_view rest = element.substr(3);
    while (!rest.empty() && isBlank(rest.front()))
        rest.remove_prefix(1);
    Pad pad;
    if (!rest.empty() && rest.front() == '"') {
        const std::size_t end = rest.find('"', 1);
        if (end == std::string_view::npos)
            return std::nullopt;
        pad.number = latin1(rest.substr(1, end - 1));
    } else {
        std::size_t end = 0;
        while (end < rest.size() && !isBlank(rest[end]) && rest[end] != '(' && rest[end] != ')')
            ++end;
        pad.number = latin1(rest.substr(0, end));
    }

    const std::optional<std::string_view> position = elementBody(rest, "Position");
    if (!position)
        return std::nullopt;
    const std::vector<std::string_view> xy = words(*position);
    if (xy.size() != 2)
        return std::nullopt;
    const std::optional<Nanometres> x = parseMillimetres(xy[0]);
    const std::optional<Nanometres> y = parseMillimetres(xy[1]);
    if (!x || !y)
        return std::nullopt;
    pad.x = *x;
    pad.y = *y;

    const std::optional<std::string_view> styleBody = elementBody(rest, "PadStyle");
    if (!styleBody)
        return std::nullopt;
    const std::string_view quotedStyle = trimmed(*styleBody);
    if (quotedStyle.size() < 2 || quotedStyle.front() != '"' || quotedStyle.back() != '"')
        return std::nullopt;
    const std::vector<std::string_view> style = words(quotedStyle.substr(1, quotedStyle.size() - 2));
    if (style.size() != 2)
        return std::nullopt;
    pad.shape = latin1(style[0]);
    const std::string_view size = style[1];
    const std::size_t times = size.find_first_of("xX");
    const std::optional<Nanometres> width = parseMillimetres(size.substr(0, times));
    const std::optional<Nanometres> height =
        times == std::string_view::npos ? width : parseMillimetres(size.substr(times + 1));
    if (!width || !height || *width <= 0 || *height <= 0)
        return std::nullopt;
    pad.width = *width;
    pad.height = *height;
    return pad;
}

QByteArray encodePadGeometry(const PadGeometry& geometry)
{
    QByteArray out;
    out.reserve(qsizetype(8 + geometry.pads.size() * 2));
    out.append(storedFormat);
    putSigned(out, geometry.drill);
    // The styles, each once, in the order the pads first use them.
    std::vector<const Pad*> styles;
    std::vector<std::size_t> styleOf;
    styleOf.reserve(geometry.pads.size());
    for (const Pad& pad : geometry.pads) {
        std::size_t s = 0;
        while (s < styles.size() && !(styles[s]->shape == pad.shape && styles[s]->width == pad.width &&
                                      styles[s]->height == pad.height))
            ++s;
        if (s == styles.size())
            styles.push_back(&pad);
        styleOf.push_back(s);
    }
    putUnsigned(out, styles.size());
    for (const Pad* style : styles) {
        putText(out, style->shape);
        putSigned(out, style->width);
        putSigned(out, style->height);
    }
    putUnsigned(out, geometry.pads.size());
    QString next = QStringLiteral("1");
    Nanometres x = 0, y = 0, stepX = 0, stepY = 0;
    std::size_t style = 0;
    for (std::size_t i = 0; i < geometry.pads.size(); ++i) {
        const Pad& pad = geometry.pads[i];
        const Nanometres dx = pad.x - x;
        const Nanometres dy = pad.y - y;
        unsigned char flags = 0;
        if (!next.isEmpty() && pad.number == next)
            flags |= NextNumber;
        if (dx == stepX && dy == stepY)
            flags |= SameStep;
        if (styleOf[i] == style)
            flags |= SameStyle;
        out.append(char(flags));
        if (!(flags & NextNumber))
            putText(out, pad.number);
        if (!(flags & SameStep)) {
            putSigned(out, dx);
            putSigned(out, dy);
        }
        if (!(flags & SameStyle))
            putUnsigned(out, styleOf[i]);
        next = nextNumber(pad.number);
        x = pad.x;
        y = pad.y;
        stepX = dx;
        stepY = dy;
        style = styleOf[i];
    }
    return out;
}

PadGeometry decodePadGeometry(const QByteArray& stored)
{
    Reader in(stored);
    if (in.getByte() != storedFormat)
        Reader::damaged();
    PadGeometry geometry;
    geometry.drill = in.getLength();
    const std::uint64_t styleCount = in.getUnsigned();
    // Each style and each pad takes at least one byte of the form.
    if (styleCount > std::uint64_t(stored.size()))
        Reader::damaged();
    std::vector<Pad> styles(styleCount);
    for (Pad& style : styles) {
        style.shape = in.getText();
        style.width = in.getLength();
        style.height = in.getLength();
    }
    const std::uint64_t padCount = in.getUnsigned();
    if (padCount > std::uint64_t(stored.size()))
        Reader::damaged();
    geometry.pads.reserve(padCount);
    QString next = QStringLiteral("1");
    Nanometres x = 0, y = 0, stepX = 0, stepY = 0;
    std::uint64_t style = 0;
    for (std::uint64_t i = 0; i < padCount; ++i) {
        const auto flags = static_cast<unsigned char>(in.getByte());
        if (flags & ~Known)
            Reader::damaged();
        Pad pad;
        if (flags & NextNumber) {
            if (next.isEmpty())
                Reader::damaged();
            pad.number = next;
        } else {
            pad.number = in.getText();
        }
        if (!(flags & SameStep)) {
            stepX = in.getLength();
            stepY = in.getLength();
        }
        x += stepX;
        y += stepY;
        if (x > largest || x < -largest || y > largest || y < -largest)
            Reader::damaged();
        if (!(flags & SameStyle))
            style = in.getUnsigned();
        if (style >= styles.size())
            Reader::damaged();
        pad.x = x;
        pad.y = y;
        pad.shape = styles[style].shape;
        pad.width = styles[style].width;
        pad.height = styles[style].height;
        next = nextNumber(pad.number);
        geometry.pads.push_back(std::move(pad));
    }
    if (!in.atEnd())
        Reader::damaged();
    return geometry;
}

bool isKnownPadShape(const QString& shape)
{
    static const QStringList known{QStringLiteral("rect"),      QStringLiteral("round"),
                                   QStringLiteral("circle"),    QStringLiteral("oval"),
                                   QStringLiteral("roundrect"), QStringLiteral("trapezoid")};
    return known.contains(shape, Qt::CaseInsensitive);
}

bool isRoundPadShape(const QString& shape)
{
    return shape.compare(QLatin1String("round"), Qt::CaseInsensitive) == 0 ||
           shape.compare(QLatin1String("circle"), Qt::CaseInsensitive) == 0 ||
           shape.compare(QLatin1String("oval"), Qt::CaseInsensitive) == 0;
}

} // namespace velmora
