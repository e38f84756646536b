/*
 * Pins down how export files are read: which actions the scanner runs and with what state, how an
 * element's hash is formed, which lines are reported as read only in part, and how number texts
 * convert. Most tests feed a short text to an ElementReader whose actions write a log, and compare
 * that log as one string. The last part runs the scan ahead of the storing side and checks when
 * the storing side runs its step before waiting.
 */
#include "catalog/CatalogError.h"
#include "import/ElementReader.h"
#include "import/ImportObserver.h"
#include "import/NumberText.h"
#include "import/ScanAhead.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace velmora;

namespace {

// Writes down every action the scanner runs, with the state the action sees. The word
// "E" starts an element, so that hashes can be checked at each close.
class Recorder final : public ReaderActions {
public:
    // Each action adds an entry and a blank, in the order of the calls, so a wrong order shows as
    // well as a wrong value.
    std::string log;
    // A view of words that the caller keeps alive. Left empty, the reader has no keywords to look
    // for.
    std::span<const ReaderKeyword> words;

    std::span<const ReaderKeyword> keywords() const override { return words; }

    void firstWordCompleted(ReaderState& s) override
    {
        // The number is the place, counted from 1, of the byte after the blank that completes the
        // word: in "(Name " the blank is byte 6, so the entry ends in @7.
        log += "W[" + s.firstWord + "]@" + std::to_string(s.afterWordPosition) + " ";
        if (s.firstWord == "E")
            s.startElement();
    }
    void quotedStringClosed(ReaderState& s) override
    {
        log += "Q[" + s.firstQuoted + "|" + s.secondQuoted + "] ";
    }
    void closed(ReaderState& s) override
    {
        log += "C" + std::to_string(s.depth) + "[" + s.firstWord + "]";
        // This recorder doesn't finish its elements, so after an "E" each later close shows the
        // hash as it stands then, those of nested parentheses too.
        if (s.pending)
            log += "#" + std::to_string(s.elementHash());
        log += " ";
    }
};

// Feeds the text in one piece and returns the log without its last blank. finish() is needed for a
// last line that has no line feed.
std::string scan(const std::string& bytes, LineEnd lineEnd = LineEnd::AsRead, std::span<const ReaderKeyword> words = {})
{
    Recorder recorder;
    recorder.words = words;
    ElementReader reader(recorder, lineEnd);
    reader.feed(bytes.data(), qsizetype(bytes.size()));
    reader.finish();
    if (!recorder.log.empty())
        recorder.log.pop_back();
    return recorder.log;
}

struct ScanCase {
    const char* name;
    std::string input;
    LineEnd lineEnd;
    const char* expected;
};

class ScanningRules : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanningRules, ActionsRunWithTheStateTheRulesGive)
{
    EXPECT_EQ(scan(GetParam().input, GetParam().lineEnd), GetParam().expected);
}

