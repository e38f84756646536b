#pragma once

#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QFile;

namespace velmora {

class ExportContentHash;
class ImportObserver;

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
    // stored), and the position of the byte being handled.
    const char* line = nullptr;
    qsizetype lineLength = 0;
    qsizetype position = 0;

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

// The three points at which the scanner hands control to an import.
class ReaderActions {
public:
    virtual ~ReaderActions() = default;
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
    ElementReader(ReaderActions& actions, LineEnd lineEnd) : actions_(actions), lineEnd_(lineEnd) {}

    // Opens the export, scans every line and closes it. A failure to open comes before
    // the observer's scanStarted(); once started, scanEnded() follows on every way out.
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

    ReaderActions& actions_;
    LineEnd lineEnd_;
    ReaderState state_;
    std::string carry_;
    std::string cleaned_;
    bool ended_ = false;
};

} // namespace velmora
