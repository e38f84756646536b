#include "import/ElementReader.h"

#include "catalog/CatalogError.h"
#include "import/ExportFile.h"
#include "import/AnsiText.h"
#include "import/ImportObserver.h"

#include <QFile>
#include <array>
#include <cstring>
#include <new>
#include <vector>

namespace velmora {

namespace {

enum ByteClass : std::uint8_t { Other, Blank, Quote, Open, Close };

constexpr std::array<std::uint8_t, 256> makeClasses()
{
    std::array<std::uint8_t, 256> classes{};
    classes[9] = Blank;
    classes[10] = Blank;
    classes[13] = Blank;
    classes[32] = Blank;
    classes[34] = Quote;
    classes[40] = Open;
    classes[41] = Close;
    return classes;
}

constexpr std::array<std::uint8_t, 256> byteClass = makeClasses();

constexpr qsizetype blockSize = 1 << 20;
constexpr std::string_view unmatchedInQuote = "a quoted string holds an unmatched parenthesis";
constexpr char endOfFileMark = 26;

// The CR of a CR LF belongs to the line end. Left off here, the line of a CR LF export
// needs no copy without its CRs, which for a long line would double its memory.
qsizetype withoutEndingCr(const char* line, qsizetype size)
{
    return size > 0 && line[size - 1] == '\r' ? size - 1 : size;
}

class ScanScope {
public:
    explicit ScanScope(ImportObserver* observer) : observer_(observer)
    {
        if (observer_)
            observer_->scanStarted();
    }
    ~ScanScope()
    {
        if (observer_)
            observer_->scanEnded();
    }
    ScanScope(const ScanScope&) = delete;
    ScanScope& operator=(const ScanScope&) = delete;

private:
    ImportObserver* observer_;
};

} // namespace

namespace {

// A line may hold control bytes, which a message or a record (PostgreSQL's text holds no
// NUL) would lose or refuse: each is shown by its control picture.
QString visibleText(QString text)
{
    for (QChar& c : text)
        if (c.unicode() < 32)
            c = QChar(0x2400 + c.unicode());
    return text;
}

} // namespace

void ReaderState::dropLine(std::string_view reason)
{
    if (dropped.count > 0 && lastDroppedLine == lineNumber)
        return;
    lastDroppedLine = lineNumber;
    if (dropped.count++ > 0)
        return;
    dropped.firstLineNumber = lineNumber;
    dropped.firstLine.assign(line, std::min(std::size_t(lineLength), DroppedLines::firstLineKept));
    dropped.firstReason.assign(reason);
}

QString describeDroppedLines(const DroppedLines& dropped)
{
    const bool cut = dropped.firstLine.size() >= DroppedLines::firstLineKept;
    return QStringLiteral("%1 %2 %3 read only in part; the first, line %4 (%5): %6%7")
        .arg(dropped.count)
        .arg(dropped.count == 1 ? QStringLiteral("line") : QStringLiteral("lines"),
             dropped.count == 1 ? QStringLiteral("was") : QStringLiteral("were"))
        .arg(dropped.firstLineNumber)
        .arg(QString::fromUtf8(dropped.firstReason), visibleText(ansiToText(dropped.firstLine).trimmed()),
             cut ? QStringLiteral("…") : QString());
}

std::string_view ReaderState::lineBytes(qsizetype from, qsizetype to) const
{
    from = std::max<qsizetype>(from, 1);
    to = std::min(to, lineLength);
    if (from > to)
        return {};
    return std::string_view(line + from - 1, size_t(to - from + 1));
}

void ElementReader::scanLine(std::string_view text)
{
    ReaderState& s = state_;
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    const qsizetype length = qsizetype(text.size());
    s.line = text.data();
    s.lineLength = length;
    ++s.lineNumber;

    bool wordStarted = false;
    bool firstWordDone = false;
    bool inQuote = false;
    bool firstStringDone = false;
    // The depth where the open string began: parentheses inside it that do not pair up
    // there end or open elements that the string was meant to name.
    std::int32_t quoteDepth = 0;

    auto blank = [&](qsizetype p) {
        if (wordStarted && !firstWordDone) {
            s.firstWord.assign(text.data() + s.wordStart - 1, size_t(p - s.wordStart));
            firstWordDone = true;
            s.afterWordPosition = p + 1;
            s.position = p;
            actions_.firstWordCompleted(s);
        }
    };

    for (qsizetype p = 1; p <= length; ++p) {
        const unsigned char b = data[p - 1];
        switch (byteClass[b]) {
        case Other: {
            if (!wordStarted) {
                s.wordStart = p;
                wordStarted = true;
            }
            // Nothing but a blank, a quote or a parenthesis changes the state, so a run of
            // plain bytes is taken in one go. Past the first word blanks belong to the run
            // too; they are not hashed, which the mask below does without a branch.
            const std::uint8_t stop = firstWordDone ? Quote : Blank;
            qsizetype q = p;
            if (s.pending) {
                std::uint32_t hash = s.hash;
                std::uint32_t counter = s.hashCounter;
                for (;;) {
                    const unsigned char next = data[q - 1];
                    const std::uint32_t plain = byteClass[next] == Other;
                    counter += plain;
                    hash += (std::uint32_t(next) * counter) & (0u - plain);
                    if (q == length || byteClass[data[q]] >= stop)
                        break;
                    ++q;
                }
                s.hash = hash;
                s.hashCounter = counter;
            } else {
                while (q < length && byteClass[data[q]] == Other)
                    ++q;
            }
            p = q;
            break;
        }
        case Blank:
            blank(p);
            // Further blanks of a run do nothing: the first one completed the word.
            while (p < length && byteClass[data[p]] == Blank)
                ++p;
            break;
        case Quote:
            if (inQuote) {
                if (s.depth != quoteDepth)
                    s.dropLine(unmatchedInQuote);
                // The format has no escape: the quote behind a backslash ends the string, and
                // the text behind it is read as if outside any string.
                if (p >= 2 && data[p - 2] == '\\' && p < length && (byteClass[data[p]] == Other || data[p] == '"'))
                    s.dropLine("a quote behind a backslash ends its string early");
                std::string& target = firstStringDone ? s.secondQuoted : s.firstQuoted;
                target.assign(text.data() + s.quoteStart - 1, size_t(p - s.quoteStart));
                s.position = p;
                actions_.quotedStringClosed(s);
                firstStringDone = true;
                inQuote = false;
            } else {
                s.quoteStart = p + 1;
                quoteDepth = s.depth;
                inQuote = true;
            }
            break;
        case Open:
            ++s.depth;
            if (!inQuote && wordStarted && !keywords_.empty() && hidesKeyword(data + p, length - p))
                s.dropLine("an element after the line's first word");
            break;
        case Close:
            --s.depth;
            if (inQuote && s.depth < quoteDepth)
                s.dropLine(unmatchedInQuote);
            s.position = p;
            actions_.closed(s);
            break;
        }
    }
    // A string open at the line's end is dropped, its parentheses not.
    if (inQuote && s.depth != quoteDepth)
        s.dropLine(unmatchedInQuote);
    if (lineEnd_ == LineEnd::WithExtraBlank)
        blank(length + 1);
}

bool ElementReader::hidesKeyword(const unsigned char* rest, qsizetype restLength) const
{
    qsizetype wordLength = 0;
    while (wordLength < restLength && byteClass[rest[wordLength]] == Other)
        ++wordLength;
    const std::string_view word(reinterpret_cast<const char*>(rest), std::size_t(wordLength));
    for (const ReaderKeyword& keyword : keywords_)
        if (word == keyword.word && (keyword.openDepth == 0 || keyword.openDepth == state_.depth))
            return true;
    return false;
}

bool ElementReader::rawLine(const char* data, qsizetype size, bool mayHoldMarks)
{
    if (!mayHoldMarks) {
        scanLine(std::string_view(data, size_t(size)));
        return true;
    }
    // A CR not right before the LF is no part of the line: a mark behind leading CRs is
    // still the line's first byte.
    qsizetype first = 0;
    while (first < size && data[first] == '\r')
        ++first;
    if (size > first && data[first] == endOfFileMark) {
        ended_ = true;
        return false;
    }
    if (const void* mark = std::memchr(data, endOfFileMark, size_t(size)))
        size = static_cast<const char*>(mark) - data;
    if (std::memchr(data, '\r', size_t(size))) {
        cleaned_.clear();
        for (qsizetype i = 0; i < size; ++i)
            if (data[i] != '\r')
                cleaned_.push_back(data[i]);
        scanLine(cleaned_);
    } else {
        scanLine(std::string_view(data, size_t(size)));
    }
    return true;
}

bool ElementReader::feed(const char* data, qsizetype size)
{
    if (ended_)
        return false;
    const char* end = data + size;
    // Most exports hold neither CRs nor end-of-file marks; one look at the whole block
    // spares every line of it the two searches.
    const bool marks = std::memchr(data, '\r', size_t(size)) || std::memchr(data, endOfFileMark, size_t(size));
    while (data < end) {
        const char* lf = static_cast<const char*>(std::memchr(data, '\n', size_t(end - data)));
        if (!lf) {
            carry_.append(data, size_t(end - data));
            break;
        }
        bool more;
        if (carry_.empty()) {
            more = rawLine(data, withoutEndingCr(data, lf - data), marks);
        } else {
            carry_.append(data, size_t(lf - data));
            more = rawLine(carry_.data(), withoutEndingCr(carry_.data(), qsizetype(carry_.size())), true);
            carry_.clear();
        }
        if (!more)
            return false;
        data = lf + 1;
    }
    return true;
}

void ElementReader::finish()
{
    if (!ended_ && !carry_.empty())
        rawLine(carry_.data(), qsizetype(carry_.size()), true);
    carry_.clear();
    ended_ = true;
}

void ElementReader::readFile(const QString& path, ImportObserver* observer, ExportContentHash* contentHash)
{
    QFile file;
    openExport(file, path);

    ScanScope scope(observer);
    try {
        scanFile(file, path, contentHash);
    } catch (const std::bad_alloc&) {
        throw FileError(QStringLiteral("There is not enough memory to read the export \"%1\"").arg(path));
    }
    if (observer && state_.dropped.count > 0)
        observer->linesDropped(state_.dropped);
    // A file that ends while elements are open was most likely cut short in a copy or a
    // transfer; what was read stays, but the import must not pass for complete.
    if (state_.depth > 0)
        throw FileError(QStringLiteral("The export \"%1\" ends inside an element and may be cut short (elements "
                                       "still open at its end: %2); what was read before its end was stored")
                            .arg(path)
                            .arg(state_.depth));
}

void ElementReader::scanFile(QFile& file, const QString& path, ExportContentHash* contentHash)
{
    // Nothing keeps another program from shortening the file while it is read; the rest
    // of the export would then be missing without a word.
    const qint64 sizeAtOpen = file.size();
    qint64 total = 0;
    std::vector<char> block(blockSize);
    for (;;) {
        const qint64 got = file.read(block.data(), blockSize);
        if (got < 0)
            throw FileError(QStringLiteral("Cannot read the export \"%1\": %2").arg(path, file.errorString()));
        if (got == 0) {
            if (total < sizeAtOpen)
                throw FileError(QStringLiteral("The export \"%1\" became shorter while it was read: %2 of its %3 bytes "
                                               "were read")
                                    .arg(path)
                                    .arg(total)
                                    .arg(sizeAtOpen));
            if (contentHash)
                contentHash->completed();
            break;
        }
        total += got;
        if (contentHash)
            contentHash->add(block.data(), got);
        if (!feed(block.data(), got)) {
            if (contentHash)
                hashRest(file, block, *contentHash);
            break;
        }
        if (!carry_.empty() && carry_.size() >= std::size_t(blockSize))
            reserveRestOfLine(file, path, block);
    }
    finish();
    // A line much longer than a block leaves its buffer behind; the next one starts small.
    std::string().swap(carry_);
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw FileError(QStringLiteral("Cannot close the export \"%1\": %2").arg(path, file.errorString()));
}

void ElementReader::hashRest(QFile& file, std::vector<char>& block, ExportContentHash& contentHash)
{
    // The import does not read these bytes, so a failure to read them fails nothing: the
    // hash stays incomplete and the record's is read on its own.
    for (;;) {
        const qint64 got = file.read(block.data(), qint64(block.size()));
        if (got < 0)
            return;
        if (got == 0) {
            contentHash.completed();
            return;
        }
        contentHash.add(block.data(), got);
    }
}

void ElementReader::reserveRestOfLine(QFile& file, const QString& path, std::vector<char>& block)
{
    // A line that spans blocks grows its buffer block by block, and a growing string
    // doubles its room: a line of a gigabyte would briefly need three. Looking ahead for
    // the line's end once gives the room it needs, so the line needs little more than
    // itself; the look reads the rest of the line twice, which only such lines pay.
    if (carry_.capacity() > carry_.size() + std::size_t(blockSize))
        return;
    const qint64 resumeAt = file.pos();
    qint64 rest = 0;
    for (;;) {
        const qint64 got = file.read(block.data(), blockSize);
        if (got < 0)
            throw FileError(QStringLiteral("Cannot read the export \"%1\": %2").arg(path, file.errorString()));
        if (got == 0)
            break;
        if (const void* lf = std::memchr(block.data(), '\n', std::size_t(got))) {
            rest += static_cast<const char*>(lf) - block.data();
            break;
        }
        rest += got;
    }
    if (!file.seek(resumeAt))
        throw FileError(QStringLiteral("Cannot read the export \"%1\": %2").arg(path, file.errorString()));
    carry_.reserve(carry_.size() + std::size_t(rest) + 1);
}

} // namespace velmora