// The depth goes up and down with parentheses inside strings too: in (Name "a(b)c") the second
// open makes it 2 and the close inside the string logs C1, before the string's own Q entry. Byte
// 26 ends the whole export when it starts a line, but further on it cuts off just the rest of its
// line: in (A x, byte 26, )))) the closes are lost, the depth stays at 1, and the close of (B y)
// on the next line logs C1 instead of C0.
const ScanCase scanCases[] = {
    {"EmptyExportRunsNothing", "", LineEnd::AsRead, ""},
    {"ElementWithName", "(Name \"Lib\")\n", LineEnd::AsRead, "W[Name]@7 Q[Lib|] C0[Name]"},
    {"ParenthesesInsideAStringCountAndClose", "(Name \"a(b)c\")\n", LineEnd::AsRead,
     "W[Name]@7 C1[Name] Q[a(b)c|] C0[Name]"},
    {"QuoteBeforeTheWordBlankInsideTheString", "\"ab cd\" x\n", LineEnd::AsRead, "W[ab]@5 Q[ab cd|]"},
    {"QuoteBeforeTheWordBlankAfterTheString", "\"ab\" x\n", LineEnd::AsRead, "Q[ab|] W[ab\"]@6"},
    {"ThirdStringReplacesTheSecond", "(X \"a\" \"b\" \"c\")\n", LineEnd::AsRead,
     "W[X]@4 Q[a|] Q[a|b] Q[a|c] C0[X]"},
    {"LoneCloseUsesTheLastCompletedWord", "(Hint \"h\"\n)\n", LineEnd::AsRead, "W[Hint]@7 Q[h|] C0[Hint]"},
    {"WordAtLineEndIsNotCompletedAsRead", "(Pattern\n)\n", LineEnd::AsRead, "C0[]"},
    {"WordAtLineEndIsCompletedWithTheExtraBlank", "(Component\n)\n", LineEnd::WithExtraBlank,
     "W[Component]@12 C0[Component]"},
    {"UnbalancedCloseGoesBelowZeroForTheRestOfTheFile", ")\n(A x)\n", LineEnd::AsRead, "C-1[] W[A]@4 C-1[A]"},
    {"ByteTwentySixStartingALineEndsTheExport", "(A x)\n\x1a(B y)\n(C z)\n", LineEnd::AsRead, "W[A]@4 C0[A]"},
    {"ByteTwentySixAloneOnALineEndsTheExport", "(A x)\n\x1a\n(B y)\n", LineEnd::AsRead, "W[A]@4 C0[A]"},
    {"ByteTwentySixAfterALoneCrStartsTheLine", "(A x)\n\r\r\x1a(B y)\n(C z)\n", LineEnd::AsRead, "W[A]@4 C0[A]"},
    {"ByteTwentySixInsideALineCutsOnlyThatLine", "(A x\x1a))))\n(B y)\n", LineEnd::AsRead,
     "W[A]@4 W[B]@4 C1[B]"},
    {"CrLfAndLoneCrAreNoPartOfTheLine", "ab\rc d\r\n(e\r\n", LineEnd::AsRead, "W[abc]@5"},
    {"LastLineWithoutLineFeedIsALine", "(A x)", LineEnd::AsRead, "W[A]@4 C0[A]"},
    {"AStringDoesNotSpanLines", "(A \"open\n\"b\" )\n", LineEnd::AsRead, "W[A]@4 Q[b|] W[b\"]@5 C0[b\"]"},
    {"QuotedStringsAreKeptAcrossLines", "(A \"one\" \"two\")\n(B x)\n", LineEnd::AsRead,
     "W[A]@4 Q[one|] Q[one|two] C0[A] W[B]@4 C0[B]"},
    {"TabCompletesTheWord", "(A\tx)\n", LineEnd::AsRead, "W[A]@4 C0[A]"},
    {"QuotesAndParensAfterTheFirstByteBelongToTheWord", "(a\"b(c d)\n", LineEnd::AsRead, "W[a\"b(c]@8 C1[a\"b(c]"},
    {"OnlyTheFirstWordOfALineIsTaken", "(A b c)\n", LineEnd::AsRead, "W[A]@4 C0[A]"},
};

