/*
 * Reads the pads of a pattern from their export text, packs them into a compact byte form and
 * unpacks that form again, with lengths kept as whole nanometres. Text goes through parsePadView
 * to PadGeometryWriter::add, which describes a pad by its difference from the one before; take()
 * closes the form and readies the writer for the next pattern. decodePadGeometry replays the same
 * differences, so both sides must follow number, position, step and style table alike, and a
 * change of the form concerns both. The functions at the end work on unpacked pads: distances,
 * pitch and shape names.
 */
#include "catalog/PadGeometry.h"

#include "catalog/CatalogError.h"

#include <QStringList>
#include <cmath>
#include <algorithm>
#include <array>
#include <limits>
#include <utility>

namespace velmora {

namespace {

// Six decimals of a millimetre are held exactly, so 1.27 mm is 1270000 and positions can be
// compared with ==.
constexpr Nanometres perMillimetre = 1000000;
// A bound far beyond any board, which keeps every step and sum inside 64 bits.
constexpr Nanometres largest = Nanometres(1) << 52;
// A bound on the pads of one pattern, far above any footprint's, which a damaged count of
// pads in a run cannot pass.
constexpr std::uint64_t mostPads = 1 << 22;

// The cast matters where char is signed: a Latin-1 letter above 127 would be negative and pass for
// a blank.
bool isBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The two words of `text` between blanks; nothing when it holds another number of words.
// Without a list on the heap: an import splits millions of them.
std::optional<std::array<std::string_view, 2>> twoWords(std::string_view text)
{
    std::array<std::string_view, 2> found;
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isBlank(text[i]))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && !isBlank(text[i]))
            ++i;
        // Blanks at the end of the text leave an empty word here, which does not count.
        if (i > start) {
            // A third word ends the search before it could be written past the array.
            if (count == 2)
                return std::nullopt;
            found[count++] = text.substr(start, i - start);
        }
    }
    if (count != 2)
        return std::nullopt;
    return found;
}

// What follows "(WORD" up to its ")", or nothing when the element is not there.
std::optional<std::string_view> elementBody(std::string_view text, std::string_view word)
{
    for (std::size_t at = text.find('('); at != std::string_view::npos; at = text.find('(', at + 1)) {
        std::string_view rest = text.substr(at + 1);
        // The blank demanded after the word keeps a search for "Pad" from stopping at "(PadStyle".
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
        // The element opens but never closes; a later one of the same name is not looked for.
        return std::nullopt;
    }
    return std::nullopt;
}

QString latin1(std::string_view text) { return QString::fromLatin1(text.data(), qsizetype(text.size())); }

// Seven bits to a byte, lowest first, with the top bit set while more follow: 300 becomes 0xAC
// 0x02, and a value below 128 takes one byte.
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
    // Folds the sign into the lowest bit: 0, -1, 1, -2 become 0, 1, 2, 3. Unfolded, a small
    // negative length would take ten bytes.
    putUnsigned(out, (std::uint64_t(value) << 1) ^ std::uint64_t(value >> 63));
}

// Reads the stored form, raising on anything it does not hold.
class Reader {
public:
    explicit Reader(const QByteArray& bytes) : bytes_(bytes) {}

    std::uint64_t getUnsigned()
    {
        std::uint64_t value = 0;
        // Ten bytes are enough for 64 bits; a tenth that still announces another is damage, which
        // also bounds the loop.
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
        // Undoes putSigned: 3 gives 1 ^ -1, which is -2.
        return std::int64_t(value >> 1) ^ -std::int64_t(value & 1);
    }
    Nanometres getLength()
    {
        const std::int64_t value = getSigned();
        // This bound lets decodePadGeometry add a step to a position without overflow: two values
        // within 2^52 sum to at most 2^53.
        if (value > largest || value < -largest)
            damaged();
        return value;
    }
    QString getText()
    {
        const std::uint64_t size = getUnsigned();
        // Compared with the bytes left rather than as at_ + size, which a damaged, huge size could
        // overflow. at_ does not pass the end, so the difference is never negative.
        if (size > std::uint64_t(bytes_.size() - at_))
            damaged();
        const QString text = QString::fromLatin1(bytes_.constData() + at_, qsizetype(size));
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
    // Held by reference, so the bytes must outlive the reader.
    const QByteArray& bytes_;
    qsizetype at_ = 0;
};

// The first byte of the form; decodePadGeometry refuses another value. This number and the flag
// values below are stored, so changing one changes what existing bytes mean.
constexpr char storedFormat = 1;
// Each pad is a flags byte and what they say is not as before; the form ends with a record
// of the pad count, which tells a cut form, and the drill.
enum PadFlags : unsigned char {
    NextNumber = 1,  // the number is one above the pad before's (the first pad's: 1)
    SameStep = 2,    // it lies as far from the pad before as that one from its own
    SameStyle = 4,   // shape and size of the pad before
    NewStyle = 8,    // a shape and size not used before follow; else a style's index
    PadRecord = NextNumber | SameStep | SameStyle | NewStyle,
    AsBefore = NextNumber | SameStep | SameStyle,
    // A count follows of pads each AsBefore: a row of a footprint in two or three bytes.
    RunRecord = 0x40,
    EndRecord = 0x80,
};

} // namespace

