#pragma once

#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QFile;

namespace velmora {

class ExportContentHash;
class ImportObserver;

// The lines of an export on which the scanning rules lose something the line holds (an
// element after the line's first word, a quoted parenthesis, a quote behind a backslash).
// The rules stay, since stored rows and hashes depend on them; the loss is reported.
struct DroppedLines {
    qint64 count = 0;
    qint64 firstLineNumber = 0;  // 1-based
    std::string firstLine;       // its bytes as scanned, cut to firstLineKept
    std::string firstReason;
    // Enough to recognise the line; a line may be a gigabyte.
    static constexpr std::size_t firstLineKept = 200;
};

// "3 lines were read only in part; the first, line 7 (why): TEXT".
QString describeDroppedLines(const DroppedLines& dropped);

// The scanner's state that the actions read and write. Positions are 1-based byte
// positions in the line being scanned.
struct ReaderState {
    std::int32_t depth = 0;
    std::string firstWord;
    qsizetype afterWordPosition = 0;
    qsizetype wordStart = 0;
    qsizetype quoteStart = 0;
    std::string firstQuoted;
    std::string secondQuoted;
    bool pending = false;
    std::uint32_t hash = 0;
    std::uint32_t hashCounter = 0;

    // The line being scanned, as scanned (the component reader's extra blank is not
    // stored), its number in the export (1-based) and the position of the byte being handled.
    const char* line = nullptr;
    qsizetype lineLength = 0;
    qint64 lineNumber = 0;
    qsizetype position = 0;

    DroppedLines dropped;
    qint64 lastDroppedLine = 0;

    // The current line holds something that its reading loses: counted once per line, the
    // first such line kept with `reason`. An action may call it for what it drops.
    void dropLine(std::string_view reason);

    void startElement()
    {
        hash = 0;
        hashCounter = 0;
        pending = true;
    }
    void finishElement() { pending = false; }
    std::int32_t elementHash() const { return static_cast<std::int32_t>(hash); }

    // Bytes `from` to `to` of the current line (1-based, inclusive), clamped to the line.
    std::string_view lineBytes(qsizetype from, qsizetype to) const;
};

// An element keyword that an import acts on, and the depth its "(" opens (0: any), for
// finding those that a line's later words hide.
struct ReaderKeyword {
    std::string_view word;
    std::int32_t openDepth = 0;
};

// The three points at which the scanner hands control to an import.
class ReaderActions {
public:
    virtual ~ReaderActions() = default;
    // The keywords whose element the import loses when it is not its line's first word.
    virtual std::span<const ReaderKeyword> keywords() const { return {}; }
    virtual void firstWordCompleted(ReaderState& state) = 0;
    virtual void quotedStringClosed(ReaderState& state) = 0;
    // Runs at every ')', after the depth was lowered.
    virtual void closed(ReaderState& state) = 0;
};

enum class LineEnd {
    AsRead,          // pattern reader
    WithExtraBlank,  // component reader: a first word at the end of a line is completed
};

class ElementReader {
public:
    ElementReader(ReaderActions& actions, LineEnd lineEnd)
        : actions_(actions), lineEnd_(lineEnd), keywords_(actions.keywords())
    {
    }

    // Opens the export, scans every line and closes it. A failure to open comes before
    // the observer's scanStarted(); once started, scanEnded() follows on every way out.
    // Lines read only in part reach the observer's linesDropped() once the file is read.
    // An export that ends inside an element is scanned to its end and then raised as a
    // FileError, and so is a lack of memory. `contentHash`, when given, receives every
    // byte of the file, those after an end-of-file mark too.
    void readFile(const QString& path, ImportObserver* observer, ExportContentHash* contentHash = nullptr);

    // Scans one line, as read (without its line end).
    void scanLine(std::string_view line);

    // Feeds raw file bytes: splits lines at LF, drops CRs and honours byte 26. Returns
    // false once the end-of-file mark has been met. finish() scans a last line without LF.
    bool feed(const char* data, qsizetype size);
    void finish();

    ReaderState& state() { return state_; }

private:
    void scanFile(QFile& file, const QString& path, ExportContentHash* contentHash);
    // After an end-of-file mark: the rest of the file goes to the hash alone.
    static void hashRest(QFile& file, std::vector<char>& block, ExportContentHash& contentHash);
    void reserveRestOfLine(QFile& file, const QString& path, std::vector<char>& block);
    bool rawLine(const char* data, qsizetype size, bool mayHoldMarks);

    bool hidesKeyword(const unsigned char* rest, qsizetype restLength) const;

    ReaderActions& actions_;
    LineEnd lineEnd_;
    std::span<const ReaderKeyword> keywords_;
    ReaderState state_;
    std::string carry_;
    std::string cleaned_;
    bool ended_ = false;
};

} // namespace velmora