// The case names become test names, so they have to be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Lines, ScanningRules, ::testing::ValuesIn(scanCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each hashed byte is multiplied by its place in the element, counted from 1: "AB" gives 65*1 +
// 66*2 = 197. Hashing starts after the word that starts the element, but the words of nested
// elements count: x, A, b and c give 120 + 130 + 294 + 396 = 940. A second "E" starts over at 0,
// so the second A gives 65 again.
TEST(ElementHash, IsThePositionWeightedByteSumOfTheElement)
{
    const struct {
        const char* name;
        std::string input;
        const char* expected;
    } cases[] = {
        {"TwoBytes", "(E AB)", "W[E]@4 C0[E]#197"},
        {"BlanksQuotesAndParensAreNotHashed", "(E \"A\" (B) )", "W[E]@4 Q[A|] C1[E]#197 C0[E]#197"},
        {"KeywordBytesAreNotHashed", "(E A\n(E A)", "W[E]@4 W[E]@4 C1[E]#65"},
        {"BytesAboveOneHundredTwentySevenAreUnsigned", "(E \xe9)", "W[E]@4 C0[E]#233"},
        {"NestedKeywordsAcrossLinesAreHashed", "(E x\n (Ab c)\n)", "W[E]@4 W[Ab]@6 C1[Ab]#940 C0[Ab]#940"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scan(c.input), c.expected) << c.name;
}

TEST(ElementHash, WrapsAroundTo32BitsSigned)
{
    constexpr std::uint64_t n = 10000;
    // Every byte is 255 here, so the sum has a closed form: 255 * 50,005,000 = 12,751,275,000.
    std::string input = "(E " + std::string(n, '\xff') + ")";
    // 255 * (1 + 2 + ... + n), reduced modulo 2^32 and read as a signed 32-bit value.
    const std::uint64_t sum = 255 * n * (n + 1) / 2;
    // Makes sure that the sum is too large for 32 bits signed; otherwise the test would pass
    // without any wrapping.
    ASSERT_GT(sum, std::uint64_t(INT32_MAX));
    // The remainder is 4,161,340,408, which is above the signed range and so reads as
    // -133,626,888.
    const auto expected = static_cast<std::int32_t>(static_cast<std::uint32_t>(sum % (std::uint64_t(1) << 32)));
    EXPECT_EQ(scan(input), "W[E]@4 C0[E]#" + std::to_string(expected));
}

TEST(ElementHash, RunsOfPlainBytesAndWordsHashLikeSingleBytes)
{
    // The same bytes split over many lines and blanks give the same hash as one run.
    std::string spread = "(E \n";
    // The blank before the line feed completes the word E. As read, a word at the very end of its
    // line isn't completed, and no element would start.
    std::string joined = "(E \n";
    std::uint32_t expected = 0;
    std::uint32_t counter = 0;
    // `spread` has a blank before each letter and a line feed after every seventh, while `joined`
    // is one run of 300. The letters are lower case, so none of them is taken for the "E" that
    // would start a new element.
    for (int i = 0; i < 300; ++i) {
        const char b = char('a' + i % 26);
        spread += std::string(" ") + b + ((i % 7 == 0) ? "\n" : "");
        joined += b;
        expected += std::uint32_t((unsigned char)b) * ++counter;
    }
    spread += ")";
    joined += ")";
    // Only the last entry is compared, since the split text also logs the first words of its
    // lines.
    const std::string tail = "]#" + std::to_string(std::int32_t(expected));
    EXPECT_TRUE(scan(spread).ends_with(tail)) << scan(spread);
    EXPECT_TRUE(scan(joined).ends_with(tail)) << scan(joined);
}

TEST(ReadingFiles, LinesSplitAcrossBlocksAreWhole)
{
    // A line longer than the reader's block, and a final line without LF.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.asc"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Three MiB in a single word.
    const std::string word(3 << 20, 'w');
    file.write(("(" + word + " \"q\")\n(Last x)").c_str());
    file.close();

    Recorder recorder;
    ElementReader reader(recorder, LineEnd::AsRead);
    reader.readFile(path, nullptr);
    // The place after the word is its length plus 3, for the parenthesis, the blank and counting
    // from 1. The log is taken directly here, so it keeps its last blank.
    EXPECT_EQ(recorder.log, "W[" + word + "]@" + std::to_string(word.size() + 3) + " Q[q|] C0[" + word +
                                "] W[Last]@7 C0[Last] ");
}

// Counts both calls, so that a test can tell a scan that never started from one that started and
// was not ended.
class CountingObserver : public ImportObserver {
public:
    int started = 0;
    int ended = 0;
    void scanStarted() override { ++started; }
    void scanEnded() override { ++ended; }
};

TEST(ReadingFiles, MissingFilesAndFoldersFailBeforeTheScanStarts)
{
    QTemporaryDir dir;
    Recorder recorder;
    ElementReader reader(recorder, LineEnd::AsRead);
    CountingObserver observer;
    // A path with no file and a path that is a folder. Both have to give a FileError that names
    // the path.
    for (const QString& path : {dir.filePath(QStringLiteral("missing.asc")), dir.path()}) {
        try {
            reader.readFile(path, &observer);
            FAIL() << "no error for " << path.toStdString();
        } catch (const FileError& e) {
            EXPECT_TRUE(e.message().contains(path)) << e.what();
        }
    }
    // An observer that was told of no start must not be told of an end either.
    EXPECT_EQ(observer.started, 0);
    EXPECT_EQ(observer.ended, 0);
}

TEST(ReadingFiles, TheScanEndsForTheObserverAlsoWhenAnActionThrows)
{
    // Fails at the first completed word, which is in the middle of the scan.
    class Throwing final : public ReaderActions {
        void firstWordCompleted(ReaderState&) override { throw CatalogError(QStringLiteral("stop")); }
        void quotedStringClosed(ReaderState&) override {}
        void closed(ReaderState&) override {}
    } actions;
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("x.asc")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("(A x)\n");
    file.close();
    ElementReader reader(actions, LineEnd::AsRead);
    CountingObserver observer;
    // The action's own exception has to come through readFile(), and the observer still gets its
    // scanEnded(), so that whatever it began at the start can be closed.
    EXPECT_THROW(reader.readFile(file.fileName(), &observer), CatalogError);
    EXPECT_EQ(observer.started, 1);
    EXPECT_EQ(observer.ended, 1);
}

// The pattern reader's keywords, as the dropped-line rule sees them.
class KeywordActions final : public ReaderActions {
public:
    std::span<const ReaderKeyword> keywords() const override
    {
        // The number is the depth at which the keyword counts, and 0 sets no depth. Name counts at
        // depth 2, so it is reported in (Lib (Name "n")) but not inside a Pad one level deeper.
        // The array is static because the returned span only points to it.
        static constexpr ReaderKeyword words[] = {{"Pattern", 0}, {"Pad", 0}, {"Name", 2}};
        return words;
    }
    void firstWordCompleted(ReaderState&) override {}
    void quotedStringClosed(ReaderState&) override {}
    void closed(ReaderState&) override {}
};

struct DropCase {
    const char* name;
    std::string input;
    // The lines read only in part, not the elements lost on them.
    qint64 count;
    qint64 firstLine;  // 0 when none
    const char* reason;
};

class DroppedLineRules : public ::testing::TestWithParam<DropCase> {};

TEST_P(DroppedLineRules, CountTheLinesReadInPartAndKeepTheFirst)
{
    KeywordActions actions;
    ElementReader reader(actions, LineEnd::AsRead);
    reader.feed(GetParam().input.data(), qsizetype(GetParam().input.size()));
    reader.finish();
    // The counts are read after finish(), so that the last line is included.
    const DroppedLines& dropped = reader.state().dropped;
    EXPECT_EQ(dropped.count, GetParam().count);
    EXPECT_EQ(dropped.firstLineNumber, GetParam().firstLine);
    EXPECT_EQ(dropped.firstReason, GetParam().reason);
}

const DropCase dropCases[] = {
    {"WellFormedExport", "(Lib\n  (Name \"n\")\n  (Pattern \"SO8\"\n    (Pad 1 (Position 0 0) (PadStyle \"r 1\"))\n  )\n)\n",
     0, 0, ""},
    {"QuotedCloseEndsTheElement", "(Lib\n (P\n  (Pattern \"a)b\"\n  )\n", 1, 3,
     "a quoted string holds an unmatched parenthesis"},
    {"QuotedOpenLeavesTheDepthHigh", "(Pattern \"a(b\")\n", 1, 1, "a quoted string holds an unmatched parenthesis"},
    {"ClosedThenOpenedInsideAString", "(Pattern \")(\")\n", 1, 1, "a quoted string holds an unmatched parenthesis"},
    {"UnclosedStringWithAParenthesis", "(Pattern \"a(b\n", 1, 1, "a quoted string holds an unmatched parenthesis"},
    {"PairedParenthesesInAStringLoseNothing", "(Hint \"op-amps (dual)\")\n(Pattern \"SO8 (wide)\")\n", 0, 0, ""},
    {"SecondKeywordOnALine", "(x)\n(Pattern \"P\" (Pad 1) (Pad 2))\n", 1, 2, "an element after the line's first word"},
    {"KeywordAfterAnotherFirstWord", "(Categories (Pattern \"P\"))\n", 1, 1, "an element after the line's first word"},
    {"KeywordAtAnotherDepthThanItsAction", "(Lib\n (Pad 1 (Name \"n\"))\n", 0, 0, ""},
    {"KeywordAtItsActionsDepth", "(Lib (Name \"n\"))\n", 1, 1, "an element after the line's first word"},
    {"KeywordInsideAStringIsNoElement", "(Pattern \"see (Pad 1)\")\n", 0, 0, ""},
    {"EscapedQuote", "(Name \"Acme, Inc. \\\"q\\\"\")\n", 1, 1, "a quote behind a backslash ends its string early"},
    {"BackslashAtTheEndOfAString", "(Name \"C:\\dir\\\")\n", 0, 0, ""},
    {"EachLineCountsOnceTheFirstIsKept",
     "(a)\n(Pattern \"x)\" (Pad 1))\n(b)\n(Pattern \"y\" (Pad 1))\n(Name \"\\\"\")\n", 3, 2,
     "a quoted string holds an unmatched parenthesis"},
};

INSTANTIATE_TEST_SUITE_P(Lines, DroppedLineRules, ::testing::ValuesIn(dropCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DroppedLineRules, TheFirstLineIsToldWithItsNumberAndTextAndTheRulesStay)
{
    // What is dropped is only reported: the actions see what they saw before.
    KeywordActions actions;
    // Scans each text with and without the keywords. Equal logs show that looking for dropped
    // elements changes nothing in what the actions get.
    for (const DropCase& c : dropCases)
        EXPECT_EQ(scan(c.input, LineEnd::AsRead, actions.keywords()), scan(c.input)) << c.name;

    ElementReader reader(actions, LineEnd::AsRead);
    // The second line starts with a tab and holds a control byte. The report leaves out the tab
    // and shows the byte as a visible symbol, so the message stays on one readable line.
    const std::string lines = "(Lib\n\t(Pattern \"P\" (Pad 1) (Pad 2 \x01))\n(Pattern \"Q\" (Pad 1))\n";
    reader.feed(lines.data(), qsizetype(lines.size()));
    reader.finish();
    EXPECT_EQ(describeDroppedLines(reader.state().dropped),
              QStringLiteral("2 lines were read only in part; the first, line 2 (an element after the line's first "
                             "word): (Pattern \"P\" (Pad 1) (Pad 2 \u2401))"));
}

// The whole text has to be a number, or the result is 0: "12mm", "1e" and "1.2.3" give 0, and so
// does 1e999, which is too large for a double. Leading blanks are skipped, a leading tab is not. A
// comma works only where it is the separator passed in, and not together with a point. A caller
// can't tell a bad text from a real 0 by the result.
TEST(ExportNumbers, ConvertWithAPointInEveryLocaleAndTheLocalesSeparatorToo)
{
    const struct {
        const char* text;
        char separator;
        double value;
    } cases[] = {
        {"0.8", '.', 0.8},   {"0.8", ',', 0.8},     {"0,8", ',', 0.8},     {"0,8", '.', 0},
        {"  -1.5e2 ", '.', -150}, {"+3", '.', 3},   {"1.", '.', 1},        {".5", '.', 0.5},
        {"", '.', 0},        {"   ", '.', 0},       {"1.2.3", '.', 0},     {"1,2.3", ',', 0},
        {"1e", '.', 0},      {"e5", '.', 0},        {"12mm", '.', 0},      {"\t1", '.', 0},
        {"1e999", '.', 0},   {"-", '.', 0},         {"0", '.', 0},         {"2.54", ',', 2.54},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(exportNumber(c.text, c.separator), c.value) << '"' << c.text << "\" with " << c.separator;
}

} // namespace

namespace {

// Hands each element "E" to the scan ahead as its number; sleeps before the one numbered
// `stallAt`, as a scan of an export on a slow disk would.
class NumberedElements final : public ReaderActions {
public:
    NumberedElements(ScanAhead<int>& scan, int stallAt, std::chrono::milliseconds stall)
        : scan_(scan), stallAt_(stallAt), stall_(stall)
    {
    }
    void firstWordCompleted(ReaderState& s) override
    {
        if (s.firstWord == "E")
            s.startElement();
    }
    void quotedStringClosed(ReaderState&) override {}
    void closed(ReaderState& s) override
    {
        // Lets through the close of a whole element: closes of nested parentheses leave a depth
        // above 0, and other elements at the outer level were never started.
        if (s.depth != 0 || !s.pending)
            return;
        s.finishElement();
        // Sleeps before the item is handed over, so items 0 to stallAt - 1 are out by then. The
        // value -1 never matches, as the numbers start at 0.
        if (found_ == stallAt_)
            std::this_thread::sleep_for(stall_);
        // The number is the element's place in the file, so the storing side can check that none
        // is lost.
        scan_.add(found_++);
    }

private:
    ScanAhead<int>& scan_;
    const int stallAt_;
    const std::chrono::milliseconds stall_;
    int found_ = 0;
};

// The storing side runs its `beforeWaiting` (an import's commit) when the scan stalls, with
// every item found before the stall stored, and not each time it merely catches up.
TEST(ScanAhead, TheStoringSideCommitsBeforeItWaitsForAStalledScanOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("numbered.asc"));
    constexpr int elements = 20000;
    {
        // The block closes the file, which writes out what is still buffered, before the scan
        // opens it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (int i = 0; i < elements; ++i)
            file.write("(E \"x\")\n");
    }
    // The first case runs without a stall. The second stops for 300 ms before item 5000, long
    // enough for the storing side to catch up and have to wait.
    const struct {
        int stallAt;
        std::chrono::milliseconds stall;
    } cases[] = {
        {-1, std::chrono::milliseconds(0)},
        {5000, std::chrono::milliseconds(300)},
    };
    for (const auto& c : cases) {
        ScanAhead<int> scan(path, LineEnd::AsRead);
        NumberedElements actions(scan, c.stallAt, c.stall);
        std::vector<int> stored;
        // How many items were stored each time the storing side was about to wait.
        std::vector<std::size_t> storedAtWaits;
        // Both callbacks use `stored` without a lock, so they have to run on the same thread.
        scan.run(actions, nullptr, [&](int item) { stored.push_back(item); },
                 [&] { storedAtWaits.push_back(stored.size()); });
        // Checked first and fatal, because back() needs a vector that isn't empty.
        ASSERT_EQ(stored.size(), std::size_t(elements)) << c.stallAt;
        EXPECT_EQ(stored.back(), elements - 1);
        if (c.stallAt < 0) {
            // Storing is faster than scanning here: it waits for nearly every one of the
            // 79 batches, each found within a few milliseconds.
            EXPECT_LT(storedAtWaits.size(), 10u);
        } else {
            // The items found before the stall are stored, but for those of the batch
            // being filled (256 entries).
            const auto atStall = [&](std::size_t storedThen) {
                // For a stall at 5000 this accepts 4,745 to 5,000 stored items. The 19 full
                // batches before the stall hold 19 * 256 = 4,864, which is in that range.
                return storedThen <= std::size_t(c.stallAt) && storedThen + 256 > std::size_t(c.stallAt);
            };
            // One such wait is enough, as the storing side may also have waited at other moments.
            EXPECT_TRUE(std::ranges::any_of(storedAtWaits, atStall))
                << "waits at " << ::testing::PrintToString(storedAtWaits);
        }
    }
}

} // namespace