double millimetres(Nanometres length) { return double(length) / double(perMillimetre); }

QString millimetreText(Nanometres length)
{
    // Negated as unsigned, since the lowest 64-bit value has no positive counterpart.
    const std::uint64_t magnitude = length < 0 ? std::uint64_t(0) - std::uint64_t(length) : std::uint64_t(length);
    QString text = QString::number(magnitude / perMillimetre);
    if (const std::uint64_t part = magnitude % perMillimetre) {
        // Padded to six places before the zeros at the end go: 50000 gives 050000, then 05, and
        // the text becomes 0.05. The part is not zero, so a digit always remains.
        QString decimals = QStringLiteral("%1").arg(part, 6, 10, QLatin1Char('0'));
        while (decimals.endsWith(QLatin1Char('0')))
            decimals.chop(1);
        text += QLatin1Char('.') + decimals;
    }
    return length < 0 ? QLatin1Char('-') + text : text;
}

// Builds the value from its digits without a double, so "1.27" gives exactly 1270000. "1." and
// ".5" pass; an exponent, a comma, an inner blank, a second point or a text without digits gives
// nothing.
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
                // Checked after each digit, so that no length of text can overflow `whole`.
                if (whole > largest / perMillimetre)
                    return std::nullopt;
            } else if (scale > 1) {
                // The first decimal counts 100000 nm, the sixth 1 nm; scale is then 1 and the next
                // digit rounds.
                scale /= 10;
                part += (c - '0') * scale;
            } else if (scale == 1) {
                // The first digit below a nanometre rounds; the rest count nothing.
                roundUp = c >= '5';
                // Zero marks the rounding digit as read, so later digits match neither branch.
                scale = 0;
            }
        } else {
            return std::nullopt;
        }
    }
    if (!digits)
        return std::nullopt;
    // Rounds the magnitude before the sign is put back: 0.0000005 gives 1 nm and -0.0000005 gives
    // -1 nm.
    const Nanometres value = whole * perMillimetre + part + (roundUp ? 1 : 0);
    return negative ? -value : value;
}

namespace {

// A pad element's fields where they lie in its text.
struct PadView {
    // The views own nothing. The number points into the element's text, the shape into that text
    // or into the StyleSeen, so a PadView must be used before either changes.
    std::string_view number;
    Nanometres x = 0;
    Nanometres y = 0;
    std::string_view shape;
    Nanometres width = 0;
    Nanometres height = 0;
};

using StyleSeen = PadGeometryWriter::StyleSeen;

std::optional<PadView> readAnyPad(std::string_view element, StyleSeen* seen);

// The style's shape and size from its quoted text, kept in `seen` when given.
std::optional<PadView> readStyle(std::string_view quotedStyle, PadView pad, StyleSeen* seen)
{
    // The same text as last time needs no parsing. The test of `written` keeps a StyleSeen not yet
    // filled from matching an empty text.
    if (seen && !seen->written.empty() && quotedStyle == seen->written) {
        pad.shape = seen->shape;
        pad.width = seen->width;
        pad.height = seen->height;
        return pad;
    }
    // At least two characters, since a lone quote would be both the first and the last.
    if (quotedStyle.size() < 2 || quotedStyle.front() != '"' || quotedStyle.back() != '"')
        return std::nullopt;
    const auto style = twoWords(quotedStyle.substr(1, quotedStyle.size() - 2));
    if (!style)
        return std::nullopt;
    pad.shape = (*style)[0];
    const std::string_view size = (*style)[1];
    // Without an x the one number is both width and height: "round 1.5" is 1500000 by 1500000,
    // while "rect 1.5x0.6" is 1500000 by 600000.
    const std::size_t times = size.find_first_of("xX");
    const std::optional<Nanometres> width = parseMillimetres(size.substr(0, times));
    const std::optional<Nanometres> height =
        times == std::string_view::npos ? width : parseMillimetres(size.substr(times + 1));
    if (!width || !height || *width <= 0 || *height <= 0)
        return std::nullopt;
    pad.width = *width;
    pad.height = *height;
    // Reached only by a style that passed every check, so a later match above needs no checking.
    if (seen) {
        *seen = StyleSeen{std::string(quotedStyle), std::string(pad.shape), pad.width, pad.height};
        pad.shape = seen->shape;
    }
    return pad;
}

// The layout every export writes, `Pad N (Position X Y) (PadStyle "S")`, read in one pass;
// nothing when the element is laid out otherwise, which the general reading then takes.
// It halved the import's cost of reading the pads.
std::optional<PadView> readUsualPad(std::string_view element, StyleSeen* seen)
{
    // Past "Pad", which parsePadView has already found there.
    std::size_t at = 3;
    const auto skipBlanks = [&] {
        while (at < element.size() && isBlank(element[at]))
            ++at;
    };
    const auto upTo = [&](auto stops) {
        const std::size_t start = at;
        while (at < element.size() && !stops(element[at]))
            ++at;
        return element.substr(start, at - start);
    };
    const auto expect = [&](std::string_view word) {
        // `at` never passes the end of the element, so substr cannot throw; a text that is too
        // short just compares unequal.
        if (element.substr(at, word.size()) != word)
            return false;
        at += word.size();
        return true;
    };
    PadView pad;
    if (at >= element.size() || !isBlank(element[at]))
        return std::nullopt;
    skipBlanks();
    // Stops at a quote, so a quoted number comes out empty, the expect below fails on the quote,
    // and readAnyPad takes the element.
    pad.number = upTo([](char c) { return isBlank(c) || c == '(' || c == ')' || c == '"'; });
    skipBlanks();
    if (!expect("(Position "))
        return std::nullopt;
    skipBlanks();
    const std::optional<Nanometres> x = parseMillimetres(upTo([](char c) { return isBlank(c) || c == ')'; }));
    skipBlanks();
    const std::optional<Nanometres> y = parseMillimetres(upTo([](char c) { return isBlank(c) || c == ')'; }));
    skipBlanks();
    if (!x || !y || !expect(")"))
        return std::nullopt;
    pad.x = *x;
    pad.y = *y;
    skipBlanks();
    if (!expect("(PadStyle "))
        return std::nullopt;
    skipBlanks();
    if (at >= element.size() || element[at] != '"')
        return std::nullopt;
    const std::size_t close = element.find('"', at + 1);
    if (close == std::string_view::npos)
        return std::nullopt;
    const std::string_view quotedStyle = element.substr(at, close + 1 - at);
    at = close + 1;
    skipBlanks();
    if (!expect(")"))
        return std::nullopt;
    return readStyle(quotedStyle, pad, seen);
}

std::optional<PadView> parsePadView(std::string_view element, StyleSeen* seen = nullptr)
{
    element = trimmed(element);
    // Failing the quick reading is no verdict on the element: the general reading decides, and
    // refuses a bad style a second time.
    if (element.starts_with("Pad"))
        if (std::optional<PadView> pad = readUsualPad(element, seen))
            return pad;
    return readAnyPad(element, seen);
}

std::optional<PadView> readAnyPad(std::string_view element, StyleSeen* seen)
{
    element = trimmed(element);
    if (!element.starts_with("Pad"))
        return std::nullopt;
    std::string_view rest = element.substr(3);
    while (!rest.empty() && isBlank(rest.front()))
        rest.remove_prefix(1);
    PadView pad;
    // Between quotes a number may hold blanks and parentheses, which would end a bare one.
    if (!rest.empty() && rest.front() == '"') {
        const std::size_t end = rest.find('"', 1);
        if (end == std::string_view::npos)
            return std::nullopt;
        pad.number = rest.substr(1, end - 1);
    } else {
        std::size_t end = 0;
        while (end < rest.size() && !isBlank(rest[end]) && rest[end] != '(' && rest[end] != ')')
            ++end;
        pad.number = rest.substr(0, end);
    }

    // Position and PadStyle are searched for by name, so their order and what stands between them
    // do not matter here.
    const std::optional<std::string_view> position = elementBody(rest, "Position");
    if (!position)
        return std::nullopt;
    const auto xy = twoWords(*position);
    if (!xy)
        return std::nullopt;
    const std::optional<Nanometres> x = parseMillimetres((*xy)[0]);
    const std::optional<Nanometres> y = parseMillimetres((*xy)[1]);
    if (!x || !y)
        return std::nullopt;
    pad.x = *x;
    pad.y = *y;

    const std::optional<std::string_view> styleBody = elementBody(rest, "PadStyle");
    if (!styleBody)
        return std::nullopt;
    return readStyle(trimmed(*styleBody), pad, seen);
}

// The value of a plain count ("12", not "012" or "+12"), or -1.
std::int64_t countOf(std::string_view number)
{
    // Counts are rebuilt with QString::number, so only text it writes back alike qualifies: "012"
    // would return as "12". Fifteen digits stay far inside 64 bits.
    if (number.empty() || number.size() > 15 || (number.size() > 1 && number.front() == '0'))
        return -1;
    std::int64_t value = 0;
    for (const char c : number) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

void putBytes(QByteArray& out, std::string_view bytes)
{
    putUnsigned(out, bytes.size());
    out.append(bytes.data(), qsizetype(bytes.size()));
}

} // namespace

std::optional<Pad> parsePadElement(std::string_view element)
{
    // No StyleSeen is given, so both views point into the caller's text until they are copied
    // below.
    const std::optional<PadView> view = parsePadView(element);
    if (!view)
        return std::nullopt;
    return Pad{latin1(view->number), view->x, view->y, latin1(view->shape), view->width, view->height};
}

PadGeometryWriter::PadGeometryWriter()
{
    // Most patterns take less: a pad of a regular row is a byte.
    out_.reserve(64);
    out_.append(storedFormat);
}

bool PadGeometryWriter::addPadElement(std::string_view element)
{
    const std::optional<PadView> pad = parsePadView(element, &styleSeen_);
    // A refused element adds nothing to the form or the pad count, so the caller may go on with
    // the next.
    if (!pad)
        return false;
    add(pad->number, pad->x, pad->y, pad->shape, pad->width, pad->height);
    return true;
}

void PadGeometryWriter::addPad(const Pad& pad)
{
    // Kept in named variables because add() takes views, which do not keep the bytes alive.
    const QByteArray number = pad.number.toLatin1();
    const QByteArray shape = pad.shape.toLatin1();
    add(std::string_view(number.constData(), std::size_t(number.size())), pad.x, pad.y,
        std::string_view(shape.constData(), std::size_t(shape.size())), pad.width, pad.height);
}

// A pad that continues number, step and style is only counted in asBefore_. Another first writes
// out that count, then its own flags byte and the fields the flags do not cover. x_ and y_ are the
// place of the pad before, stepX_ and stepY_ the move that led to it.
void PadGeometryWriter::add(std::string_view number, Nanometres x, Nanometres y, std::string_view shape,
                            Nanometres width, Nanometres height)
{
    const auto same = [&](const Style& s) { return s.shape == shape && s.width == width && s.height == height; };
    const std::int64_t count = countOf(number);
    const Nanometres dx = x - x_;
    const Nanometres dy = y - y_;
    // number_ is -1 after a number such as "A1", and without the first test a following "0" would
    // pass as its successor, being -1 + 1. The test of style_ covers the first pad, when the table
    // is empty.
    if (number_ >= 0 && count == number_ + 1 && dx == stepX_ && dy == stepY_ && style_ < styles_.size() &&
        same(styles_[style_])) {
        ++asBefore_;
        // Step and style are equal by the test above, so only number, place and counts move on.
        number_ = count;
        x_ = x;
        y_ = y;
        ++pads_;
        return;
    }
    // Records are replayed in order, so the waiting pads must be written before this one.
    writeRun();
    unsigned char flags = 0;
    if (number_ >= 0 && count == number_ + 1)
        flags |= NextNumber;
    if (dx == stepX_ && dy == stepY_)
        flags |= SameStep;
    std::size_t style = style_;
    if (style < styles_.size() && same(styles_[style])) {
        flags |= SameStyle;
    } else {
        // A style not found gets the index styles_.size(), which is the place push_back gives it
        // below.
        style = std::size_t(std::ranges::find_if(styles_, same) - styles_.begin());
        if (style == styles_.size())
            flags |= NewStyle;
    }
    out_.append(char(flags));
    // The fields must follow in the order decodePadGeometry reads them: number, step, style.
    if (!(flags & NextNumber))
        putBytes(out_, number);
    if (!(flags & SameStep)) {
        putSigned(out_, dx);
        putSigned(out_, dy);
    }
    if (flags & NewStyle) {
        putBytes(out_, shape);
        putSigned(out_, width);
        putSigned(out_, height);
        styles_.push_back(Style{std::string(shape), width, height});
    } else if (!(flags & SameStyle)) {
        putUnsigned(out_, style);
    }
    // For a number that is no plain count this is -1, which makes the next pad write its number in
    // full.
    number_ = count;
    x_ = x;
    y_ = y;
    stepX_ = dx;
    stepY_ = dy;
    style_ = style;
    ++pads_;
}

void PadGeometryWriter::writeRun()
{
    // A single pad takes the plain flags byte, one byte less than a run; decodePadGeometry refuses
    // a run below 2.
    if (asBefore_ == 1) {
        out_.append(char(AsBefore));
    } else if (asBefore_ > 1) {
        out_.append(char(RunRecord));
        putUnsigned(out_, asBefore_);
    }
    asBefore_ = 0;
}

QByteArray PadGeometryWriter::take()
{
    writeRun();
    out_.append(char(EndRecord));
    putUnsigned(out_, pads_);
    putSigned(out_, drill_);
    QByteArray stored = std::move(out_);
    // The last style text outlives the reset, so a next pattern that begins with it skips the
    // parsing. It does not affect the stored bytes. The style table does start anew, so that each
    // form can be read by itself.
    StyleSeen seen = std::move(styleSeen_);
    *this = PadGeometryWriter();
    styleSeen_ = std::move(seen);
    return stored;
}

QByteArray encodePadGeometry(const PadGeometry& geometry)
{
    PadGeometryWriter writer;
    for (const Pad& pad : geometry.pads)
        writer.addPad(pad);
    // Must come before take(), which writes the drill into the end record.
    writer.setDrill(geometry.drill);
    return writer.take();
}

// Replays the records against the same running state the writer keeps. Pads 1 to 4 of one style at
// x 0, 1.27, 2.54 and 3.81 mm, y 0, come from flags 11 with the style, flags 5 with the step
// 1270000 and 0, a run of 2, and the end record with the count 4 and the drill.
PadGeometry decodePadGeometry(const QByteArray& stored)
{
    Reader in(stored);
    if (in.getByte() != storedFormat)
        Reader::damaged();
    PadGeometry geometry;
    std::vector<Pad> styles;
    // The start values belong to the form: the first pad is told as a difference from number 0 at
    // 0, 0 with a step of 0, 0.
    std::int64_t number = 0;
    Nanometres x = 0, y = 0, stepX = 0, stepY = 0;
    std::size_t style = 0;
    for (;;) {
        const auto flags = static_cast<unsigned char>(in.getByte());
        if (flags == EndRecord) {
            if (in.getUnsigned() != geometry.pads.size())
                Reader::damaged();
            geometry.drill = in.getLength();
            // Bytes after the drill are damage too, even when the count agrees.
            if (!in.atEnd())
                Reader::damaged();
            return geometry;
        }
        if (flags == RunRecord) {
            const std::uint64_t run = in.getUnsigned();
            // Checked before the loop, so a damaged count cannot fill the memory. The subtraction
            // cannot wrap, since both kinds of pad record keep within mostPads. A run also needs a
            // pad before it, with a plain count as its number and a style to repeat.
            if (run < 2 || run > mostPads - geometry.pads.size() || number < 0 || styles.empty())
                Reader::damaged();
            for (std::uint64_t i = 0; i < run; ++i) {
                x += stepX;
                y += stepY;
                if (x > largest || x < -largest || y > largest || y < -largest)
                    Reader::damaged();
                ++number;
                geometry.pads.push_back(Pad{QString::number(number), x, y, styles[style].shape,
                                            styles[style].width, styles[style].height});
            }
            continue;
        }
        // Refuses unknown bits, and a pad that claims both the style before and a new one.
        if ((flags & ~PadRecord) || ((flags & SameStyle) && (flags & NewStyle)))
            Reader::damaged();
        if (geometry.pads.size() >= mostPads)
            Reader::damaged();
        Pad pad;
        if (flags & NextNumber) {
            // After a number such as "A1" there is no next one to derive.
            if (number < 0)
                Reader::damaged();
            pad.number = QString::number(number + 1);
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
        if (flags & NewStyle) {
            Pad added;
            added.shape = in.getText();
            added.width = in.getLength();
            added.height = in.getLength();
            styles.push_back(added);
            style = styles.size() - 1;
        } else if (!(flags & SameStyle)) {
            style = std::size_t(in.getUnsigned());
        }
        // Catches an index beyond the table, and also a first pad that claims the style before
        // while the table is still empty.
        if (style >= styles.size())
            Reader::damaged();
        pad.x = x;
        pad.y = y;
        pad.shape = styles[style].shape;
        pad.width = styles[style].width;
        pad.height = styles[style].height;
        // Counted by the same rule as in the writer, so that "A1" or "012" gives -1 on both sides.
        const QByteArray text = pad.number.toLatin1();
        number = countOf(std::string_view(text.constData(), std::size_t(text.size())));
        geometry.pads.push_back(std::move(pad));
    }
}

// Compares each pair of pads once, so the time grows with the square of their number. The result
// points into geometry.pads and holds only while that vector is alive and unchanged; fewer than
// two pads give nothing.
std::optional<PadsInLine> nearestPadsInLine(const PadGeometry& geometry)
{
    constexpr Nanometres sameLine = 10000;  // 0.01 mm
    std::optional<PadsInLine> nearest;
    const std::vector<Pad>& pads = geometry.pads;
    for (std::size_t i = 0; i < pads.size(); ++i) {
        for (std::size_t j = i + 1; j < pads.size(); ++j) {
            const Nanometres dx = std::abs(pads[i].x - pads[j].x);
            const Nanometres dy = std::abs(pads[i].y - pads[j].y);
            // Skips only pairs that lie apart in both directions: dx 2540000 with dy 8000 still
            // counts as one row.
            if (dx > sameLine && dy > sameLine)
                continue;
            const auto distance = Nanometres(std::llround(std::hypot(double(dx), double(dy))));
            // Pads on the same spot have distance 0 and are passed over; among equal distances the
            // first pair found stays.
            if (distance > 0 && (!nearest || distance < nearest->distance))
                nearest = PadsInLine{&pads[i], &pads[j], distance};
        }
    }
    return nearest;
}

bool agreesWithPitch(Nanometres distance, double pitchMillimetres)
{
    // Without a pitch there is nothing to disagree with.
    if (pitchMillimetres <= 0)
        return true;
    const double times = millimetres(distance) / pitchMillimetres;
    // The nearest whole multiple, but at least one: 0.3 mm at a pitch of 1 mm is held against one
    // pitch, not zero, and disagrees.
    const double whole = std::max(1.0, std::round(times));
    // The tolerance is 2% of the multiple: 2.54 mm at a pitch of 1.27 is 2 times and agrees, while
    // 0.65 mm at 0.635 is about 1.024 times and does not.
    return std::abs(times - whole) <= 0.02 * whole;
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
    // Whole names are compared, so "roundrect" is not round, while "oval" counts as round.
    return shape.compare(QLatin1String("round"), Qt::CaseInsensitive) == 0 ||
           shape.compare(QLatin1String("circle"), Qt::CaseInsensitive) == 0 ||
           shape.compare(QLatin1String("oval"), Qt::CaseInsensitive) == 0;
}

} // namespace velmora
